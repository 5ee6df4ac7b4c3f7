/*
 * Runs the FET compressor through a hosting wrapper and checks its parameters, gain, reduction,
 * delay and robustness. Most tests build an instance with makeFet, set parameters by plain value,
 * push a buffer through in host-sized blocks and then compare the samples or the reduction
 * published in meterValue. Many expected numbers rest on two defaults checked here: 2 dB of output
 * gain and a latency of 32 samples. The later tests compare whole renders with each other, to show
 * that bad input, block sizes and the instruction set leave no lasting mark on the sound.
 */
#include "HostedModule.h"
#include "modules/dynamics_eq/FetComp.h"

#include <limits>

using vh::FetComp;
using Hosted = vh::test::HostedModule<FetComp>;

namespace
{
// Returns an instance already prepared for two channels. The mix flag decides whether the module
// has the fet_mix parameter, so a test that sets "mix" has to pass true.
std::unique_ptr<Hosted> makeFet (bool mix = false, double rate = 48000.0, int maxBlock = 512)
{
    auto h = std::make_unique<Hosted> (std::make_unique<FetComp> ("FET", mix));
    h->module->prepare (rate, maxBlock, 2);
    return h;
}

// Largest magnitude in the samples from start up to, but not including, start + length; the caller
// keeps that span inside the buffer.
float maxAbs (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    float m = 0.0f;
    for (int i = start; i < start + length; ++i)
        m = juce::jmax (m, std::abs (b.getSample (channel, i)));
    return m;
}
} // namespace

TEST (FetComp, DeclaresItsTableInOrderAndMixOnlyWhenEnabled)
{
    // The order counts as well as the names, since the whole array is compared; fet_mix may only
    // be appended at the end.
    const juce::StringArray base { "fet_on", "fet_input", "fet_output", "fet_attack", "fet_release", "fet_ratio",
                                   "fet_rev", "fet_schpf", "fet_extsc", "fet_link", "fet_meter" };
    auto plain = makeFet (false);
    EXPECT_EQ (plain->module->paramIds, base);
    auto withMix = makeFet (true);
    auto expected = base;
    expected.add ("fet_mix");
    EXPECT_EQ (withMix->module->paramIds, expected);

    for (auto key : { "input", "output", "mix" })
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (withMix->tree->state.getParameter (vh::paramId ("fet", key)));
        ASSERT_NE (p, nullptr) << key;
        // A skew of 1 means a linear range, so equal knob travel gives equal decibels or percent.
        EXPECT_FLOAT_EQ (p->range.skew, 1.0f) << key;
    }
    // This default is the 2 dB that the quiet-signal tests below expect as their only gain.
    auto* out = withMix->tree->state.getParameter ("fet_output");
    EXPECT_FLOAT_EQ (out->convertFrom0to1 (out->getDefaultValue()), 2.0f);
}

// Below the knee at the defaults the compressor is a 2 dB gain and a 32-sample delay, at every rate.
class FetQuietSine : public ::testing::TestWithParam<double> {};

TEST_P (FetQuietSine, PassesTwoDecibelsLouderAndThirtyTwoSamplesLate)
{
    const double rate = GetParam();
    auto h = makeFet (false, rate);
    EXPECT_EQ (h->module->getLatencySamples(), 32);
    // Half a second of signal, of which only the second half is compared, so the start-up has
    // passed. At 48 kHz that is samples 12000 to 23999.
    const int n = (int) rate / 2;
    auto in = vh::test::sine (2, n, 997.0, rate, 0.1f);   // -20 dBFS peaks
    auto out = in;
    h->run (out, 480);
    const float gain = std::pow (10.0f, 2.0f / 20.0f);
    float worst = 0.0f;
    for (int i = n / 2; i < n; ++i)
        worst = juce::jmax (worst, std::abs (out.getSample (1, i) - gain * in.getSample (1, i - 32)));
    // The gain is 10^(2/20) = 1.259, so the largest error allowed is 0.01 x 0.1 x 1.259, about
    // 0.00126.
    EXPECT_LT (worst, 0.01f * 0.1f * gain) << "output differs from the delayed, raised input by more than 1 %";
    EXPECT_LT (h->module->meterValue.load(), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Rates, FetQuietSine, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0, 22050.0));

