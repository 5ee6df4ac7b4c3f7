/*
 * Runs a Doubler inside a HostedModule and checks its output samples, internal state and published
 * readouts. makeDoubler sets the parameters and prepares the module; the audio tests then process
 * buffers in place and compare them with a kept input, a second instance or a second render. At
 * mix 100 the dry part stays at 0.75, so subtracting that much input isolates the voices. Mono
 * check, style and voice level move over 20, 25 and 40 ms, so a check placed too early would see
 * the old state.
 */
#include "modules/amp_space/Doubler.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <cmath>
#include <limits>

using vh::Doubler;
using Hosted = vh::test::HostedModule<Doubler>;

namespace
{
constexpr int styleDouble = 0, styleChorus = 1, styleWide = 2, styleShift = 3, styleCustom = 4;

// Settings are applied before prepare, so they are in place when it runs and the first block needs
// no parameter change. Two channels and blocks of 512 are announced, also for tests that later
// pass mono buffers.
std::unique_ptr<Hosted> makeDoubler (std::initializer_list<std::pair<const char*, float>> settings = {},
                                     double rate = 48000.0, float defaultMix = 40.0f, int defaultStyle = 0)
{
    auto h = std::make_unique<Hosted> (std::make_unique<Doubler> ("Doubler", defaultMix, defaultStyle));
    for (auto [key, value] : settings)
        h->set (key, value);
    h->module->prepare (rate, 512, 2);
    return h;
}

// Seeded white noise, different per channel.
juce::AudioBuffer<float> noise (int channels, int samples, float amplitude = 0.25f, int seed = 7)
{
    // One generator fills channel 0 and then channel 1, which is why they differ; a new length
    // therefore also changes channel 1. Values lie between -amplitude and +amplitude: at 0.25 a
    // draw of 0.75 gives 0.125.
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random rng (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

// Compares bytes, not values: 0.0 and -0.0 count as different and equal NaN patterns as the same,
// where == would say the opposite.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The sizes must agree first, or memcmp could read past the end of the shorter buffer.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// The wet part of a stereo output at full mix: out - 0.75 in.
double wetRms (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int start, int length)
{
    // The input must be an unprocessed copy, as the tests run their buffers in place, and start +
    // length must fit both buffers.
    double sum = 0.0;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
        {
            const double w = (double) out.getSample (c, i) - 0.75 * in.getSample (c, i);
            sum += w * w;
        }
    // jmax keeps the divisor at 1 for an empty range, which then gives 0 instead of NaN.
    return std::sqrt (sum / juce::jmax (1, length * out.getNumChannels()));
}
} // namespace

// dbl_on and eleven shared parameters come first, then delay, pitch, pan and level for each of
// four voices; paramIds must match in order as well as content.
TEST (Doubler, DeclaresTwentySevenParametersInOrderWithTheirSkews)
{
    // Mix 30 and style 1 differ from makeDoubler's own 40 and 0, so the defaults read below show
    // the constructor arguments reaching the parameters.
    auto h = makeDoubler ({}, 48000.0, 30.0f, 1);
    juce::StringArray expected { "dbl_on", "dbl_style", "dbl_voices", "dbl_detune", "dbl_delay", "dbl_width", "dbl_humanize",
                                 "dbl_lowcut", "dbl_mix", "dbl_tone", "dbl_monosafe", "dbl_monocheck" };
    for (int v = 1; v <= 4; ++v)
        for (auto key : { "delay", "pitch", "pan", "level" })
            expected.add ("dbl_v" + juce::String (v) + key);
    EXPECT_EQ (h->module->paramIds, expected);
    EXPECT_EQ (h->module->id, "dbl");
    EXPECT_EQ (h->module->colourTemperature, "6000K");

    auto& state = h->tree->state;
    EXPECT_EQ (state.getParameter ("dbl_v3pan")->getName (64), "Voice 3 Pan");
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("dbl_mix")->load(), 30.0f) << "the constructor's default mix";
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("dbl_style")->load(), 1.0f) << "the constructor's default style";

