// Every module, run with settings that leave state behind (charged envelopes and memories, ringing
// lines, moving modulators), then reset, must sound exactly like a fresh instance with the same
// settings: a host that stops and restarts the transport, or a chain that resumes a module, must not
// hear what the module held before.

#include "modules/amp_space/Amp.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "modules/mixbus/BusComp.h"
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/OptoComp.h"
#include "modules/vocal/PitchCorrect.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "modules/vocal_extra/AirBand.h"
#include "modules/vocal_extra/Exciter.h"
#include "modules/vocal_extra/Riser.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <functional>

namespace vh::test
{
namespace
{

using Settings = std::vector<std::pair<const char*, float>>;

// One row of the test table. The test builds two modules from the same row, so a row holds a
// recipe rather than a module, and can be copied into the vector and on to the test framework.
struct ResetCase
{
    // Starts every failure message and becomes the last part of the test's name, so it must be
    // unique in the table and use only letters, digits or underscores.
    const char* name;
    // Called once for the used module and once for the fresh one. Each call must return a new
    // instance, or the two would share the state being compared.
    std::function<std::unique_ptr<Module>()> make;
    // Applied in this order before prepare. A key that is not listed keeps the value the hosted
    // module starts with, which is the same for both instances.
    Settings settings;
    // The doubler's random sources and LFOs, the reverb's line modulation and the tape and analog
    // delay's wow, flutter and hiss keep running through a reset by design, so such a module
    // cannot repeat a fresh instance sample for sample; it must still hold nothing of what it
    // heard: the same level within 4 dB, 50 ms frame by frame, and silence where the fresh one is silent.
    bool modulated = false;
};

// Used for prepare, the process context and the test material. The segment length in material is a
// plain 4800 samples, so it is 100 ms only at this rate.
constexpr double rate = 48000.0;
constexpr int block = 256;

// Different material left and right: a vowel-like tone with an s-like noise burst, then a pause
// in which gates close and tails ring, then a louder passage that drives every detector.
juce::AudioBuffer<float> material (int samples, int seed)
{
    juce::AudioBuffer<float> b (2, samples);
    // One generator serves both channels in turn, so the right noise continues the sequence where
    // the left stopped and differs from it. The fixed seed makes every run repeatable.
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
    {
        const double f0 = c == 0 ? 196.0 : 247.0;
        for (int i = 0; i < samples; ++i)
        {
            const double t = i / rate;
            // Integer division numbers the segments. At sample 4800 the left channel is in phase 1
            // and the right in phase 2; the pattern repeats every 24000 samples. The left channel
            // starts in the silent phase 0, the right in the quiet phase 1.
            const int phase = (i / 4800 + c) % 5;   // 100 ms segments, offset between channels
            const double level = phase == 0 ? 0.0 : phase == 1 ? 0.05 : phase == 4 ? 0.9 : 0.3;
            double x = 0.0;
            // Six harmonics falling as 1/h reach only 6 * 247 = 1482 Hz on the higher channel, so
            // energy above that comes mainly from the noise in phase 3.
            for (int h = 1; h <= 6; ++h)
                x += std::sin (2.0 * juce::MathConstants<double>::pi * f0 * h * t) / h;
            if (phase == 3)
                x = 0.5 * x + 1.2 * (random.nextFloat() * 2.0f - 1.0f);
            // The harmonic sum peaks at about 1.62, so the loudest segment reaches roughly 0.9 *
            // 0.5 * 1.62 = 0.73.
            b.setSample (c, i, (float) (level * 0.5 * x));
        }
    }
    return b;
}

// Plays the input through the module block by block and returns the result, leaving the input as
// it was. The module keeps its state between calls, so a second call continues from the first
// unless reset comes between them.
juce::AudioBuffer<float> render (HostedModule<Module>& h, const juce::AudioBuffer<float>& input)
{
    auto out = input;
    // Every block of every render gets the same context, so tempo cannot make the used and fresh
    // runs differ.
    ProcessContext context;
    context.sampleRate = rate;
    context.bpm = 128.0;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        // The last block may be short: 52800 samples make 206 full blocks and one of 64.
        const int n = juce::jmin (block, out.getNumSamples() - start);
        // The view points into out and copies nothing, so process writes its result straight into
        // the returned buffer.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        h.module->process (view, context);
    }
    return out;
}

// Builds a module ready to play. The settings go in before prepare, so prepare already sees them,
// and both instances go through the same steps in the same order.
std::unique_ptr<HostedModule<Module>> host (const ResetCase& c)
{
    auto h = std::make_unique<HostedModule<Module>> (c.make());
    for (auto& [key, value] : c.settings)
        h->set (key, value);
    h->module->prepare (rate, block, 2);
    return h;
}

class ModuleReset : public ::testing::TestWithParam<ResetCase>
{
};

// Two hosts share one row. The first plays before, is reset and plays after; the second plays only
// after. Whatever differs between the two renders of after comes from what reset left behind or
// from modulation that runs on.
TEST_P (ModuleReset, ResetSoundsLikeAFreshInstance)
{
    const auto& c = GetParam();
    // 81600 samples, or 17 segments. The last loud segment ends 200 ms before the end on the left
    // and 300 ms on the right, so slow releases and long tails are still under way when reset
    // comes.
    const auto before = material ((int) (1.7 * rate), 11);
    // The left channel opens with 100 ms of silence, where a tail that survived the reset stands
    // out.
    const auto after = material ((int) (1.1 * rate), 23);

    auto used = host (c);
    const auto first = render (*used, before);
    // Guards against an empty pass: a module that puts out nothing would match its fresh copy
    // without proving anything.
    ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 1.0e-3f) << c.name << " is silent";
    // No prepare follows, so reset alone has to bring the module back to the state that prepare
    // gives the fresh one.
    used->module->reset();
    const auto reset = render (*used, after);