// Above the knee the steady reduction grows by (1 - 1/R) of every added decibel of input.
// The knee is met by the level after reduction, so "well above the knee" needs
// (L - T) / R beyond half the knee width; baseInputDb puts -6 dBFS there.
struct SlopeCase { int ratioIndex; float ratio; int rev; float baseInputDb; };

class FetStaticSlope : public ::testing::TestWithParam<SlopeCase> {};

TEST_P (FetStaticSlope, TenDecibelsMoreInputAddsItsShareOfReduction)
{
    const auto c = GetParam();
    // Two separate instances, identical except for 10 dB of input gain, give one settled meter
    // reading each.
    float reduction[2] {};
    for (int k = 0; k < 2; ++k)
    {
        auto h = makeFet();
        h->set ("ratio", (float) c.ratioIndex);
        h->set ("rev", (float) c.rev);
        h->set ("input", c.baseInputDb + (k == 0 ? 0.0f : 10.0f));
        h->module->reset();
        // A steady level at -6 dBFS, long enough for the slow release to settle after the onset.
        juce::AudioBuffer<float> b (2, 4 * 48000);
        // A constant has no ripple, so the last meter reading is a single steady value rather than
        // a point on a waveform.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, b.getNumSamples());
        h->run (b, 512);
        reduction[k] = h->module->meterValue.load();
    }
    // Taking the difference cancels the threshold and the base level. Ratio 4 should add 10 x (1 -
    // 1/4) = 7.5 dB, ratio 8 adds 8.75, ratio 2 adds 5 and ratio 20 adds 9.5.
    EXPECT_NEAR (reduction[1] - reduction[0], 10.0f * (1.0f - 1.0f / c.ratio), 0.02f);
    // Keeps the slope test honest: if the lower level were still in the knee or under it, the
    // difference would not be the plain ratio share.
    EXPECT_GT (reduction[0], 3.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, FetStaticSlope, ::testing::Values (
    SlopeCase { 0, 4.0f, 1, 10.0f }, SlopeCase { 0, 4.0f, 0, 10.0f }, SlopeCase { 1, 8.0f, 1, 16.0f },
    SlopeCase { 5, 2.0f, 1, 0.0f }, SlopeCase { 3, 20.0f, 0, 20.0f }));

TEST (FetComp, OutputNeverLeavesTheHardClip)
{
    for (bool mix : { false, true })
    {
        auto h = makeFet (mix);
        h->set ("input", 36.0f);
        h->set ("output", 24.0f);
        h->set ("ratio", 4.0f);
        h->module->reset();
        // A peak of 30 is already far over full scale before the 36 dB of input gain. The bound of
        // 3.98 is about +12 dB, since 20 log10 3.98 = 12.0.
        auto b = vh::test::sine (2, 24000, 50.0, 48000.0, 30.0f);
        h->run (b, 333);
        EXPECT_LE (maxAbs (b, 0, 0, 24000), 3.98f);
        EXPECT_LE (maxAbs (b, 1, 0, 24000), 3.98f);
        // Rules out passing by silence: a muted output would also stay below the bound.
        EXPECT_GT (maxAbs (b, 0, 0, 24000), 1.0f);
    }
}

TEST (FetComp, ExternalSidechainWithoutASidechainBehavesLikeInternalDetection)
{
    // The two instances differ only in extsc, and run gets no key buffer, so the keyed one has to
    // fall back to its own input. The match is exact, not within a tolerance.
    auto internal = makeFet(), keyed = makeFet();
    keyed->set ("extsc", 1.0f);
    auto a = vh::test::sine (2, 9600, 300.0, 48000.0, 0.7f);
    auto b = a;
    internal->run (a, 256);
    keyed->run (b, 256);
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    EXPECT_EQ (internal->module->meterValue.load(), keyed->module->meterValue.load());
}

TEST (FetComp, KeyedBySidechainASilentInputStaysSilentUnderReduction)
{
    auto h = makeFet();
    h->set ("extsc", 1.0f);
    // With a silent main input, reduction on the meter can only come from the key, and any sound
    // in the output would be the key leaking through.
    juce::AudioBuffer<float> main (2, 9600);
    main.clear();
    auto key = vh::test::sine (2, 9600, 300.0, 48000.0, 0.9f);
    h->run (main, 512, &key);
    EXPECT_GT (h->module->meterValue.load(), 3.0f);
    EXPECT_LT (maxAbs (main, 0, 0, 9600), 1.0e-6f);
}

TEST (FetComp, MixZeroIsTheInputDelayedByTheLatency)
{
    auto h = makeFet (true);
    h->set ("mix", 0.0f);
    // Samples must match exactly from the first delayed one, so the mix has to stand at 0 when the
    // run begins; hence the set comes before the reset.
    h->module->reset();
    auto in = vh::test::sine (2, 4800, 440.0, 48000.0, 0.8f);
    auto out = in;
    h->run (out, 100);
    // The first 32 outputs have no input sample to compare with, so the check starts at the
    // latency.
    for (int i = 32; i < 4800; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i - 32)) << i;
}

