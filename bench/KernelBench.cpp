// Cost of the shared DSP kernels in nanoseconds per call (per sample for filters and lines), each
// next to its obvious baseline: JUCE's IIR filter for the cascade and the state-variable section,
// the closed-form clip integral for the tabulated one.
#include "core/LoudnessMeter.h"
#include "dsp/BandFilter.h"
#include "dsp/DelayLine.h"
#include "dsp/Oversampler4x.h"
#include "dsp/Simd.h"
#include "dsp/ShaperTables.h"
#include "dsp/SvfSection.h"
#include "modules/bass/TruePeakTables.h"
#include "modules/dynamics_eq/SettledStages.h"
#include "modules/vocal/DeEsserKernels.h"
#include <juce_dsp/juce_dsp.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
volatile double sink = 0.0;   // keeps results alive

// Times one run of calls and divides by samplesPerCall as well, so block kernels can be read
// beside per-sample ones: 8738 calls of 480 samples in 4.194 ms give about 1 ns. Loop and summing
// overhead is included.
template <typename Fn>
void report (const char* name, int calls, Fn&& fn, int samplesPerCall = 1)
{
    const auto start = std::chrono::steady_clock::now();
    double acc = 0.0;
    for (int i = 0; i < calls; ++i)
        acc += fn (i);
    const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    sink = sink + acc;
    std::printf ("%-46s %10.2f ns\n", name, ns / calls / samplesPerCall);
}
} // namespace

