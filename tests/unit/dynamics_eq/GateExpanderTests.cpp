/*
 * Runs the gate and expander on synthetic signals and checks its reduction curve, hysteresis, key
 * choice, recovery from bad input and scan proposals. makeGate prepares a hosted module; tests set
 * parameters after that, run buffers through it in blocks and read the processed samples or the
 * module's envelope, gainDb, isOpen, meterValue and gateOpen. run works in place, so a test that
 * needs the input afterwards copies it first. The scan tests call suggest on a bare GateExpander
 * without any audio.
 */
#include "HostedModule.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <limits>

using vh::GateExpander;
using Hosted = vh::test::HostedModule<GateExpander>;

namespace
{
std::unique_ptr<Hosted> makeGate (double rate = 48000.0)
{
    auto h = std::make_unique<Hosted> (std::make_unique<GateExpander> ("gate", "Gate"));
    h->module->prepare (rate, 512, 2);
    return h;
}

// A constant signal gives the detector a steady level without the ripple of a sine, so results can
// be held against exact dB figures.
juce::AudioBuffer<float> dc (int channels, int samples, float level)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), level, samples);
    return b;
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (GateExpander, DeclaresItsTableInOrderWithLinearRangesUnskewed)
{
    auto h = makeGate();
    EXPECT_EQ (h->module->paramIds, juce::StringArray ({ "gate_on", "gate_thresh", "gate_range", "gate_attack",
                                                         "gate_hold", "gate_release", "gate_hyst", "gate_mode",
                                                         "gate_schpf", "gate_extsc" }));
    // A skew of 1 maps a JUCE range linearly; any other value gives one end of the range more of
    // the knob's travel.
    auto skewOf = [&] (const char* key) {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (h->tree->state.getParameter (vh::paramId ("gate", key)));
        return p != nullptr ? p->range.skew : -1.0f;
    };
    for (auto key : { "thresh", "range", "hyst" })
        EXPECT_FLOAT_EQ (skewOf (key), 1.0f) << key;
    for (auto key : { "attack", "hold", "release" })
        EXPECT_NE (skewOf (key), 1.0f) << key;
    EXPECT_EQ (h->module->getLatencySamples(), 0);
}

// Expand mode with hold 0: the steady reduction of a constant level around a -40 dB threshold.
struct ExpandCase { float aboveThresholdDb; float rangeDb; float expectedReductionDb; };

class GateExpandCurve : public ::testing::TestWithParam<ExpandCase> {};

// One second of constant level is 200 times the 5 ms release, so the gain has settled by the last
// sample. The reduction is then read from gainDb (negative), the meter (positive, with a looser
// tolerance) and the output itself. In the row for -3 the input is -43 dB, the reduction 3 dB and
// the output -46 dB.
TEST_P (GateExpandCurve, SteadyReductionFollowsTheSoftKnee)
{
    const auto c = GetParam();
    auto h = makeGate();
    h->set ("mode", 1.0f);
    h->set ("hold", 0.0f);
    h->set ("thresh", -40.0f);
    h->set ("range", c.rangeDb);
    h->set ("attack", 0.05f);
    h->set ("release", 5.0f);

    auto b = dc (2, 48000, dbToGain (-40.0f + c.aboveThresholdDb));
    h->run (b, 512);
    EXPECT_NEAR (-h->module->gainDb, c.expectedReductionDb, 1.0e-3);
    EXPECT_NEAR (h->module->meterValue.load(), c.expectedReductionDb, 0.05);
    EXPECT_NEAR (vh::test::dbOf (b.getSample (1, 47999)), -40.0f + c.aboveThresholdDb - c.expectedReductionDb, 1.0e-3);
}

// The figures follow a 2:1 slope with a 6 dB knee. For x dB above threshold, the reduction between
// -3 and +3 is (x - 3)^2 / 12: x = 1 gives 4 / 12, x = 0 gives 9 / 12, and x = -3 gives 36 / 12 =
// 3, where it meets the straight line -x. At +4 nothing is reduced. At -20 the line asks for 20
// dB, which a range of 10 caps at 10.
INSTANTIATE_TEST_SUITE_P (Table, GateExpandCurve, ::testing::Values (
    ExpandCase { 4.0f, 40.0f, 0.0f },
    ExpandCase { 1.0f, 40.0f, 4.0f / 12.0f },
    ExpandCase { 0.0f, 40.0f, 9.0f / 12.0f },
    ExpandCase { -3.0f, 40.0f, 3.0f },
    ExpandCase { -20.0f, 40.0f, 20.0f },
    ExpandCase { -20.0f, 10.0f, 10.0f }));