TEST (FetComp, LinkOffKeepsChannelsApartLinkOnReducesBoth)
{
    for (bool linked : { false, true })
    {
        auto h = makeFet();
        h->set ("link", linked ? 1.0f : 0.0f);
        // Both channels start at a peak of 0.001; the left is then raised 800 times to 0.8, which
        // is loud enough to be reduced while the right alone is not.
        auto b = vh::test::sine (2, 24000, 200.0, 48000.0, 0.001f);
        for (int i = 0; i < 24000; ++i)
            b.setSample (0, i, b.getSample (0, i) * 800.0f);
        h->run (b, 512);
        // Level change of the right channel over the settled second half. The output gain adds 2
        // dB, so a result under -1 dB means more than 3 dB of reduction.
        const double right = vh::test::dbOf (vh::test::rms (b, 1, 12000, 12000)) - vh::test::dbOf (0.001 / std::sqrt (2.0));
        if (linked)
            EXPECT_LT (right, -1.0) << "the quiet right channel follows the left's reduction";
        else
            EXPECT_NEAR (right, 2.0, 0.05) << "the quiet right channel only gets the output gain";
    }
}

TEST (FetComp, MonoIsChannelZeroOnlyAndFurtherChannelsPassUntouched)
{
    auto h = makeFet();
    juce::AudioBuffer<float> three (3, 2048);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 2048; ++i)
            three.setSample (c, i, 0.3f * std::sin (0.05f * (float) i));
    const auto before = three;
    h->run (three, 512);
    // The third channel has to match sample for sample at the same index, so it gets neither gain
    // nor the 32-sample delay of the first two.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (three.getSample (2, i), before.getSample (2, i));

    auto m = makeFet();
    // A peak of 0.05 is quiet enough to stay unreduced, so a mono buffer should gain just the 2 dB
    // of output.
    auto mono = vh::test::sine (1, 4800, 440.0, 48000.0, 0.05f);
    m->run (mono, 512);
    EXPECT_NEAR (vh::test::dbOf (vh::test::rms (mono, 0, 2400, 2400)), vh::test::dbOf (0.05 / std::sqrt (2.0)) + 2.0, 0.05);
}

TEST (FetComp, EmptyBlockPublishesNoReductionAndTheFloorReading)
{
    auto h = makeFet();
    auto b = vh::test::sine (2, 4800, 200.0, 48000.0, 0.9f);
    h->run (b, 512);
    // The meter must show reduction first, or the zero read after the empty block would prove
    // nothing.
    ASSERT_GT (h->module->meterValue.load(), 1.0f);
    juce::AudioBuffer<float> empty (2, 0);
    h->module->process (empty, {});
    EXPECT_EQ (h->module->meterValue.load(), 0.0f);
    EXPECT_FLOAT_EQ (h->module->outputVuDb.load(), -182.0f);
}