int main()
{
    const double fs = 48000.0;
    // 4194304, a power of two, which the index masks with n - 1 below depend on.
    const int n = 4 << 20;
    std::vector<float> noise ((size_t) n);
    juce::Random rng (1);
    for (auto& x : noise)
        x = rng.nextFloat() * 2.0f - 1.0f;
    // The mask wraps the index, so i = n reads sample 0 again and no call count can run past the
    // buffer.
    const auto in = [&] (int i) { return noise[(size_t) (i & (n - 1))]; };

    vh::BandDesign bell, cut;
    vh::designBandFilter (bell, vh::BandType::bell, 0, 1000.0, 6.0, 1.0, fs);
    vh::designBandFilter (cut, vh::BandType::lowCut, 6, 80.0, 0.0, 0.7, fs);

    vh::FilterCascade bellCascade, cutCascade;
    bellCascade.setDesign (bell, 16);
    cutCascade.setDesign (cut, 16);
    report ("FilterCascade bell, per sample", n, [&] (int i) { return bellCascade.processSample (0, in (i)); });
    // The same bell is set again every 16 samples, so the filter's response is not the point here:
    // the extra time over the row above is the cost of setDesign and of one advance per sample.
    report ("FilterCascade bell ramping every 16, per sample", n, [&] (int i) {
        if ((i & 15) == 0)
            bellCascade.setDesign (bell, 16);
        bellCascade.advance();
        return bellCascade.processSample (0, in (i));
    });
    report ("FilterCascade 48 dB/oct cut, per sample", n, [&] (int i) { return cutCascade.processSample (0, in (i)); });

    // The baseline takes the bell's own first section, with 1.0 as a0, so both filters run the
    // same coefficients and differ only in implementation.
    const auto& s = bell.sections[0];
    juce::dsp::IIR::Filter<double> juceBell (new juce::dsp::IIR::Coefficients<double> (s.b0, s.b1, s.b2, 1.0, s.a1, s.a2));
    report ("  baseline juce IIR<double> biquad, per sample", n, [&] (int i) { return juceBell.processSample (in (i)); });

    // The centre moves through 1000 to 1007 Hz so that calls differ and the design cannot be
    // computed once and reused; returning b0 keeps the result needed. Designs cost far more than
    // samples, hence the smaller call counts.
    report ("designBandFilter bell 1 kHz (matched)", 1 << 16, [&] (int i) {
        vh::BandDesign d;
        vh::designBandFilter (d, 0, 0, 1000.0 + (i & 7), 6.0, 1.0, fs);
        return d.sections[0].b0;
    });
    report ("designBandFilter bell 12 kHz (with refit)", 1 << 14, [&] (int i) {
        vh::BandDesign d;
        vh::designBandFilter (d, 0, 0, 12000.0 + (i & 7), 6.0, 1.0, fs);
        return d.sections[0].b0;
    });

    vh::SvfSection svf;
    svf.designBell (1000.0, 1.0, 6.0);
    report ("SvfSection bell, per sample", n, [&] (int i) { return (double) svf.processSample (0, in (i)); });
    // JUCE takes the peak gain as a linear factor: 2.0 is about 6.02 dB, matching the 6 dB bell
    // above.
    juce::dsp::IIR::Filter<float> juceFloat (juce::dsp::IIR::Coefficients<float>::makePeakFilter (fs, 1000.0f, 1.0f, 2.0f));
    report ("  baseline juce IIR<float> biquad, per sample", n, [&] (int i) { return (double) juceFloat.processSample (in (i)); });

    vh::DelayLine line;
    line.prepare (48000);
    // The delay climbs from 1000.37 to 1002.92 samples and jumps back every 256 calls, so the
    // fractional part keeps changing and the interpolation cannot settle on one case.
    report ("DelayLine write + fractional read", n, [&] (int i) {
        const float y = line.read (1000.37f + (float) (i & 255) * 0.01f);
        line.write (in (i));
        return (double) y;
    });

    vh::SmoothRandom random;
    random.seed (1911);
    random.increment = 3.0f / 48000.0f;
    report ("SmoothRandom step", n, [&] (int) { return (double) random.step(); });

    // Fetched before the timed rows so that building the tables on first use is not counted. The
    // four rows that follow share the same inputs, within 3.5 either side of zero, and can be
    // compared directly.
    const auto& tables = vh::shaperTables();
    report ("ShaperTables::integralAt", n, [&] (int i) { return tables.integralAt (3.5 * in (i)); });
    report ("  baseline clipIntegral (closed form)", n, [&] (int i) { return vh::clipIntegral (3.5 * in (i)); });
    report ("clipCurve (double)", n, [&] (int i) { return vh::clipCurve (3.5 * in (i)); });
    report ("clipCurveFloat", n, [&] (int i) { return (double) vh::clipCurveFloat (3.5f * in (i)); });

    // The vector kernels, each on the instruction set chosen here and then as its plain scalar form.
    std::printf ("vector kernels on %s\n", vh::simd::targetName());
    for (bool scalar : { false, true })
    {
        // Has to come before the objects below are built, because the oversampler picks its
        // kernels at construction; that is also why they are created anew in each round.
        vh::simd::forceScalar (scalar);
        const char* form = scalar ? "  scalar form" : "dispatched";
        char name[96];

        vh::LoudnessMeter meter;
        constexpr int run = 480;
        std::snprintf (name, sizeof name, "LoudnessMeter stereo, %s, per sample", form);
        // The right channel is simply the 480 samples after the left. The modulus leaves room for
        // both: the last call, i = 8737, would start at 4193760 and wraps to 416.
        report (name, n / run, [&] (int i) {
            const float* x = noise.data() + (size_t) ((i * run) % (n - 2 * run));
            meter.process (x, x + run, 2, run);
            return (double) meter.momentaryLufs.load();
        }, run);

        auto os = std::make_unique<vh::Oversampler4x>();   // takes this form's kernels
        const float* dec = vh::decimatorFir().data();
        std::snprintf (name, sizeof name, "Oversampler4x up + down, %s, per sample", form);
        // Calls alternate between the two channels, and each takes one sample up to four and back
        // down to one, so the figure is per sample of a single channel.
        report (name, n / 4, [&] (int i) {
            float v[4];
            vh::upsample4x (*os, i & 1, v, in (i));
            return (double) vh::decimate4x (*os, i & 1, dec, v);
        });

        // The tables must be filled before the layout is fetched and used.
        vh::ensureTruePeakTables();
        const auto& layout = vh::truePeakLayout1025();
        std::snprintf (name, sizeof name, "true-peak 8 phases x 129, two channels, %s", form);
        // The second channel starts 150 samples after the first; with 129 taps it ends at 279,
        // inside the 300 kept free by the modulus. One value from each output is returned so that
        // both are needed. The figure is per call, not per sample.
        report (name, n / 8, [&] (int i) {
            const float* x = noise.data() + (size_t) ((i * 8) % (n - 300));
            float a[8], b[8];
            vh::polyphase8 (layout, x, x + 150, a, b);
            return (double) (a[3] + b[5]);
        });

        // Eight gentle sections in series (two groups of four), as a band of the dynamic EQ runs them.
        double states[8][4] {};
        // Each stage gets nine coefficients and two pointers into its own row of states, so the
        // filter memory lives outside the stage, carries over from call to call and must outlive
        // it.
        vh::SettledStage stages[8];
        for (int j = 0; j < 8; ++j)
            stages[j] = { { 0.9, -0.1, 0.1, 0.8, 0.1, 0.05, 0.2, 0.1, 0.7 }, states[j], states[j] + 2 };
        std::vector<double> pairs (2 * 512);
        std::snprintf (name, sizeof name, "DynEQ settled sections, 8, %s, per sample", form);
        // The stages overwrite pairs, so it is refilled on each call, and that copy is part of the
        // figure in both forms. 8192 calls of 1024 values go through the noise twice, wrapped by
        // the mask.
        report (name, n / 512, [&] (int i) {
            for (int k = 0; k < 1024; ++k)
                pairs[(size_t) k] = (double) noise[(size_t) ((i * 1024 + k) & (n - 1))];
            vh::runSettledStages (stages, 8, pairs.data(), 512);
            return pairs[7];
        }, 512);

        // The de-esser's block passes over a 512-sample block: four powers and one design per sample.
        std::vector<float> powers (4 * 512), levels (4 * 512), reductions (512), corners (512, 0.3f), designs (5 * 512);
        // The small offset keeps each power above zero, where a logarithm would have no finite
        // value.
        for (int k = 0; k < 4 * 512; ++k)
            powers[(size_t) k] = 1e-3f + std::abs (noise[(size_t) k]);
        // Spreads the reductions over 0 to 24: a noise value of 0.5 gives 18.
        for (int k = 0; k < 512; ++k)
            reductions[(size_t) k] = 12.0f + 12.0f * noise[(size_t) (k + 7)];
        float* d = designs.data();
        std::snprintf (name, sizeof name, "de-esser powers to dB + shelf designs, %s, per sample", form);
        // Both passes share one figure. The five design outputs are separate runs of 512 in one
        // vector, the last starting at 2048 and ending at its full size of 2560.
        report (name, n / 512, [&] (int) {
            vh::deesser::powerDb (powers.data(), levels.data(), 4 * 512);
            vh::deesser::designShelves (reductions.data(), corners.data(), { d, d + 512, d + 1024, d + 1536, d + 2048 }, 512);
            return (double) (levels[5] + designs[9]);
        }, 512);
    }
    // The last round leaves the scalar form forced, so the switch is put back.
    vh::simd::forceScalar (false);
    return 0;
}