    auto fresh = host (c);
    const auto expected = render (*fresh, after);

    ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 1.0e-3f) << c.name << " is silent";
    for (int ch = 0; ch < 2; ++ch)
    {
        if (c.modulated)
        {
            const int frame = (int) (0.05 * rate);
            // Only whole frames are compared. The 52800 samples divide into 22 frames of 2400, two
            // to a segment, so no frame straddles a change of level.
            for (int start = 0; start + frame <= expected.getNumSamples(); start += frame)
            {
                // Inside this loop fresh and after are levels in dB and hide the host and the
                // buffer of the same names.
                const double fresh = dbOf (rms (expected, ch, start, frame));
                const double after = dbOf (rms (reset, ch, start, frame));
                // Frames where the fresh level lies from -70 to -40 dB are not judged. With fresh
                // at -75 dB, -62 passes and -58 fails; with fresh at -30 dB, -33 passes and -35
                // fails.
                if (fresh < -70.0)
                {
                    ASSERT_LT (after, -60.0) << c.name << " channel " << ch << " holds sound at " << start * 1000.0 / rate << " ms";
                }
                else if (fresh > -40.0)
                {
                    ASSERT_NEAR (after, fresh, 4.0) << c.name << " channel " << ch << " at " << start * 1000.0 / rate << " ms";
                }
            }
            continue;
        }
        // Stays -1 while the channel matches, which is what the check below expects. The first
        // index shows when the difference starts, the worst value how large it gets anywhere in
        // the channel.
        int firstDifference = -1;
        float worst = 0.0f;
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const float d = std::abs (reset.getSample (ch, i) - expected.getSample (ch, i));
            // The tolerance is absolute, 120 dB below full scale, so tiny rounding differences
            // pass.
            if (d > 1.0e-6f && firstDifference < 0)
                firstDifference = i;
            worst = juce::jmax (worst, d);
        }
        // Unlike the assertions above, this does not end the test, so the right channel is still
        // checked and reported after the left one fails.
        EXPECT_LT (firstDifference, 0) << c.name << " channel " << ch << ": first differs at sample "
                                       << firstDifference << " (" << firstDifference * 1000.0 / rate
                                       << " ms), largest difference " << worst;
    }
}