    // The value at mid-travel: the skew centre, or the middle of a linear range (-1 must not skew).
    struct Mid { const char* id; float value; };
    for (auto m : { Mid { "dbl_detune", 15.0f }, { "dbl_delay", 15.0f }, { "dbl_lowcut", 150.0f }, { "dbl_tone", 7000.0f },
                    { "dbl_width", 50.0f }, { "dbl_v2delay", 20.0f }, { "dbl_v2pitch", 0.0f }, { "dbl_v4pan", 0.0f },
                    { "dbl_v1level", 50.0f } })
        EXPECT_NEAR (state.getParameter (m.id)->convertFrom0to1 (0.5f), m.value, 1e-3f) << m.id;

    struct Default { const char* id; float value; };
    for (auto d : { Default { "dbl_v1delay", 12.0f }, { "dbl_v4delay", 29.0f }, { "dbl_v2pitch", -8.0f },
                    { "dbl_v3pitch", 12.0f }, { "dbl_v1pan", -80.0f }, { "dbl_v4pan", 45.0f }, { "dbl_v3level", 70.0f } })
        EXPECT_FLOAT_EQ (state.getRawParameterValue (d.id)->load(), d.value) << d.id;

    EXPECT_EQ (h->module->getLatencySamples(), 0);
    EXPECT_EQ (h->module->getTailLengthSeconds(), 0.0);
}

// Line sizes: the main line holds 160 ms plus a margin, the all-pass lines 5 ms.
struct LineCase { double rate; int allpass, main; };
class DoublerLines : public ::testing::TestWithParam<LineCase> {};

TEST_P (DoublerLines, AreSizedInPrepare)
{
    const auto c = GetParam();
    auto h = makeDoubler ({}, c.rate);
    EXPECT_EQ (h->module->mainLine.size, c.main);
    for (int i = 0; i < vh::DelayLineBank::numLines; ++i)
        EXPECT_EQ (h->module->allpassLines[i].size, c.allpass) << "line " << i;
}

// At these rates 160 ms is 7056, 7680 and 15360 samples, and the main line takes the next power of
// two. 5 ms is 220.5, 240 and 480 samples; the 512 expected at 48 kHz, where 256 would hold the
// bare 240, means the all-pass lines need some extra room too.
INSTANTIATE_TEST_SUITE_P (Rates, DoublerLines,
                          ::testing::Values (LineCase { 44100.0, 256, 8192 }, LineCase { 48000.0, 512, 8192 },
                                             LineCase { 96000.0, 512, 16384 }));

// Mix 0 with mono check off hands the input through untouched, whatever the style.
struct PassCase { int channels; int style; };
class DoublerMixZero : public ::testing::TestWithParam<PassCase> {};

TEST_P (DoublerMixZero, IsBitIdenticalToTheInput)
{
    const auto c = GetParam();
    // Voices and detune are turned up so that a wet part leaking through at mix 0 would show in
    // the bits.
    auto h = makeDoubler ({ { "mix", 0.0f }, { "style", (float) c.style }, { "voices", 3.0f }, { "detune", 25.0f } });
    const auto input = noise (c.channels, 24000);
    auto buffer = input;
    h->run (buffer, 333);
    EXPECT_TRUE (sameBits (buffer, input));
}

INSTANTIATE_TEST_SUITE_P (Styles, DoublerMixZero,
                          ::testing::Values (PassCase { 2, styleDouble }, PassCase { 1, styleDouble },
                                             PassCase { 2, styleShift }, PassCase { 1, styleCustom },
                                             PassCase { 2, styleWide }));