// After NaN, infinity or an overflowing value the compressor sounds again once the input is clean.
struct FetBadInput { const char* name; float value; bool mix; int ratioIndex; int schpf; };

class FetRecovers : public ::testing::TestWithParam<FetBadInput> {};

// One instance hears a block with bad samples and the other does not; both then get the same
// second of clean sine and have to end at the same level.
TEST_P (FetRecovers, AfterNonFiniteInput)
{
    const auto c = GetParam();
    auto fresh = makeFet (c.mix), hit = makeFet (c.mix);
    for (auto* h : { fresh.get(), hit.get() })
    {
        h->set ("ratio", (float) c.ratioIndex);
        h->set ("schpf", (float) c.schpf);
        h->module->reset();
    }
    auto bad = vh::test::sine (2, 512, 440.0, 48000.0, 0.5f);
    // 64 bad samples, alternating by index: even ones go to the left channel and odd ones to the
    // right, so both channels' states are hit. The huge case, 3.4e38, is finite but close to the
    // float limit, so raising or squaring it overflows.
    for (int i = 100; i < 164; ++i)
        bad.setSample (i & 1, i, c.value);
    hit->run (bad, 512);

    auto a = vh::test::sine (2, 48000, 440.0, 48000.0, 0.5f);
    auto b = a;
    fresh->run (a, 512);
    hit->run (b, 512);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Only the second half of the clean second is measured, which gives the compressor half a
        // second to recover.
        const double expected = vh::test::dbOf (vh::test::rms (a, ch, 24000, 24000));
        const double got = vh::test::dbOf (vh::test::rms (b, ch, 24000, 24000));
        EXPECT_NEAR (got, expected, 0.1) << c.name << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, FetRecovers, ::testing::Values (
    FetBadInput { "nan", std::numeric_limits<float>::quiet_NaN(), false, 0, 0 },
    FetBadInput { "+inf", std::numeric_limits<float>::infinity(), false, 0, 0 },
    FetBadInput { "-inf", -std::numeric_limits<float>::infinity(), true, 4, 3 },
    FetBadInput { "nan with mix, ALL, filter", std::numeric_limits<float>::quiet_NaN(), true, 4, 4 },
    FetBadInput { "huge", 3.4e38f, false, 0, 2 }));

TEST (FetComp, WorksBeforePrepareAndWithBlocksLongerThanPrepared)
{
    // Built by hand because makeFet would call prepare. The 3000 samples then arrive as one block.
    auto h = std::make_unique<Hosted> (std::make_unique<FetComp> ("FET", true));
    auto b = vh::test::sine (2, 3000, 440.0, 48000.0, 0.2f);
    h->run (b, 3000);
    EXPECT_TRUE (std::isfinite (b.getSample (0, 2999)));
    EXPECT_GT (maxAbs (b, 0, 1000, 2000), 0.1f);
}

// The stages work on four base-rate samples at a time and passes of 64: how the host cuts the
// stream must not change a single output sample, whatever the settings.
struct FetSplit
{
    const char* name;
    float input;
    int ratio;
    bool link, filter, keyed;
};

class FetBlockSplit : public ::testing::TestWithParam<FetSplit> {};