// Several modules appear more than once, with other constructor arguments or settings, to reach
// other modes. A trailing true marks a row as modulated; without it the row must match sample for
// sample, as the DelayDigital and DelayDiffuseFrozen rows must, while the other two delays are
// compared by level.
std::vector<ResetCase> resetCases()
{
    return {
        { "Gate", [] { return std::make_unique<GateExpander> ("gate", "Gate"); },
          { { "thresh", -20.0f }, { "range", 60.0f }, { "hold", 80.0f }, { "release", 900.0f }, { "attack", 3.0f } } },
        { "Expander", [] { return std::make_unique<GateExpander> ("gate", "Expander"); },
          { { "mode", 1.0f }, { "thresh", -25.0f }, { "range", 30.0f }, { "release", 600.0f }, { "schpf", 3.0f } } },
        { "DynEQ", [] { return std::make_unique<DynEQ> (4, "EQ"); },
          { { "b1_use", 1.0f }, { "b1_type", 0.0f }, { "b1_freq", 400.0f }, { "b1_gain", 4.0f }, { "b1_dyn", -12.0f },
            { "b1_thr", -40.0f }, { "b1_att", 30.0f }, { "b1_rel", 800.0f }, { "b2_use", 1.0f }, { "b2_freq", 3000.0f },
            { "b2_dyn", 9.0f }, { "b2_thr", -35.0f }, { "b2_place", 3.0f }, { "autogain", 1.0f } } },
        { "DynEQLinear", [] { return std::make_unique<DynEQ> (4, "EQ"); },
          { { "b1_use", 1.0f }, { "b1_freq", 700.0f }, { "b1_gain", -6.0f }, { "b1_dyn", 8.0f }, { "b1_thr", -40.0f },
            { "linear", 1.0f }, { "linres", 0.0f } } },
        { "FET", [] { return std::make_unique<FetComp> ("Comp", true); },
          { { "input", 18.0f }, { "release", 1000.0f }, { "ratio", 4.0f }, { "rev", 0.0f }, { "mix", 70.0f },
            { "schpf", 2.0f }, { "link", 0.0f } } },
        { "BusComp", [] { return std::make_unique<BusComp> ("Glue", true); },
          { { "thresh", -30.0f }, { "ratio", 3.0f }, { "schpf", 2.0f }, { "console", 80.0f }, { "mix", 70.0f },
            { "detect", 1.0f } } },
        { "BusCompAutoRelease", [] { return std::make_unique<BusComp> ("Bus Comp", false); },
          { { "thresh", -28.0f }, { "ratio", 2.0f }, { "free", 1.0f }, { "attms", 0.5f }, { "makeup", 6.0f } } },
        { "OptoLeveler", [] { return std::make_unique<OptoComp> (0, "Leveler"); },
          { { "peak", 85.0f }, { "memory", 100.0f }, { "color", 70.0f }, { "link", 0.0f } } },
        { "OptoAmplifier", [] { return std::make_unique<OptoComp> (1, "Amplifier"); },
          { { "peak", 80.0f }, { "memory", 90.0f }, { "mode", 1.0f }, { "emph", 60.0f } } },
        { "DeEsser", [] { return std::make_unique<DeEsser> (15.0f, true); },
          { { "thresh", -28.0f }, { "range", 20.0f }, { "freq", 4000.0f }, { "look", 6.0f }, { "link", 0.0f } } },
        { "DeEsserWide", [] { return std::make_unique<DeEsser> (3.0f, false); },
          { { "thresh", -25.0f }, { "band", 1.0f }, { "mode", 1.0f }, { "stereo", 1.0f } } },
        { "Resonance", [] { return std::make_unique<ResonanceSuppressor> (60.0f); },
          { { "depth", 90.0f }, { "release", 400.0f }, { "sharpness", 80.0f }, { "mode", 1.0f }, { "mix", 80.0f } } },
        { "ResonanceLow", [] { return std::make_unique<ResonanceSuppressor> (35.0f); },
          { { "depth", 80.0f }, { "latency", 1.0f }, { "stereo", 2.0f }, { "protect", 50.0f } } },
        { "Pitch", [] { return std::make_unique<PitchCorrect> (35.0f, true); },
          { { "retune", 120.0f }, { "humanize", 60.0f }, { "flex", 40.0f }, { "transpose", 2.0f }, { "formant", 1.5f } } },
        { "PitchLive", [] { return std::make_unique<PitchCorrect> (30.0f, false); },
          { { "retune", 10.0f }, { "mode", 1.0f }, { "mix", 70.0f } } },
        { "Exciter", [] { return std::make_unique<Exciter> ("exc", "Harmonics"); },
          { { "amount", 80.0f }, { "char", 60.0f }, { "body", 50.0f }, { "freq", 2500.0f } } },
        { "Air", [] { return std::make_unique<AirBand> ("air", "Air"); }, { { "gain", 12.0f }, { "freq", 1.0f } } },
        { "Riser", [] { return std::make_unique<Riser>(); },
          { { "rise", 75.0f }, { "space", 90.0f }, { "echo", 80.0f }, { "phaser", 70.0f }, { "drive", 60.0f },
            { "noise", 50.0f } }, true },
        { "Amp", [] { return std::make_unique<AmpCab>(); },
          { { "amp", 2.0f }, { "gain", 8.0f }, { "bass", 8.0f }, { "mid", 2.0f }, { "cab", 2.0f }, { "mic", 70.0f } } },
        { "Doubler", [] { return std::make_unique<Doubler> ("Doubler", 40.0f, 0); },
          { { "style", 1.0f }, { "voices", 2.0f }, { "detune", 20.0f }, { "humanize", 80.0f }, { "mix", 60.0f } }, true },
        { "DelayTape", [] { return std::make_unique<Delay> (15.0f, 1); },
          { { "sync", 0.0f }, { "link", 0.0f }, { "timel", 180.0f }, { "timer", 260.0f }, { "feedback", 80.0f },
            { "mix", 60.0f }, { "duck", 50.0f }, { "moddepth", 60.0f }, { "flutter", 60.0f } }, true },
        { "DelayPingPongAnalog", [] { return std::make_unique<Delay> (25.0f, 2); },
          { { "sync", 0.0f }, { "timel", 90.0f }, { "pingpong", 1.0f }, { "feedback", 90.0f }, { "mix", 50.0f },
            { "pattern", 3.0f } }, true },
        { "DelayDigital", [] { return std::make_unique<Delay> (12.0f, 0); },
          { { "sync", 0.0f }, { "link", 0.0f }, { "timel", 140.0f }, { "timer", 95.0f }, { "feedback", 85.0f },
            { "mix", 60.0f }, { "moddepth", 40.0f }, { "pattern", 7.0f }, { "style", 4.0f }, { "lofi", 30.0f } } },
        { "DelayDiffuseFrozen", [] { return std::make_unique<Delay> (25.0f, 3); },
          { { "sync", 0.0f }, { "timel", 230.0f }, { "feedback", 70.0f }, { "mix", 70.0f }, { "drive", 70.0f } } },
        { "Reverb", [] { return std::make_unique<Reverb> ("Reverb", 30.0f, 0); },
          { { "decay", 6.0f }, { "mix", 60.0f }, { "predelay", 45.0f }, { "size", 80.0f }, { "duck", 30.0f } }, true },
        { "ReverbChamber", [] { return std::make_unique<Reverb> ("Reverb", 30.0f, 3); },
          { { "decay", 5.0f }, { "mix", 60.0f }, { "moddepth", 0.0f } }, true },
        { "ReverbPlate", [] { return std::make_unique<Reverb> ("Reverb", 14.0f, 1); },
          { { "decay", 4.0f }, { "mix", 50.0f }, { "moddepth", 80.0f } }, true },
        { "ReverbRoom", [] { return std::make_unique<Reverb> ("Room", 14.0f, 2); },
          { { "decay", 1.5f }, { "mix", 70.0f } }, true },
    };
}

// Runs the test once per row and names each run after it, such as
// EveryModule/ModuleReset.ResetSoundsLikeAFreshInstance/Gate, so a single module can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P (EveryModule, ModuleReset, ::testing::ValuesIn (resetCases()),
                          [] (const ::testing::TestParamInfo<ResetCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace vh::test
