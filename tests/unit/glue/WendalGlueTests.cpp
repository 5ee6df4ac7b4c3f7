/*
 * Checks the module as a host meets it: its parameters, its reported latency, the look-ahead path,
 * a failed prepare and allocation while processing. The tests work on a GlueRig, change parameters
 * through set and then reset, prepare or run the module before reading its state. The audio tests
 * feed a second rig, with the look-ahead off, the signal that the delay or crossfade should
 * produce, and compare the two outputs. That works because PlainVocalRig leaves nothing but a
 * linear filter in the chain.
 */
#include "tests/unit/glue/GlueRig.h"
#include "tests/common/AllocationCounter.h"

namespace vh::test
{
namespace
{

using WendalGlueModule = GlueTest;

TEST_F (WendalGlueModule, DeclaresItsTwelveParametersInOrder)
{
    GlueRig rig;
    // Thirteen ids: the on switch, then the twelve parameters.
    const juce::StringArray expected { "wend_on", "wend_role", "wend_link", "wend_wend", "wend_sit", "wend_range",
                                       "wend_tone", "wend_room", "wend_glue", "wend_space", "wend_autospace",
                                       "wend_pocket", "wend_look" };
    EXPECT_EQ (rig.glue().paramIds, expected);
    EXPECT_EQ (rig.glue().id, "wend");
    EXPECT_EQ (rig.glue().displayName, "Wendal");
    EXPECT_TRUE (rig.glue().defaultOn);
    EXPECT_FALSE (rig.glue().skipWhenOff);

    auto& state = rig.hosted.tree->state;
    const struct { const char* key; const char* name; float min, max, def; const char* text; } floats[] = {
        { "wend", "Wend", 0, 100, 60, "60 %" },        { "sit", "Sit", -6, 8, 1.5f, "+1.5 dB" },
        { "range", "Ride Range", 0, 12, 9, "+9.0 dB" },    { "tone", "Tone Match", 0, 100, 60, "60 %" },
        { "room", "808 Room", 0, 100, 50, "50 %" },     { "glue", "Glue", 0, 100, 45, "45 %" },
        { "space", "Space", 0, 100, 35, "35 %" },       { "pocket", "Pocket", 0, 100, 50, "50 %" },
    };
    for (const auto& f : floats)
    {
        // A missing id and a parameter of another type both give null here, so the assert covers
        // both.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (state.getParameter (paramId ("wend", f.key)));
        ASSERT_NE (p, nullptr) << f.key;
        EXPECT_EQ (p->getName (64), f.name);
        EXPECT_EQ (p->range.start, f.min) << f.key;
        EXPECT_EQ (p->range.end, f.max) << f.key;
        EXPECT_FLOAT_EQ (p->get(), f.def) << f.key;
        // The middle of the range lands on 0.5 if there is no skew: for Sit, (-6 + 8) / 2 = 1 dB.
        EXPECT_NEAR (p->convertTo0to1 (0.5f * (f.min + f.max)), 0.5f, 1e-6f) << f.key << " is linear";
        // getText expects a normalised value, hence the conversion of the default first.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getText (p->convertTo0to1 (f.def), 64), f.text) << f.key;
    }

    auto* role = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("wend_role"));
    auto* link = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("wend_link"));
    ASSERT_NE (role, nullptr);
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (role->getName (64), "Role");
    EXPECT_EQ (role->choices, juce::StringArray ({ "Vocal", "Beat" }));
    EXPECT_EQ (link->getName (64), "Link Channel");
    EXPECT_EQ (link->choices, juce::StringArray ({ "A", "B", "C", "D" }));

    auto* autoSpace = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("wend_autospace"));
    auto* look = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("wend_look"));
    ASSERT_NE (autoSpace, nullptr);
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (autoSpace->getName (64), "Auto Space");
    EXPECT_TRUE (autoSpace->get());
    EXPECT_EQ (look->getName (64), "Look-Ahead (Mix)");
    EXPECT_FALSE (look->get());
}