// Gate mode with hold 0: the gate closes on the first sample whose level is below T - H, and
// not before. One sample per block, so the state is visible after each sample.
struct CloseCase { float hystDb; };

class GateCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P (GateCloses, AtTheFirstSampleBelowThresholdMinusHysteresis)
{
    const float T = -40.0f, H = GetParam().hystDb;
    auto h = makeGate();
    h->set ("mode", 0.0f);
    h->set ("hold", 0.0f);
    h->set ("thresh", T);
    h->set ("hyst", H);

    auto open = dc (2, 2400, dbToGain (-20.0f));
    h->run (open, 512);
    ASSERT_TRUE (h->module->isOpen);

    // A slow fade from -30 dB to -60 dB, one sample at a time.
    int closedAt = -1, firstBelow = -1;
    // With H = 4 the input passes -44 dB at step 14 / 30 * 4800 = 2240. The expected step is taken
    // from the module's envelope and not from the input, because the detector may lag behind.
    for (int i = 0; i < 4800 && closedAt < 0; ++i)
    {
        auto one = dc (2, 1, dbToGain (-30.0f - 30.0f * (float) i / 4800.0f));
        h->run (one, 1);
        // The floor of 1e-10, or -200 dB, keeps log10 away from zero.
        const float level = 20.0f * std::log10 (juce::jmax (h->module->envelope, 1.0e-10f));
        if (firstBelow < 0 && level < T - H)
            firstBelow = i;
        if (! h->module->isOpen)
            closedAt = i;
    }
    // Closing too early ends the loop with firstBelow still -1 and fails here; closing late makes
    // closedAt the larger one in the next check.
    ASSERT_GE (firstBelow, 0);
    EXPECT_EQ (closedAt, firstBelow);
    EXPECT_EQ (h->module->gateOpen.load(), false);
}

INSTANTIATE_TEST_SUITE_P (Table, GateCloses, ::testing::Values (CloseCase { 4.0f }, CloseCase { 0.0f }, CloseCase { 12.0f }));

TEST (GateExpander, LevelBetweenThresholdAndHysteresisNeverChangesTheState)
{
    auto h = makeGate();
    h->set ("hold", 0.0f);
    h->set ("thresh", -40.0f);
    h->set ("hyst", 6.0f);
    // -43 dB lies between the closing point, -40 - 6 = -46, and the threshold. A fresh gate starts
    // open, so this level must leave it open.
    auto hover = dc (2, 9600, dbToGain (-43.0f));
    h->run (hover, 256);
    EXPECT_TRUE (h->module->isOpen) << "an open gate stays open";

    auto quiet = dc (2, 4800, dbToGain (-70.0f));
    h->run (quiet, 256);
    ASSERT_FALSE (h->module->isOpen);
    // hover was processed in place, but by an open gate, so it still holds about -43 dB: too quiet
    // to open a closed gate at -40.
    h->run (hover, 256);
    EXPECT_FALSE (h->module->isOpen) << "a closed gate stays closed";
}

TEST (GateExpander, ExternalKeyWithoutSidechainDetectsTheBufferItself)
{
    auto internal = makeGate(), keyed = makeGate();
    keyed->set ("extsc", 1.0f);
    for (auto* h : { internal.get(), keyed.get() })
    {
        h->set ("thresh", -30.0f);
        h->set ("hold", 5.0f);
    }
    // An amplitude of 0.05 is -26 dB, above the -30 dB threshold; the second half is made 40 dB
    // quieter and must be gated.
    auto a = vh::test::sine (2, 24000, 220.0, 48000.0, 0.05f);
    for (int i = 12000; i < 24000; ++i)
        for (int c = 0; c < 2; ++c)
            a.setSample (c, i, a.getSample (c, i) * 0.01f);
    // Copied before a is overwritten. No sidechain is passed to either gate, so the keyed one has
    // to fall back to the buffer and give identical samples.
    juce::AudioBuffer<float> b (a);
    internal->run (a, 300);
    keyed->run (b, 300);
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    EXPECT_GT (internal->module->meterValue.load(), 10.0f) << "the quiet half was gated";
}

