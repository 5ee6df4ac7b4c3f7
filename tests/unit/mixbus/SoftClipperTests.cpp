#include "modules/mixbus/SoftClipper.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <cmath>
#include <functional>
#include <limits>

// The soft clipper at 48 kHz: parameters and latency, transparency below the knee, the hard and
// soft clip, its reading, the trim glide, broken input, and its SCAN proposals.
namespace vh::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int latency = 32;
constexpr double pi = 3.141592653589793238462643383279502884;

using Clip = HostedModule<SoftClipper>;

std::unique_ptr<Clip> makeClip (std::initializer_list<std::pair<const char*, float>> settings = {})
{
    auto c = std::make_unique<Clip> (std::make_unique<SoftClipper> ("clip", "Clipper"));
    for (auto& [key, value] : settings)
        c->set (key, value);
    c->module->prepare (rate, 512, 2);
    return c;
}

juce::AudioBuffer<float> signal (int samples, const std::function<float (int channel, int i)>& f)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

float sineAt (double hz, float amplitude, int i)
{
    return amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
}

juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> c;
    c.makeCopyOf (b);
    return c;
}

// Runs in blocks and returns the largest reading of any block.
float runReading (Clip& clip, juce::AudioBuffer<float>& b, int block)
{
    float largest = 0.0f;
    for (int start = 0; start < b.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start, std::min (block, b.getNumSamples() - start));
        clip.module->process (view, ProcessContext {});
        largest = std::max (largest, clip.module->meterValue.load());
    }
    return largest;
}

TEST (SoftClipperParameters, FourLinearOneDecimalAndLatencyThirtyTwo)
{
    Clip c (std::make_unique<SoftClipper> ("clip", "Clipper"));
    juce::StringArray ids, names;
    for (auto* p : c.tree->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        {
            ids.add (withId->paramID);
            names.add (withId->getName (64));
        }
    EXPECT_EQ (ids, juce::StringArray ({ "clip_on", "clip_drive", "clip_thresh", "clip_knee", "clip_trim" }));
    EXPECT_EQ (names, juce::StringArray ({ "Clipper On", "Drive", "Threshold", "Shape", "Trim" }));

    auto& state = c.tree->state;
    const std::tuple<const char*, float, float> mids[] = { { "clip_drive", 9.0f, 0.0f }, { "clip_thresh", -9.0f, -1.0f },
                                                           { "clip_knee", 50.0f, 40.0f }, { "clip_trim", 0.0f, 0.0f } };
    for (auto [id, mid, def] : mids)
    {
        EXPECT_NEAR (state.getParameter (id)->convertFrom0to1 (0.5f), mid, 1.0e-4f) << id;
        EXPECT_NEAR (state.getRawParameterValue (id)->load(), def, 1.0e-6f) << id;
    }
    EXPECT_EQ (state.getParameter ("clip_thresh")->getCurrentValueAsText(), "-1.0 dB");

    for (double r : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        c.module->prepare (r, 256, 2);
        EXPECT_EQ (c.module->getLatencySamples(), 32) << r;
        EXPECT_EQ (c.module->getMaxLatencySamples(), 32) << r;
    }
}

// One table of what the clipper does to audio, each row with its own settings and signals.
struct ClipCase
{
    const char* what;
    float drive, thresh, shape;
    std::function<float (int, int)> input;
    float readingLow, readingHigh;
};

TEST (SoftClipperAudio, TransparentBelowTheKneeClipsAboveItAndReads)
{
    // Defaults: the knee starts at (1 - 0.36) x 10^(-1/20) = 0.570.
    {
        auto clip = makeClip();
        auto in = signal (9600, [] (int c, int i) { return c == 0 ? sineAt (440.0, 0.5f, i) : sineAt (1234.0, 0.3f, i) + sineAt (97.0, 0.2f, i); });
        auto out = copyOf (in);
        EXPECT_EQ (runReading (*clip, out, 480), 0.0f);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_NEAR (out.getSample (c, i), 0.0f, 1.0e-6f);
            for (int i = latency; i < 9600; ++i)
                ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - latency), 1.0e-6f) << c << " " << i;
        }
    }

    // Shape 0: a hard clip at the threshold (-6 dB, 0.501) on the left; the quiet right stays clean.
    {
        auto clip = makeClip ({ { "thresh", -6.0f }, { "knee", 0.0f } });
        auto in = signal (9600, [] (int c, int i) { return c == 0 ? sineAt (100.0, 0.9f, i) : sineAt (150.0, 0.3f, i); });
        auto out = copyOf (in);
        const float reading = runReading (*clip, out, 480);
        EXPECT_NEAR (reading, 20.0 * std::log10 (0.9 / std::pow (10.0, -6.0 / 20.0)), 0.03);
        const float ceiling = std::pow (10.0f, -0.3f);
        EXPECT_NEAR (out.getMagnitude (0, 4800, 4800), ceiling, 0.04f * ceiling);   // the band limit's ripple
        // Flat tops: a good share of each period sits at the ceiling.
        int atCeiling = 0;
        for (int i = 4800; i < 9600; ++i)
            atCeiling += std::abs (std::abs (out.getSample (0, i)) - ceiling) < 0.01f;
        EXPECT_GT (atCeiling, 4800 / 4);
        for (int i = latency; i < 9600; ++i)
            ASSERT_NEAR (out.getSample (1, i), in.getSample (1, i - latency), 1.0e-6f) << i;
    }

    // Drive 18 dB into a full-scale sine at threshold 0 reads the 18 dB it pushes over the ceiling.
    // The output is nearly a square wave at the ceiling; the band limit and the DC blocker's phase
    // on so large a difference let it overshoot a little.
    {
        auto clip = makeClip ({ { "drive", 18.0f }, { "thresh", 0.0f } });
        auto in = signal (9600, [] (int c, int i) { return sineAt (c == 0 ? 100.0 : 333.0, 1.0f, i); });
        EXPECT_NEAR (runReading (*clip, in, 480), 18.0f, 0.1f);
        EXPECT_NEAR (clip->module->meterValue.load(), 18.0f, 0.1f);
        EXPECT_LT (in.getMagnitude (4800, 4800), 1.4f);
    }
}