TEST_F (WendalGlueModule, LatencyIsTheLookAheadWhileItIsInThePath)
{
    // A quarter of a second at each rate: 0.25 * 44100 = 11025.
    const struct { double rate; int samples; } rates[] = { { 44100.0, 11025 }, { 48000.0, 12000 }, { 96000.0, 24000 } };
    for (const auto& r : rates)
    {
        GlueRig rig ("Vocal", 0, r.rate);
        EXPECT_EQ (rig.glue().getTailLengthSeconds(), 2.5);
        EXPECT_EQ (rig.glue().getLatencySamples(), 0) << r.rate;
        EXPECT_EQ (rig.glue().getMaxLatencySamples(), r.samples) << r.rate;

        rig.set ("look", 1.0f);
        // The reset takes over the new setting at once, without the crossfade that a change during
        // processing goes through.
        rig.glue().reset();
        EXPECT_EQ (rig.glue().getLatencySamples(), r.samples) << r.rate;

        // The look-ahead stays on, so the drop to 0 comes from the role; the maximum depends on
        // the rate alone.
        rig.set ("role", 1.0f);
        rig.glue().reset();
        EXPECT_EQ (rig.glue().getLatencySamples(), 0) << "no look-ahead in the Beat role";
        EXPECT_EQ (rig.glue().getMaxLatencySamples(), r.samples);
    }
}

// With Wend, Glue and Space at 0 the Vocal role's chain is its low cut alone (linear and time-
// invariant), so the look-ahead shows as the same chain fed the delayed or crossfaded input.
struct PlainVocalRig : GlueRig
{
    PlainVocalRig()
    {
        set ("wend", 0.0f);
        set ("glue", 0.0f);
        set ("space", 0.0f);
    }
};

// The size is taken from the first buffer, so the second must be at least as large.
float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

TEST_F (WendalGlueModule, VocalWithLookAheadDelaysByItsLatency)
{
    PlainVocalRig rig;
    rig.set ("look", 1.0f);
    rig.glue().reset();
    auto in = noise (2, 24000, 0.1f, 5);
    in.setSample (1, 100, 0.9f);   // the channels differ
    auto out = in;
    rig.run (out, 500);

    juce::AudioBuffer<float> delayed (2, 24000);
    delayed.clear();
    // The first half of the input moves to the second half; the rest of the input would come out
    // after the end of the buffer.
    for (int c = 0; c < 2; ++c)
        delayed.copyFrom (c, 12000, in, c, 0, 12000);
    PlainVocalRig reference;
    reference.run (delayed, 500);

    // Exactly zero: the delay line starts empty, and the low cut turns silence into silence.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 12000; ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f) << c << " / " << i;
    EXPECT_LT (worstDifference (out, delayed), 1e-6f);
}

TEST_F (WendalGlueModule, SwitchingOnTheLookAheadCrossfadesInTwentyMilliseconds)
{
    PlainVocalRig rig;
    auto in = noise (1, 72000, 0.1f, 6);
    auto out = in;
    // The part refers to the samples of out, so each third is processed in place and the three
    // join without a gap.
    auto runPart = [&] (int start) {
        juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 1, start, 24000);
        rig.run (part, 512);
    };
    runPart (0);
    EXPECT_EQ (rig.glue().getLatencySamples(), 0);
    // No reset here, since that would skip the crossfade under test. The first delayed sample
    // needed is input 12000, from before the switch, so the line must be fed while the look-ahead
    // is off.
    rig.set ("look", 1.0f);
    runPart (24000);
    EXPECT_EQ (rig.glue().getLatencySamples(), 12000);
    rig.set ("look", 0.0f);
    runPart (48000);
    EXPECT_EQ (rig.glue().getLatencySamples(), 0);

    // What reaches the chain: a smoothstep from the input to the 250 ms-delayed input over 960
    // samples (half way after 480), and back from 48000 on.
    juce::AudioBuffer<float> faded (1, 72000);
    for (int i = 0; i < 72000; ++i)
    {
        double position = 0.0;
        // The + 1 makes the first sample move already: position 1/960 at 24000, and 1 at 24959.
        if (i >= 24000 && i < 48000)
            position = std::min (1.0, (i - 24000 + 1) / 960.0);
        else if (i >= 48000)
            position = std::max (0.0, 1.0 - (i - 48000 + 1) / 960.0);
        const double x = (3.0 - 2.0 * position) * position * position;
        const float now = in.getSample (0, i), then = i >= 12000 ? in.getSample (0, i - 12000) : 0.0f;
        faded.setSample (0, i, (float) (now + (then - now) * x));
    }
    // Checks the model itself: sample 24479 has position 480 / 960 = 0.5, and (3 - 1) * 0.25 =
    // 0.5, an equal mix.
    EXPECT_NEAR (faded.getSample (0, 24000 + 479), 0.5f * (in.getSample (0, 24479) + in.getSample (0, 12479)), 1e-6f);
    PlainVocalRig reference;
    // The reference filters the already faded signal, so the test also fixes the order: crossfade
    // first, low cut after it.
    reference.run (faded, 512);
    EXPECT_LT (worstDifference (out, faded), 1e-5f);
}