TEST (GateExpander, MonoSidechainKeysBothChannelsWhenKeyed)
{
    auto h = makeGate();
    h->set ("extsc", 1.0f);
    h->set ("thresh", -30.0f);
    // The main signal, at -60 dB, is far under the -30 dB threshold; the one-channel key at -6 dB
    // is what holds the gate open without reduction.
    auto quietMain = vh::test::sine (2, 9600, 220.0, 48000.0, 0.001f);
    auto loudKey = vh::test::sine (1, 9600, 220.0, 48000.0, 0.5f);
    h->run (quietMain, 512, &loudKey);
    EXPECT_TRUE (h->module->isOpen);
    EXPECT_NEAR (h->module->meterValue.load(), 0.0f, 1.0e-3f);
}

// After NaN, infinity or an overflowing value, the gate sounds again once the input is clean.
struct BadInput { const char* name; float value; };

class GateRecovers : public ::testing::TestWithParam<BadInput> {};

TEST_P (GateRecovers, AfterNonFiniteInput)
{
    for (int hp : { 0, 3 })
        for (int mode : { 0, 1 })
        {
            // A new gate for each combination keeps damage left by one run from reaching the next.
            auto h = makeGate();
            h->set ("schpf", (float) hp);
            h->set ("mode", (float) mode);
            h->set ("thresh", -50.0f);
            auto bad = vh::test::sine (2, 512, 440.0, 48000.0, 0.3f);
            // i & 1 alternates the channels, so either one gets 20 bad samples while the other is
            // good at that instant.
            for (int i = 100; i < 140; ++i)
                bad.setSample (i & 1, i, GetParam().value);
            h->run (bad, 512);

            auto clean = vh::test::sine (2, 9600, 440.0, 48000.0, 0.3f);
            const auto reference = clean;
            h->run (clean, 512);
            // The first 4800 samples, 100 ms, are left for recovery. After that a 0.3 sine is far
            // above -50 dB, so the gate must pass it unchanged.
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR (vh::test::rms (clean, c, 4800, 4800), vh::test::rms (reference, c, 4800, 4800), 1.0e-4)
                    << GetParam().name << " hp " << hp << " mode " << mode;
            // NaN or infinity in either value makes the sum non-finite, so one check covers both.
            EXPECT_TRUE (std::isfinite (h->module->gainDb + h->module->envelope));
        }
}

// 3.4e38 is still finite but close to the largest float, so doubling or squaring it overflows to
// infinity.
INSTANTIATE_TEST_SUITE_P (Table, GateRecovers, ::testing::Values (
    BadInput { "nan", std::numeric_limits<float>::quiet_NaN() },
    BadInput { "+inf", std::numeric_limits<float>::infinity() },
    BadInput { "-inf", -std::numeric_limits<float>::infinity() },
    BadInput { "huge", 3.4e38f }));

TEST (GateExpander, EmptyBlockPublishesNoReductionAndKeepsTheLamp)
{
    auto h = makeGate();
    auto quiet = dc (2, 4800, 0.0f);
    h->run (quiet, 512);
    ASSERT_GT (h->module->meterValue.load(), 1.0f);
    ASSERT_FALSE (h->module->gateOpen.load());
    juce::AudioBuffer<float> empty (2, 0);
    vh::ProcessContext context;
    // process is called directly so that a block of no samples surely reaches the module. The
    // meter drops to 0 while the lamp keeps its last state, closed.
    h->module->process (empty, context);
    EXPECT_EQ (h->module->meterValue.load(), 0.0f);
    EXPECT_FALSE (h->module->gateOpen.load());
}

// SCAN rules on synthetic records.
struct GateScanCase
{
    const char* name;
    int sourceClass;
    float noiseFloorDb, rmsDb, peakDb, onsetRate;
    std::vector<std::pair<const char*, float>> expected;   // a subset of the proposals, in order
    const char* firstNote;
};

class GateScan : public ::testing::TestWithParam<GateScanCase> {};

TEST_P (GateScan, ProposesByClassAndNoiseDistance)
{
    const auto& c = GetParam();
    GateExpander gate ("gate", "Gate");
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.sourceClass);
    a.noiseFloorDb = c.noiseFloorDb;
    a.rmsDb = c.rmsDb;
    a.peakDb = c.peakDb;
    a.onsetRate = c.onsetRate;
    vh::Suggestion s;
    gate.suggest (a, s);

    // This position is not reset between keys, so a key must come after the one before it, though
    // other proposals may lie between. A missing key uses up the list, and the keys after it are
    // then reported too.
    size_t at = 0;
    for (auto [key, value] : c.expected)
    {
        const auto id = vh::paramId ("gate", key);
        bool found = false;
        for (; at < s.proposals.size() && ! found; ++at)
            if (s.proposals[at].paramId == id)
            {
                found = true;
                EXPECT_FLOAT_EQ (s.proposals[at].value, value) << c.name << " " << key;
            }
        EXPECT_TRUE (found) << c.name << ": " << key << " missing or out of order";
    }
    ASSERT_FALSE (s.notes.isEmpty()) << c.name;
    EXPECT_EQ (s.notes[0], juce::String (c.firstNote)) << c.name;
}