TEST (Doubler, FullMixKeepsTheDryAtThreeQuartersAndAddsVoices)
{
    auto h = makeDoubler ({ { "mix", 100.0f } });
    const auto input = noise (2, 48000);
    auto buffer = input;
    h->run (buffer, 512);
    // Noise of amplitude 0.25 has an RMS of about 0.144, so 0.02 asks only for clearly present
    // voices. The first half second is left out to let the delay lines fill.
    EXPECT_GT (wetRms (buffer, input, 24000, 24000), 0.02);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (Doubler, MonoCheckMakesBothChannelsEqualAfterTwentyMilliseconds)
{
    auto h = makeDoubler ({ { "mix", 100.0f }, { "voices", 3.0f } });
    // Fills the delay lines for 0.2 s, so the two channels already carry different voices when the
    // check is switched on.
    auto warmUp = noise (2, 9600, 0.25f, 3);
    h->run (warmUp, 480);

    h->set ("monocheck", 1.0f);
    auto buffer = noise (2, 4800, 0.25f, 4);
    h->run (buffer, 480);
    const int ramp = 960;   // 20 ms at 48 kHz
    int differing = 0;
    for (int i = 0; i < ramp - 1; ++i)
        differing += buffer.getSample (0, i) != buffer.getSample (1, i) ? 1 : 0;
    EXPECT_GT (differing, ramp / 2) << "the check fades in rather than switching";
    // The 960th sample, index 959, is the first with the ramp complete. Equality is exact, so both
    // channels must get the same value and not two nearly equal sums.
    for (int i = ramp - 1; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "sample " << i;
}

// A style change fades the wet part out over 25 ms (the voices still in the old style), switches
// at the next block, and fades it back in over 25 ms; the dry part never moves.
TEST (Doubler, StyleChangeFadesOnlyTheWetPartOutAndIn)
{
    constexpr int block = 64, fade = 1200;   // 25 ms at 48 kHz ends inside block 18 of the change
    auto changed = makeDoubler ({ { "mix", 100.0f }, { "voices", 1.0f }, { "monosafe", 0.0f } });
    // The reference keeps the old style on the same input, so until the switch it supplies the wet
    // signal that the other instance should be scaling.
    auto reference = makeDoubler ({ { "mix", 100.0f }, { "voices", 1.0f }, { "monosafe", 0.0f } });

    const auto input = noise (2, 48000, 0.1f);
    auto outChanged = input, outReference = input;
    const int t0 = 150 * block;
    // The views alias the output buffers, so each run writes its block straight into place. 150
    // blocks are 9600 samples, 0.2 s of settling before the change.
    juce::AudioBuffer<float> head (outChanged.getArrayOfWritePointers(), 2, 0, t0);
    juce::AudioBuffer<float> headRef (outReference.getArrayOfWritePointers(), 2, 0, t0);
    changed->run (head, block);
    reference->run (headRef, block);

    changed->set ("style", (float) styleChorus);
    std::vector<float> fadeAfterBlock;
    for (int start = t0; start + block <= input.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> a (outChanged.getArrayOfWritePointers(), 2, start, block);
        juce::AudioBuffer<float> b (outReference.getArrayOfWritePointers(), 2, start, block);
        changed->run (a, block);
        reference->run (b, block);
        fadeAfterBlock.push_back (changed->module->styleFade);
    }

    // Fading out: the reference's wet part (the voices are still in the old style), scaled by the
    // smoothstep of the linear fade.
    for (int j = 0; j < fade; ++j)
    {
        // The linear fade after j + 1 steps: at j = 599 F is 0.5 and g is 2 * 0.25 = 0.5; at j =
        // 1199 both reach 0.
        const float F = juce::jmax (0.0f, 1.0f - (float) (j + 1) / (float) fade);
        const float g = (3.0f - 2.0f * F) * F * F;
        for (int c = 0; c < 2; ++c)
        {
            const float x = input.getSample (c, t0 + j);
            const float wetRef = outReference.getSample (c, t0 + j) - 0.75f * x;
            const float wet = outChanged.getSample (c, t0 + j) - 0.75f * x;
            ASSERT_NEAR (wet, g * wetRef, 2e-6f) << "sample " << j << " channel " << c;
        }
    }
    EXPECT_EQ (changed->module->activeStyle, styleChorus);

    // Out after 25 ms: the dry part alone until the next block switches.
    const int switchAt = (fade + block - 1) / block * block;   // 1216
    // In integer division (1200 + 63) / 64 is 19, so the switch falls at 19 * 64 = 1216. From the
    // last fade step to there, 17 samples, nothing but the dry part may remain, hence the exact
    // comparison.
    for (int j = fade - 1; j < switchAt; ++j)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (outChanged.getSample (c, t0 + j), 0.75f * input.getSample (c, t0 + j)) << j;

    // Back in over the next 25 ms, one step per sample.
    const size_t switchBlock = (size_t) (switchAt / block);
    EXPECT_EQ (fadeAfterBlock[switchBlock - 1], 0.0f);
    EXPECT_NEAR (fadeAfterBlock[switchBlock], (float) block / fade, 1e-5f);
    // (1216 + 1199) / 64 is 37, the block holding the last fade-in step. After block 36 the fade
    // stands at 1152 / 1200 = 0.96, still below 1.
    const size_t inEnd = (size_t) ((switchAt + fade - 1) / block);
    EXPECT_LT (fadeAfterBlock[inEnd - 1], 1.0f);
    EXPECT_EQ (fadeAfterBlock[inEnd], 1.0f);
    const int inStart = t0 + switchAt;
    // In its first 300 samples the fade reaches 0.25, a smoothstep gain of about 0.16, so the wet
    // part must stay under half its level two fades later.
    EXPECT_LT (wetRms (outChanged, input, inStart, fade / 4), 0.5 * wetRms (outChanged, input, inStart + 2 * fade, fade));
    EXPECT_GT (wetRms (outChanged, input, inStart + 2 * fade, fade), 0.01);
}

// "Shift" splices only when a voice's offset leaves its window: never at detune 0.
struct SpliceCase { float detune; bool splices; };
class DoublerShiftSplices : public ::testing::TestWithParam<SpliceCase> {};

TEST_P (DoublerShiftSplices, OnlyWithAPitchOffset)
{
    const auto c = GetParam();
    auto h = makeDoubler ({ { "style", (float) styleShift }, { "detune", c.detune }, { "voices", 3.0f }, { "mix", 100.0f } });
    bool spliced = false;
    for (int b = 0; b < 3 * 48000 / 64; ++b)
    {
        auto buffer = noise (2, 64, 0.25f, b);
        h->run (buffer, 64);
        for (int k = 0; k < Doubler::numVoices; ++k)
        {
            // The state is read after each block of 64 samples, so a splice counts when its fade
            // is still below 1 at a block end.
            spliced = spliced || h->module->spliceFade[k] < 1.0f;
            if (c.detune == 0.0f)
            {
                ASSERT_EQ (h->module->shiftOffset[k], 0.0f);
            }
        }
    }
    EXPECT_EQ (spliced, c.splices);
}

INSTANTIATE_TEST_SUITE_P (Detune, DoublerShiftSplices,
                          ::testing::Values (SpliceCase { 0.0f, false }, SpliceCase { 30.0f, true }));

// A "Custom" voice turned to level 0 ramps out over 40 ms, then is skipped: it adds nothing and its
// readouts stop where they were.
TEST (Doubler, CustomVoiceAtLevelZeroFallsSilentAndFreezesItsReadouts)
{
    // Voice 1 hard left, voice 2 hard right, 3 and 4 silent; no mono safety, so the right channel's
    // wet part is voice 2 alone. The input is on the left only.
    auto h = makeDoubler ({ { "style", (float) styleCustom }, { "mix", 100.0f }, { "width", 100.0f }, { "monosafe", 0.0f },
                            { "v1pan", -100.0f }, { "v2pan", 100.0f }, { "v3level", 0.0f }, { "v4level", 0.0f } });
    auto input = noise (2, 19200);
    // Silencing the right input also removes the dry part there, so once voice 2 is skipped the
    // right output can be exactly 0.
    input.clear (1, 0, input.getNumSamples());
    auto warm = input;
    h->run (warm, 256);
    EXPECT_GT (vh::test::rms (warm, 1, 9600, 9600), 0.01) << "voice 2 sounds on the right";

    h->set ("v2level", 0.0f);
    auto buffer = input;
    h->run (buffer, 256);
    const int ramp = 1920;   // 40 ms
    EXPECT_GT (vh::test::rms (buffer, 1, 0, ramp / 2), 0.001);
    for (int i = ramp; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << "sample " << i;

    const float delayMs = h->module->voiceDelayMs[1].load(), pitch = h->module->voicePitchCents[1].load(),
                level = h->module->voiceLevel[1].load();
    const float otherDelay = h->module->voiceDelayMs[0].load();
    // The readout stops at the last value published while the voice still ran, so it need only be
    // small, not 0.
    EXPECT_LT (level, 0.1f);
    auto more = input;
    h->run (more, 256);
    EXPECT_EQ (h->module->voiceDelayMs[1].load(), delayMs);
    EXPECT_EQ (h->module->voicePitchCents[1].load(), pitch);
    EXPECT_EQ (h->module->voiceLevel[1].load(), level);
    EXPECT_NE (h->module->voiceDelayMs[0].load(), otherDelay) << "the sounding voice's readout still drifts";
}

// Voice readouts: delay in ms and the pitch the modulation gives, from the first block on (the
// first read after a reset has no previous delay to compare with).
TEST (Doubler, PublishesVoiceReadoutsFromTheFirstBlock)
{
    auto h = makeDoubler ({ { "voices", 3.0f }, { "detune", 30.0f } });
    auto buffer = noise (2, 64);
    h->run (buffer, 64);
    for (int k = 0; k < Doubler::numVoices; ++k)
    {
        EXPECT_LT (std::abs (h->module->voicePitchCents[k].load()), 60.0f) << "voice " << k;
        // The base delay, humanize drift (at most 1.8 ms) and up to twice the modulation depth.
        const float base = 15.0f * Doubler::delayRatioTable[k], depth = 0.52f * 30.0f * 0.35f / (0.3f + 0.061f * (float) k);
        // At detune 30 the depth is 5.46 / 0.3 = 18.2 ms for k = 0 and 5.46 / 0.483, about 11.3
        // ms, for k = 3. Voice 0 may thus read up to 36.4 + 1.8 = 38.2 ms above its base delay.
        EXPECT_GE (h->module->voiceDelayMs[k].load(), base - 1.8f) << "voice " << k;
        EXPECT_LE (h->module->voiceDelayMs[k].load(), base + 2.0f * depth + 1.8f) << "voice " << k;
        EXPECT_FLOAT_EQ (h->module->voiceLevel[k].load(), 1.0f);
    }

    h->set ("style", 3.0f);
    // A style change in mid-run would fade for 25 ms first, much longer than this block of 64
    // samples; after the reset the first block must already be in Shift.
    h->module->reset();
    buffer = noise (2, 64);
    h->run (buffer, 64);
    for (int k = 0; k < Doubler::numVoices; ++k)
        EXPECT_FLOAT_EQ (h->module->voicePitchCents[k].load(), 30.0f * Doubler::spreadTable[k]) << "Shift shows its offsets";
}

// Fixed seeds: two renders after prepare give the same bits, in every style.
class DoublerRepeatable : public ::testing::TestWithParam<int> {};

TEST_P (DoublerRepeatable, TwoRendersAfterPrepareAreBitIdentical)
{
    auto h = makeDoubler ({ { "style", (float) GetParam() }, { "voices", 3.0f }, { "detune", 20.0f }, { "mix", 100.0f },
                            { "humanize", 100.0f } });
    const auto input = noise (2, 48000);
    auto first = input;
    h->run (first, 500);
    // Preparing again must bring the random sequences, delay lines and ramps back to their start;
    // anything audible carried over from the first render would change bits.
    h->module->prepare (48000.0, 512, 2);
    auto second = input;
    h->run (second, 500);
    EXPECT_TRUE (sameBits (first, second));

    // A fresh instance has to match too, so the seeds may not depend on the instance or on how
    // often it was prepared.
    auto other = makeDoubler ({ { "style", (float) GetParam() }, { "voices", 3.0f }, { "detune", 20.0f }, { "mix", 100.0f },
                                { "humanize", 100.0f } });
    auto third = input;
    other->run (third, 500);
    EXPECT_TRUE (sameBits (first, third)) << "another instance at the same rate";
}

INSTANTIATE_TEST_SUITE_P (Styles, DoublerRepeatable,
                          ::testing::Values (styleDouble, styleChorus, styleWide, styleShift, styleCustom));

// Every rate from 8 to 384 kHz and odd block sizes, through all five styles, give finite output
// with the voices audible.
struct RateCase { double rate; int block; };
class DoublerRates : public ::testing::TestWithParam<RateCase> {};

TEST_P (DoublerRates, GiveFiniteAudibleOutput)
{
    const auto c = GetParam();
    auto h = makeDoubler ({ { "mix", 100.0f }, { "voices", 3.0f }, { "detune", 30.0f }, { "delay", 40.0f },
                            { "v1delay", 100.0f }, { "v2pitch", -100.0f }, { "humanize", 100.0f } }, c.rate);
    const int length = (int) (0.25 * c.rate);
    // One instance goes through the styles in turn, so the fades between them are covered as well.
    for (int s : { styleDouble, styleChorus, styleWide, styleShift, styleCustom })
    {
        h->set ("style", (float) s);
        const auto input = noise (2, length, 0.5f, s);
        auto buffer = input;
        h->run (buffer, c.block);
        ASSERT_TRUE (allFinite (buffer)) << "style " << s;
        // Measuring from 125 ms on skips the style change: even with blocks of 4096 at 44.1 kHz
        // the switch comes at 93 ms and the fade-in ends near 118 ms.
        EXPECT_GT (wetRms (buffer, input, length / 2, length / 2), 0.01) << "style " << s;
    }
}

// The block sizes run from 1 to 4096 samples, on both sides of the 512 given to prepare.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, DoublerRates,
                          ::testing::Values (RateCase { 8000.0, 1 }, RateCase { 11025.0, 7 }, RateCase { 22050.0, 333 },
                                             RateCase { 44100.0, 4096 }, RateCase { 48000.0, 17 },
                                             RateCase { 88200.0, 511 }, RateCase { 96000.0, 2 },
                                             RateCase { 192000.0, 1001 }, RateCase { 384000.0, 127 }));

TEST (Doubler, SoundsAgainAfterNonFiniteInput)
{
    auto h = makeDoubler ({ { "mix", 100.0f }, { "voices", 3.0f } });
    auto warm = noise (2, 9600);
    h->run (warm, 480);

    // The same instance takes NaN first and infinity after it, so the second round also starts
    // from whatever the first left behind.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto broken = noise (2, 480);
        broken.setSample (0, 100, bad);
        broken.setSample (1, 300, -bad);
        h->run (broken, 480);
        // A recursive filter feeds its state back, so a NaN kept here would spoil the samples that
        // follow.
        EXPECT_TRUE (std::isfinite (h->module->lowCut.ic1eq[0]));

        const auto input = noise (2, 24000, 0.25f, 11);
        auto buffer = input;
        h->run (buffer, 480);
        EXPECT_TRUE (allFinite (buffer));
        EXPECT_GT (wetRms (buffer, input, 12000, 12000), 0.02) << "the voices sound again";
    }
}

// The wet channels' soft clip: unity below 1, then a knee; just below its clamp point a channel
// (2 clip(v / 2)) reaches about 8.18, and beyond it exactly 8.
struct ClipCase { float input, output, tolerance; };
class DoublerSoftClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P (DoublerSoftClip, FollowsItsCurve)
{
    const auto c = GetParam();
    EXPECT_NEAR (2.0f * Doubler::softClip (c.input / 2.0f), c.output, c.tolerance) << c.input;
    EXPECT_NEAR (2.0f * Doubler::softClip (-c.input / 2.0f), -c.output, c.tolerance) << -c.input;
}

// Tolerance 0 demands the exact value. 2 (1 + 3 * 4.969) puts 15.907 into softClip, just short of
// the clamp, and 4.98 puts in 15.94, beyond it, so the expected output steps down from 8.18 to 8.
INSTANTIATE_TEST_SUITE_P (Points, DoublerSoftClip,
                          ::testing::Values (ClipCase { 0.5f, 0.5f, 0.0f }, ClipCase { 1.999f, 1.999f, 0.0f },
                                             ClipCase { 2.0f * (1.0f + 3.0f * 4.969f), 8.18f, 0.01f },
                                             ClipCase { 2.0f * (1.0f + 3.0f * 4.98f), 8.0f, 0.0f },
                                             ClipCase { 1.0e6f, 8.0f, 0.0f }));
