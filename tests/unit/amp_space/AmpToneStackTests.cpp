// The amp's tone stack as heard: each of its three filters (bass shelf at 110 Hz, mid bell at 600 Hz
// or 750 Hz for "Lead", treble shelf at 2800 Hz) is run on a sine at several frequencies and must
// match a band built from the controls' documented gains. The mid bell gives up 1 dB for each fully
// raised outer control, and cut outer controls do not scoop it.

#include "tests/unit/amp_space/AmpTestRig.h"
#include "dsp/BandFilter.h"

namespace vh::test
{
namespace
{
// Gain in dB of one cascade (channel 0, its states cleared) for a sine at freq, measured after it
// settles by correlating whole periods.
double cascadeGainDb (FilterCascade cascade, double freq, double rate)
{
    for (int i = 0; i < cascade.count; ++i)
        for (int ch = 0; ch < 2; ++ch)
            cascade.sections[i].ic1[ch] = cascade.sections[i].ic2[ch] = 0.0;
    const double w = 2.0 * 3.141592653589793 * freq / rate;
    const int period = (int) std::lround (rate / freq);
    const int settle = (int) (0.15 * rate);
    const int measure = period * std::max (1, (int) (0.05 * rate) / period);
    double re = 0.0, im = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        cascade.advance();
        const double y = cascade.processSample (0, std::sin (w * n));
        if (n >= settle)
        {
            re += y * std::sin (w * n);
            im += y * std::cos (w * n);
        }
    }
    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / measure);
}

struct ToneCase
{
    const char* what;
    float amp, bass, mid, treble;
    double bassDb, midHz, midDb, trebleDb;   // the three bands the controls ask for
};

class AmpToneStack : public ::testing::TestWithParam<ToneCase> {};

TEST_P (AmpToneStack, EachFilterMatchesItsBand)
{
    const auto c = GetParam();
    auto h = makeAmp ({ { "amp", c.amp }, { "bass", c.bass }, { "mid", c.mid }, { "treble", c.treble } });
    const double rate = h->module->oversampledRate;
    BandDesign expected[3];
    designBandFilter (expected[0], BandType::lowShelf, 0, 110.0, c.bassDb, 0.6, rate);
    designBandFilter (expected[1], BandType::bell, 0, c.midHz, c.midDb, 0.7, rate);
    designBandFilter (expected[2], BandType::highShelf, 0, 2800.0, c.trebleDb, 0.6, rate);
    for (int band = 0; band < 3; ++band)
        for (double f : { 40.0, 110.0, 300.0, 600.0, 750.0, 1500.0, 2800.0, 8000.0 })
        {
            const double want = 10.0 * std::log10 (designPowerAt (expected[band], f, rate));
            EXPECT_NEAR (cascadeGainDb (h->module->toneStack[band], f, rate), want, 0.1)
                << c.what << ": band " << band << " at " << f << " Hz";
        }
}

INSTANTIATE_TEST_SUITE_P (Amp, AmpToneStack, ::testing::Values (
    ToneCase { "all at 5 is flat (Crunch)", 1.0f, 5.0f, 5.0f, 5.0f, 0.0, 600.0, 0.0, 0.0 },
    ToneCase { "all at 5 is flat (Lead)", 2.0f, 5.0f, 5.0f, 5.0f, 0.0, 750.0, 0.0, 0.0 },
    ToneCase { "outer bands up scoop the mids 2 dB", 1.0f, 10.0f, 5.0f, 10.0f, 12.0, 600.0, -2.0, 12.0 },
    ToneCase { "outer bands down leave the mids alone", 1.0f, 0.0f, 8.0f, 0.0f, -12.0, 600.0, 6.0, -12.0 },
    ToneCase { "Lead moves the mid bell to 750 Hz", 2.0f, 5.0f, 10.0f, 5.0f, 0.0, 750.0, 10.0, 0.0 },
    ToneCase { "Clean, mids cut, bass half up", 0.0f, 7.5f, 0.0f, 5.0f, 6.0, 600.0, -10.5, 0.0 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

} // namespace
} // namespace vh::test