// Renders the same input in differently cut blocks and requires equality bit for bit, so state
// carried over a block edge has to be complete.
TEST_P (FetBlockSplit, HostBlockSizesGiveTheSameOutput)
{
    const auto& c = GetParam();
    // 4099 is 64 x 64 + 3, a multiple of neither 4 nor 64, so the stream ends inside a group of
    // four.
    constexpr int total = 4099;
    juce::AudioBuffer<float> input (2, total), sidechain (2, total);
    // The fixed seed gives the same noise on each run, so a failing index can be reproduced.
    juce::Random rng (3);
    for (int i = 0; i < total; ++i)
    {
        input.setSample (0, i, 0.6f * (float) std::sin (0.031 * i) * (rng.nextFloat() - 0.3f));
        input.setSample (1, i, 0.3f * (rng.nextFloat() - 0.5f));
        // The key is silent and sounding by turns for 700 samples, so that attack and release both
        // occur.
        sidechain.setSample (0, i, (i / 700) % 2 ? 0.9f * (float) std::sin (0.05 * i) : 0.0f);
        sidechain.setSample (1, i, 0.5f * (rng.nextFloat() - 0.5f));
    }
    auto render = [&] (std::initializer_list<int> blocks)
    {
        auto h = makeFet();
        h->set ("input", c.input);
        h->set ("ratio", (float) c.ratio);
        h->set ("link", c.link ? 1.0f : 0.0f);
        h->set ("schpf", c.filter ? 3.0f : 0.0f);
        h->set ("extsc", c.keyed ? 1.0f : 0.0f);
        juce::AudioBuffer<float> out (input);
        vh::ProcessContext context;
        int start = 0;
        for (size_t k = 0; start < total; ++k)
        {
            // Goes round the list of sizes and trims the last block to what is left. A size of 0
            // moves k on but not start, so a list has to hold at least one size above 0 for the
            // loop to end.
            const int n = juce::jmin (blocks.begin()[k % blocks.size()], total - start);
            // Both views refer to the buffers' own memory at the same start, so the module writes
            // straight into out and the key stays aligned with the input.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> scView (sidechain.getArrayOfWritePointers(), 2, start, n);
            context.sidechain = c.keyed ? &scView : nullptr;
            h->module->process (view, context);
            start += n;
        }
        return out;
    };
    const auto whole = render ({ 512 });
    // Single samples, sizes that break groups of four, sizes just around a pass of 64 with an
    // empty block among them, and uneven sizes longer than one pass.
    for (auto blocks : { std::initializer_list<int> { 1 }, { 3, 7, 2 }, { 61, 64, 65, 0, 5 }, { 130, 255 } })
    {
        const auto cut = render (blocks);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (cut.getSample (ch, i), whole.getSample (ch, i))
                    << c.name << ", blocks of " << *blocks.begin() << ", ch " << ch << " i " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, FetBlockSplit, ::testing::Values (
    FetSplit { "defaults", 0.0f, 0, true, false, false },
    FetSplit { "driven, link off", 18.0f, 1, false, false, false },
    FetSplit { "ALL, filter", 20.0f, 4, true, true, false },
    FetSplit { "keyed, filter, link off", 12.0f, 3, false, true, true }));

// The four-lane build every processor runs and the eight-lane one of processors with AVX2 give the
// same sound, to within float rounding, and both keep block sizes out of the output.
TEST (FetComp, BothInstructionSetBuildsGiveTheSameOutput)
{
    constexpr int total = 9000;
    auto input = vh::test::sine (2, total, 233.0, 48000.0, 0.5f);
    juce::Random rng (8);
    // The right channel is noise that switches every 1500 samples, beginning with silence, against
    // a steady sine on the left; with the link off the two need different reduction at the same
    // time.
    for (int i = 0; i < total; ++i)
        input.setSample (1, i, 0.4f * (rng.nextFloat() - 0.5f) * (float) ((i / 1500) % 2));
    auto render = [&input] (bool wide, int block)
    {
        auto h = makeFet();
        // Can only switch the wide build off, never on. On a processor where the flag is already
        // false, both renders use the narrow build and the comparison passes without testing the
        // wide one.
        h->module->useAvx2 = h->module->useAvx2 && wide;
        h->set ("input", 14.0f);
        h->set ("link", 0.0f);
        juce::AudioBuffer<float> out (input);
        h->run (out, block);
        return out;
    };
    const auto narrow = render (false, 512);
    // 37 is not a multiple of 4, so the blocks keep ending inside a group of four.
    const auto narrowCut = render (false, 37);
    const auto wide = render (true, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            // The same build has to repeat exactly, whatever the block size; the two builds may
            // round differently, so between them a difference of 2.0e-5 is allowed.
            ASSERT_EQ (narrowCut.getSample (ch, i), narrow.getSample (ch, i)) << "ch " << ch << " i " << i;
            ASSERT_NEAR (wide.getSample (ch, i), narrow.getSample (ch, i), 2.0e-5f) << "ch " << ch << " i " << i;
        }
}