// A constant input over the knee: no step between 4x values, the curve is applied directly and
// nothing divides by zero. The clipped difference is a DC offset, which the 5 Hz blocker takes
// away again.
TEST (SoftClipperAudio, ConstantInputIsShapedWithoutADivision)
{
    auto clip = makeClip ({ { "thresh", 0.0f } });
    auto in = signal (48000, [] (int c, int) { return c == 0 ? 0.9f : 0.3f; });
    EXPECT_GT (runReading (*clip, in, 480), 0.3f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            ASSERT_TRUE (std::isfinite (in.getSample (c, i))) << c << " " << i;
    // 2 ms into the constant: the knee's shortfall, curve(0.9) - 0.9 = -0.0373, barely decayed.
    const double shortfall = 0.64 + 0.36 * std::tanh (0.26 / 0.36) - 0.9;
    const double decay = std::pow (1.0 - 31.41592653589793 / rate, 96.0);
    EXPECT_NEAR (in.getSample (0, latency + 96), 0.9 + shortfall * decay, 0.004);
    EXPECT_NEAR (in.getSample (0, 47999), 0.9f, 1.0e-4f);
    EXPECT_NEAR (in.getSample (1, 47999), 0.3f, 1.0e-6f);

    // With the flat step on its own: a constant in units of the ceiling gives the curve there.
    const KneeClipper knee (SoftClipper::kneeWidthOf (40.0f));
    EXPECT_DOUBLE_EQ (knee.step (0.9, 0.9), knee.curve (0.9));
}

// A trim change glides over 20 ms in linear gain, applied at the output.
TEST (SoftClipperAudio, TrimGlidesOverTwentyMilliseconds)
{
    auto clip = makeClip();
    auto settle = signal (4800, [] (int c, int) { return c == 0 ? 0.25f : -0.125f; });
    clip->run (settle, 480);
    clip->set ("trim", 6.0f);
    auto glide = signal (1920, [] (int c, int) { return c == 0 ? 0.25f : -0.125f; });
    clip->run (glide, 480);
    const double target = std::pow (10.0, 6.0 / 20.0);
    for (int i : { 0, 479, 959, 1500 })
    {
        const double expected = i >= 959 ? target : 1.0 + (target - 1.0) * (i + 1) / 960.0;
        EXPECT_NEAR (glide.getSample (0, i) / 0.25, expected, 1.0e-4) << i;
        EXPECT_NEAR (glide.getSample (1, i) / -0.125, expected, 1.0e-4) << i;
    }
}

// A NaN burst on one channel acts as silence there, both channels come out as for a burst of
// zeros, and the clipper sounds again after it. A reset instance equals a fresh one.
TEST (SoftClipperState, NanEntersAsSilenceAndResetEqualsFresh)
{
    auto material = [] (int c, int i) { return c == 0 ? sineAt (110.0, 0.95f, i) : sineAt (730.0, 0.6f, i); };
    auto withBurst = [&] (float burst) {
        return signal (24000, [&] (int c, int i) { return c == 0 && i >= 9000 && i < 9300 ? burst : material (c, i); });
    };
    auto broken = withBurst (std::numeric_limits<float>::quiet_NaN());
    auto zeros = withBurst (0.0f);
    auto a = makeClip ({ { "drive", 6.0f }, { "thresh", -3.0f } });
    auto b = makeClip ({ { "drive", 6.0f }, { "thresh", -3.0f } });
    a->run (broken, 256);
    b->run (zeros, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (broken.getSample (c, i), zeros.getSample (c, i)) << c << " " << i;
    EXPECT_GT (broken.getMagnitude (0, 20000, 4000), 0.5f);

    auto played = makeClip ({ { "drive", 6.0f }, { "knee", 70.0f } });
    auto fresh = makeClip ({ { "drive", 6.0f }, { "knee", 70.0f } });
    auto before = signal (12000, material);
    played->run (before, 512);
    played->module->reset();
    auto x = signal (9600, [&] (int c, int i) { return material (1 - c, i); });
    auto y = copyOf (x);
    played->run (x, 480);
    fresh->run (y, 480);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
            ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << c << " " << i;
}

struct ClipScanCase
{
    int source;
    float crest, truePeak;
    float thresh, knee;
    const char* note;
};

TEST (SoftClipperScan, ShaveThresholdAndShapeBySource)
{
    const ClipScanCase cases[] = {
        // Shave (crest - 10) x 0.4 between 0.5 and 4, the threshold that far under the true peak.
        { SourceClass::audio, 8.0f, -1.0f, -1.5f, 45.0f, "Shaves ~0.5 dB off the peaks (crest 8 dB) - more room for the limiter" },
        { SourceClass::vocal, 25.0f, -1.0f, -5.0f, 70.0f, "Shaves ~4.0 dB off the vocal peaks (crest 25 dB) - more room for the limiter" },
        { SourceClass::drums, 15.0f, -0.3f, -2.5f, 30.0f, "Shaves ~2.0 dB off the drum peaks (crest 15 dB) - more room for the limiter" },
        { SourceClass::bass, 12.5f, -16.5f, -17.5f, 60.0f, "Shaves ~1.0 dB off the bass peaks (crest 12 dB) - more room for the limiter" },
        { SourceClass::fullMix, 13.5f, -17.0f, -18.0f, 50.0f, "Shaves ~1.4 dB off the mix peaks (crest 14 dB) - more room for the limiter" },
        { SourceClass::guitar, 11.0f, 1.0f, 0.0f, 45.0f, "Shaves ~0.5 dB off the peaks (crest 11 dB) - more room for the limiter" },
        { SourceClass::synth, 11.25f, -3.0f, -3.5f, 45.0f, "Shaves ~0.5 dB off the peaks (crest 11 dB) - more room for the limiter" },
        { SourceClass::keys, 16.0f, -6.1f, -8.5f, 45.0f, "Shaves ~2.4 dB off the peaks (crest 16 dB) - more room for the limiter" },
        { 9, 10.0f, -2.0f, -2.5f, 40.0f, "Shaves ~0.5 dB off the peaks (crest 10 dB) - more room for the limiter" },
        { -1, 10.0f, -2.0f, -2.5f, 40.0f, "Shaves ~0.5 dB off the peaks (crest 10 dB) - more room for the limiter" },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis a;
        a.valid = true;
        a.sourceClass = (SourceClass::Value) c.source;
        a.crestDb = c.crest;
        a.truePeakDb = c.truePeak;
        SoftClipper clip ("clip", "Clipper");
        Suggestion s;
        clip.suggest (a, s);
        SCOPED_TRACE (juce::String (c.source) + " crest " + juce::String (c.crest));
        ASSERT_EQ (s.proposals.size(), 4u);
        const char* ids[] = { "clip_drive", "clip_thresh", "clip_knee", "clip_trim" };
        const float values[] = { 0.0f, c.thresh, c.knee, 0.0f };
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (s.proposals[(size_t) k].paramId, ids[k]);
            EXPECT_FLOAT_EQ (s.proposals[(size_t) k].value, values[k]) << ids[k];
        }
        EXPECT_EQ (s.notes, juce::StringArray (c.note));
    }

    SoftClipper clip ("clip", "Clipper");
    Suggestion s;
    clip.suggest (ScanAnalysis {}, s);
    EXPECT_TRUE (s.proposals.empty() && s.notes.isEmpty());
}

} // namespace
} // namespace vh::test
