// The motion filter alone (stereo noise, 48 kHz, 512-sample blocks, its handles on plain atomics):
// real-time factor at the defaults, with the LFO and the envelope sweeping, and with the drive on as
// well; best of five passes. Then the saturation styles' cost per call: curve, antiderivative and
// one generic anti-aliased step.
#include "dsp/ShaperTables.h"
#include "modules/synth/FilterMotion.h"
#include "modules/synth/SatCurves.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
volatile double sink = 0.0;

struct Settings
{
    const char* label;
    float drive, lfo, env;
};

void benchFilter (const Settings& s)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, seconds = 5;
    auto filter = std::make_unique<vh::FilterMotion> ("flt", "Filter");
    // Every handle on its own atomic, at the parameter defaults unless the settings move it.
    std::atomic<float> type { 1.0f }, cutoff { 2000.0f }, reso { 25.0f }, drive { s.drive }, sync { 0.0f },
        rate { 2.0f }, div { 10.0f }, shape { 0.0f }, lfo { s.lfo }, phase { 90.0f }, env { s.env }, mix { 100.0f };
    // The handles only point at the locals above, so they are bound before prepare and process
    // run, and the atomics must stay alive while the filter is processing.
    filter->filterType.value = &type;
    filter->cutoff.value = &cutoff;
    filter->resonance.value = &reso;
    filter->drive.value = &drive;
    filter->lfoSync.value = &sync;
    filter->rate.value = &rate;
    filter->lfoDivision.value = &div;
    filter->lfoShape.value = &shape;
    filter->lfoDepth.value = &lfo;
    filter->stereoPhase.value = &phase;
    filter->envDepth.value = &env;
    filter->mix.value = &mix;
    filter->prepare (fs, block, 2);

    juce::AudioBuffer<float> audio (2, block);
    juce::Random rng (5);
    // 5 s at 48 kHz is 468.75 blocks, truncated to 468 per pass.
    const int blocks = (int) (seconds * fs / block);
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double busy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            // process works in place, so each block is refilled with noise between -0.5 and 0.5;
            // otherwise the filter would be fed its own output. The refill stays outside the timed
            // span.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    audio.setSample (c, i, 0.5f * (rng.nextFloat() * 2.0f - 1.0f));
            const auto start = Clock::now();
            filter->process (audio, vh::ProcessContext {});
            busy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        best = std::min (best, busy);
        sink = sink + audio.getSample (0, 0);
    }
    std::printf ("%-44s %8.0fx\n", s.label, seconds / best);
}

// The callable is a template argument so that its call can be inlined. The figure comes from a
// single run and includes the loop and the addition to acc; the sum goes to the sink so that no
// result is unused.
template <typename Fn>
void perCall (const char* name, int calls, Fn&& fn)
{
    const auto start = Clock::now();
    double acc = 0.0;
    for (int i = 0; i < calls; ++i)
        acc += fn (i);
    const double ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    sink = sink + acc;
    std::printf ("  %-22s %8.2f ns\n", name, ns / calls);
}
} // namespace

int main()
{
    std::printf ("motion filter, 48 kHz / 512, stereo noise (real-time factor)\n");
    benchFilter ({ "defaults (static 24 dB low-pass)", 0.0f, 0.0f, 0.0f });
    benchFilter ({ "LFO 100 %, envelope 50 %", 0.0f, 100.0f, 50.0f });
    // Only the drive differs from the row before, so the gap between the two is the drive's cost.
    benchFilter ({ "LFO 100 %, envelope 50 %, drive 12 dB", 12.0f, 100.0f, 50.0f });

    // The result is dropped: the call is here so that set-up done on first use falls outside the
    // timed loops.
    vh::shaperTables();
    const int n = 1 << 22;
    std::vector<float> in ((size_t) n);
    juce::Random rng (3);
    // A draw of 0.75 becomes 2.0; the range of -4 to 4 takes the styles well beyond full scale.
    for (auto& x : in)
        x = 4.0f * (rng.nextFloat() * 2.0f - 1.0f);
    // Indexed by style number, so the order must match SatStyle and each style below count needs a
    // name here.
    const char* names[] = { "Tape", "Tube", "Triode Push", "Transformer", "Console", "Diode Fuzz", "Rectifier", "Warm Clip" };
    for (int style = 0; style < vh::SatStyle::count; ++style)
    {
        std::printf ("%s\n", names[style]);
        perCall ("satTransfer", n, [&] (int i) { return (double) vh::satTransfer (style, in[(size_t) i]); });
        perCall ("satTransferIntegral", n, [&] (int i) { return vh::satTransferIntegral (style, in[(size_t) i]); });
        // A fresh one per style, so that no state left by another curve enters the first step.
        vh::SatAdaa adaa;
        perCall ("SatAdaa::step", n, [&] (int i) { return (double) adaa.step (style, in[(size_t) i]); });
    }
    return 0;
}