TEST_F (WendalGlueModule, OutOfMemoryInPrepareLeavesTheAudioAloneWithoutLatency)
{
    GlueRig rig ("Beat", 2);   // prepared at 48 kHz; 96 kHz needs longer lines
    rig.set ("look", 1.0f);
    {
        // The scope ends the failures before the test makes its own buffers. The prepare has to
        // deal with the failure itself, as an escaping exception would fail the test.
        FailAllocations failing;
        rig.glue().prepare (96000.0, 512, 2);
    }
    // The module was prepared directly, so the rig's context has to be told the new rate by hand.
    rig.context.sampleRate = 96000.0;
    EXPECT_EQ (rig.glue().getLatencySamples(), 0);
    // This is the telling value: a prepared Beat also reports latency 0, but its maximum would be
    // 24000.
    EXPECT_EQ (rig.glue().getMaxLatencySamples(), 0);

    // A singing vocal on the channel would make a prepared Beat carve.
    const float loud[5] = { 0, 0, 0, 0, 0 };
    auto in = noise (2, 9600, 0.1f, 9);
    auto out = in;
    for (int start = 0; start < 9600; start += 480)
    {
        // Published again before each of the 20 blocks, so that the vocal is present throughout.
        publishTestVocal (2, 1.0f, loud);
        juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), 2, start, 480);
        rig.run (part, 480);
    }
    EXPECT_TRUE (identical (in, out));

    // In the Vocal role the look-ahead is in the path, so the recovered module must report 0.25 *
    // 96000 = 24000.
    rig.set ("role", 0.0f);
    rig.glue().prepare (96000.0, 512, 2);
    EXPECT_EQ (rig.glue().getLatencySamples(), 24000) << "a later prepare succeeds";
    EXPECT_EQ (rig.glue().getMaxLatencySamples(), 24000);
}

TEST_F (WendalGlueModule, ProcessAllocatesNothingInEitherRole)
{
    for (const char* role : { "Beat", "Vocal" })
    {
        GlueRig rig (role, 3);
        rig.set ("look", 1.0f);
        rig.glue().reset();
        auto in = noise (2, 4096, 0.1f, 4);
        const auto side = noise (2, 4096, 0.1f, 5);
        juce::AudioBuffer<float> view (in.getArrayOfWritePointers(), 2, 0, 4096);
        // The buffer constructor wants writable pointers, hence the cast; the view shares the
        // samples of side.
        juce::AudioBuffer<float> scView (const_cast<float* const*> (side.getArrayOfReadPointers()), 2, 0, 4096);
        ProcessContext context;
        // Counting starts after the rig, buffers and views exist, so that their allocations stay
        // out of the count.
        CountAllocations count;
        rig.glue().process (view, context);
        // The second call takes the path with a sidechain, after the first ran without one; the
        // reset is counted as well.
        context.sidechain = &scView;
        rig.glue().process (view, context);
        rig.glue().reset();
        EXPECT_EQ (count.count(), 0) << role;
    }
}

} // namespace
} // namespace vh::test