// In the first row the distance is -42 - -50 = 8 dB. For drums at 3 onsets per second the hits are
// 333 ms apart and the release is 0.4 of that, 133 ms; at 20 per second the same share would be 20
// ms, but 40 is proposed, and a rate of 0 gives 150. The guitar threshold is -66.3 + 8 = -58.3,
// rounded to the half dB at -58.5.
INSTANTIATE_TEST_SUITE_P (Table, GateScan, ::testing::Values (
    GateScanCase { "close noise", 1, -50.0f, -42.0f, -20.0f, 0.0f,
                   { { "mode", 1 }, { "range", 6 }, { "thresh", -47 } },
                   "Little distance between the playing and the noise (8 dB) - only a 6 dB expander" },
    GateScanCase { "floor below -90 counts as -90", 1, -120.0f, -30.0f, -10.0f, 0.0f,
                   { { "mode", 1 }, { "range", 10 }, { "thresh", -72 }, { "attack", 2 }, { "hold", 60 }, { "release", 250 } },
                   "Clean recording (noise -90 dB) - a gentle expander just tidies the gaps" },
    GateScanCase { "drums never expand, even close to the noise", 2, -40.0f, -35.0f, -5.0f, 0.0f,
                   { { "mode", 0 }, { "range", 30 }, { "attack", 0.1f }, { "hold", 20 }, { "release", 150 },
                     { "hyst", 6 }, { "thresh", -24.5f }, { "schpf", 1 } },
                   "Gate for the hits: 0.1 ms attack, 150 ms release to follow the pattern" },
    GateScanCase { "clean drums at 20 onsets per second", 2, -120.0f, -20.0f, -2.0f, 20.0f,
                   { { "mode", 0 }, { "release", 40 }, { "thresh", -50.5f } },
                   "Gate for the hits: 0.1 ms attack, 40 ms release to follow the pattern" },
    GateScanCase { "drums at 3 onsets per second", 2, -70.0f, -20.0f, -2.0f, 3.0f,
                   { { "release", 133 } },
                   "Gate for the hits: 0.1 ms attack, 133 ms release to follow the pattern" },
    GateScanCase { "vocal", 1, -60.0f, -20.0f, -3.0f, 0.0f,
                   { { "mode", 1 }, { "range", 12 }, { "release", 200 }, { "thresh", -46 } },
                   "Expander between phrases: -12 dB of room and headphone bleed, no chopped breaths" },
    GateScanCase { "guitar", 4, -66.3f, -20.0f, -3.0f, 0.0f,
                   { { "mode", 0 }, { "range", 40 }, { "hyst", 4 }, { "thresh", -58.5f } },
                   "Amp hiss at -66 dB - gate 8 dB above it, 4 dB hysteresis to avoid chatter" },
    GateScanCase { "full mix", 7, -60.0f, -14.0f, -1.0f, 0.0f,
                   { { "mode", 1 }, { "range", 6 }, { "thresh", -54 }, { "release", 300 } },
                   "Full mix: only a 6 dB expander on the quietest moments" },
    GateScanCase { "keys", 6, -60.0f, -20.0f, -3.0f, 0.0f,
                   { { "mode", 1 }, { "range", 15 }, { "thresh", -48 } },
                   "Expander 15 dB below the playing - cleans the tails" }));

TEST (GateScanEdges, InvalidOrUnknownClassProposesNothing)
{
    GateExpander gate ("gate", "Gate");
    vh::ScanAnalysis a;
    // Class, noise floor and RMS match the vocal row above, which does bring proposals; here valid
    // is not set yet.
    a.sourceClass = vh::SourceClass::vocal;
    a.noiseFloorDb = -60.0f;
    a.rmsDb = -20.0f;
    vh::Suggestion s;
    gate.suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());

    // Now the record is valid, but its class number is one the gate has no rules for. s can be
    // reused because the first call left it empty.
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (9);
    gate.suggest (a, s);
    EXPECT_TRUE (s.proposals.empty());
    EXPECT_TRUE (s.notes.isEmpty());
}
