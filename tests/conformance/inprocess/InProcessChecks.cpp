/*
 * Checks a product from inside its own process: the ids and order of its parameters, the values in
 * its presets and scan proposals, its latency, its allocations on the audio path and its starting
 * program. The tests that need a processor build their own with makeProcessor(), so settings do
 * not carry over from one test to the next. Presets and scan proposals go through the same
 * valueListFaults(), which is itself tried on a list with known faults. The allocation test
 * prepares everything first and counts only while parameters change and a block runs. Two further
 * tests show that the counter and that test would notice an allocation.
 */
#include "tests/common/AllocationCounter.h"
#include "tests/conformance/inprocess/ProductProbe.h"
#include "core/ProductHooks.h"
#include "scan/ScanSession.h"
#include <gtest/gtest.h>
#include <set>

// The conformance checks that need the product itself: run against every deliverable in a
// program of its own (vh_conformance_<target>), in every build type.
namespace vh::conformance
{
using test::CountAllocations;
using test::countsCAllocations;

namespace
{

// Order matters here: entry i is compared with the id at parameter position i, so a reordered
// global fails as surely as a missing one.
const char* const globalIds[] = { "in_gain", "out_gain", "mix", "bypass", "scan_cmd" };

// Searches the chain from the front and gives the index of the first module that declares the id,
// or -1 when none does, as for the global parameters.
int moduleIndexOf (const VHProcessor& p, const juce::String& id)
{
    for (size_t m = 0; m < p.chain.size(); ++m)
        if (p.chain[m].module->paramIds.contains (id))
            return (int) m;
    return -1;
}

// Three conditions work together: ids are unique, each id after the globals belongs to a module,
// and the totals agree. A parameter that a module declares but the tree lacks shows up only in the
// totals.
TEST (InProcess, ParameterIdsAreUniqueGlobalsFirstThenTheChainInOrder)
{
    auto p = makeProcessor();
    std::set<juce::String> seen;
    juce::StringArray ids;
    for (auto* param : p->getParameters())
    {
        auto* r = rangedParam (param);
        // Fatal, because the id is read through this pointer on the next lines.
        ASSERT_NE (r, nullptr) << "every parameter has an id";
        EXPECT_TRUE (seen.insert (r->paramID).second) << "duplicate id " << r->paramID;
        ids.add (r->paramID);
    }
    ASSERT_GE (ids.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (ids[i], globalIds[i]) << "position " << i;

    // Each module's parameters follow the globals in chain order, each id "<module id>_<key>".
    int lastModule = 0;
    for (int i = 5; i < ids.size(); ++i)
    {
        const int m = moduleIndexOf (*p, ids[i]);
        ASSERT_GE (m, 0) << ids[i] << " belongs to no module of the chain";
        // Equal indices are allowed because one module may own several parameters. Indices 0, 0,
        // 1, 3 pass, while 0, 1, 0 fails at the third, where the chain order runs backwards.
        EXPECT_GE (m, lastModule) << ids[i] << " is declared out of chain order";
        EXPECT_TRUE (ids[i].startsWith (p->chain[(size_t) m].module->id + "_")) << ids[i];
        lastModule = m;
    }
    // Starts at five because the globals are in no module's paramIds.
    int declared = 5;
    for (const auto& slot : p->chain)
        declared += slot.module->paramIds.size();
    EXPECT_EQ (declared, ids.size()) << "the tree holds exactly the declared parameters";
}

TEST (InProcess, FactoryPresetsNameExistingParametersWithValuesInRange)
{
    auto p = makeProcessor();
    const auto presets = makeFactoryPresets();
    juce::StringArray names;
    for (const auto& preset : presets)
    {
        EXPECT_FALSE (names.contains (preset.name)) << "two presets named " << preset.name;
        names.add (preset.name);
        // Collects the faults of the whole preset, so one run reports all of them rather than only
        // the first.
        const auto faults = valueListFaults (*p, preset.values, "preset \"" + preset.name + "\"");
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    }
    // A product without presets passes. The guard also keeps front() from being called on an empty
    // container.
    if (! presets.empty())
    {
        EXPECT_EQ (presets.front().name, "Default");
    }
}

// The check above must catch an unknown id and a value out of range.
TEST (InProcess, ThePresetCheckSeesUnknownIdsAndValuesOutOfRange)
{
    auto p = makeProcessor();
    // Three of the four entries are faulty: the unknown id, 250 for the mix and NAN. An exact
    // count of 3 also proves that the valid 40 is not reported.
    const auto faults = valueListFaults (*p, { { "no_such_param", 1.0f }, { "mix", 250.0f }, { "mix", NAN }, { "mix", 40.0f } }, "x");
    EXPECT_EQ (faults.size(), 3) << faults.joinIntoString ("\n");
}

// SCAN results from a table of analyses (every source class, with and without key and tempo,
// quiet and loud, dull and bright, with resonances): every proposal the modules and the
// product step make names a parameter and stays inside its range.
std::vector<ScanAnalysis> analysisTable()
{
    // Eight source classes times six variants give 48 rows. Row 16, for example, is source 2,
    // variant 4 (16 / 6 and 16 % 6), which helps to trace a failure message back to its analysis.
    std::vector<ScanAnalysis> table;
    // The fixed seed makes the table the same on each run. Adding or moving a draw changes the
    // values drawn after it.
    juce::Random rng (7);
    for (int source = 0; source <= 7; ++source)
        for (int variant = 0; variant < 6; ++variant)
        {
            ScanAnalysis a;
            a.valid = true;
            a.sampleRate = 48000.0;
            a.secondsAnalysed = 12.0f;
            // Even variants are loud (-8 LUFS, peak -0.1 dB), odd ones quiet (-38 LUFS, peak -24
            // dB).
            const float loud = variant % 2 == 0 ? 1.0f : 0.0f;
            a.integratedLufs = loud > 0 ? -8.0f : -38.0f;
            a.maxLoudnessLufs = a.integratedLufs + 3.0f;
            a.loudnessRange = 2.0f + 10.0f * rng.nextFloat();
            a.peakDb = loud > 0 ? -0.1f : -24.0f;
            a.truePeakDb = a.peakDb + 0.5f;
            // The RMS lies 4 to 20 dB below the peak, so the crest derived from the two stays
            // positive and consistent with them.
            a.rmsDb = a.peakDb - 4.0f - 16.0f * rng.nextFloat();
            a.crestDb = a.peakDb - a.rmsDb;
            a.levelRangeDb = 30.0f * rng.nextFloat();
            a.noiseFloorDb = -90.0f + 40.0f * rng.nextFloat();
            for (int b = 0; b < 10; ++b)
                a.bandLevelsDb[b] = a.beatBandLevelsDb[b] = 24.0f * rng.nextFloat() - 12.0f;
            for (int j = 0; j < 64; ++j)
            {
                // Spaces 64 points evenly on a logarithmic scale: j = 0 gives 20 Hz and j = 63
                // gives 20 * 1000 = 20000 Hz.
                a.spectrumHz[j] = 20.0f * std::pow (1000.0f, (float) j / 63.0f);
                a.spectrumDb[j] = a.beatSpectrumDb[j] = 30.0f * rng.nextFloat() - 15.0f;
            }
            a.tiltDb = variant < 3 ? -6.0f : 3.0f;
            a.centroidHz = 200.0f + 6000.0f * rng.nextFloat();
            a.lowRatio = -30.0f + 30.0f * rng.nextFloat();
            a.subRatio = a.lowRatio - 6.0f;
            a.airRatio = -40.0f + 35.0f * rng.nextFloat();
            a.lowMidRatio = 24.0f * rng.nextFloat() - 12.0f;
            a.harshRatio = 24.0f * rng.nextFloat() - 12.0f;
            a.sibilanceHz = 4000.0f + 6000.0f * rng.nextFloat();
            a.sibilanceDb = 20.0f * rng.nextFloat();
            a.brightnessDb = -60.0f + 50.0f * rng.nextFloat();
            // Variants 0 and 1 keep an empty resonance list, so that case is covered too.
            if (variant >= 2)
                for (int r = 0; r < 3; ++r)
                    a.resonances.push_back ({ 150.0f + 4000.0f * rng.nextFloat(), 3.0f + 12.0f * rng.nextFloat(), 1.0f + 17.0f * rng.nextFloat() });
            a.onsetRate = 10.0f * rng.nextFloat();
            a.onsetStrength = rng.nextFloat();
            a.stereoWidth = 1.5f * rng.nextFloat();
            a.stereoCorrelation = 2.0f * rng.nextFloat() - 1.0f;
            a.isStereo = variant % 3 != 0;
            a.voicedRatio = rng.nextFloat();
            // Variants 0 and 3 have no pitch. The low and high bounds are products of it, so they
            // become 0 as well.
            a.pitchHz = variant % 3 == 0 ? 0.0f : 60.0f + 800.0f * rng.nextFloat();
            a.pitchLowHz = a.pitchHz * 0.7f;
            a.pitchHighHz = a.pitchHz * 1.5f;
            a.pitchDeviation = 50.0f * rng.nextFloat() - 25.0f;
            a.aperiodicity = variant == 5 ? -1.0f : rng.nextFloat();
            // Variants 0 and 3 carry -1 for no key; the others draw 0 to 11.
            a.key = variant % 3 == 0 ? -1 : rng.nextInt (12);
            a.keyMinor = variant % 2 == 1;
            a.keyConfidence = rng.nextFloat();
            // Seven semitones above the key, wrapped into the octave: key 9 gives 16 % 12 = 4.
            // Variant 4 has a drawn key, so the sum never starts from -1.
            a.keyAlternative = variant == 4 ? (a.key + 7) % 12 : -1;
            a.keyFromMelody = variant == 4;
            a.keyAmbiguous = a.keyFromMelody && a.keyAlternative >= 0;
            a.sourceClass = vh::SourceClass::Value (source);
            a.sourceConfidence = rng.nextFloat();
            a.tempoKind = variant % 3;
            // Kind 0, in variants 0 and 3, means a tempo of 0; otherwise the tempo lies between 60
            // and 180.
            a.tempo = a.tempoKind == 0 ? 0.0 : 60.0 + 120.0 * rng.nextDouble();
            a.hostTempo = variant == 1 ? 120.0 : 0.0;
            a.detectedBpm = (float) a.tempo;
            a.tempoConfidence = rng.nextFloat();
            // Variants 3 to 5 have a beat, so variant 3 combines a beat with no key, no pitch and
            // no tempo.
            a.hasBeat = variant >= 3;
            a.beatLufs = a.hasBeat ? -14.0f : -70.0f;
            a.beatWidth = rng.nextFloat();
            a.beatKey = a.hasBeat ? rng.nextInt (12) : -1;
            a.beatOnsetRate = 4.0f * rng.nextFloat();
            a.beatSteadiness = rng.nextFloat();
            table.push_back (a);
        }
    return table;
}

// One processor takes all the analyses in turn, so each row is also finished on top of what the
// previous row left behind.
TEST (InProcess, ScanProposalsNameExistingParametersWithValuesInRange)
{
    auto p = makeProcessor();
    int rows = 0;
    for (const auto& analysis : analysisTable())
    {
        {
            // The result is replaced under its lock, and the inner scope releases that lock before
            // finish() is called.
            const juce::ScopedLock lock (scanSessionOf (*p).engine.resultLock);
            scanSessionOf (*p).engine.result = analysis;
        }
        scanSessionOf (*p).finish();
        const auto faults = valueListFaults (*p, scanSessionOf (*p).suggestion.proposals, "analysis " + juce::String (rows));
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        EXPECT_TRUE (scanSessionOf (*p).summary.isNotEmpty()) << rows;
        ++rows;
    }
}

// The latency the processor reports, and each module's, never exceeds the declared maxima:
// in every program, with every module switched on, under random settings, at every rate.
TEST (InProcess, LatencyNeverExceedsTheModulesDeclaredMaxima)
{
    // One generator serves the whole test, so random settings differ between rates and yet repeat
    // from run to run.
    juce::Random rng (3);
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
        for (int setting = 0; setting < 12; ++setting)
        {
            auto p = makeProcessor (true);
            const auto programs = p->getNumPrograms();
            // With three programs, settings 0 to 2 select them, setting 3 switches on every
            // parameter ending in "_on", and settings 4 to 11 are random.
            if (setting < programs)
                p->setCurrentProgram (setting);
            else
                for (auto* param : p->getParameters())
                {
                    const auto id = rangedParam (param)->paramID;
                    if (id == "scan_cmd")
                        continue;
                    if (setting > programs)
                        param->setValueNotifyingHost (rng.nextFloat());
                    else if (id.endsWith ("_on"))
                        param->setValueNotifyingHost (1.0f);   // every module on
                }
            p->prepareToPlay (rate, 512);
            // Summed after prepareToPlay because a module's maximum holds for the rate it was
            // prepared at.
            int maxSum = 0;
            for (const auto& slot : p->chain)
                maxSum += slot.module->getMaxLatencySamples();

            juce::AudioBuffer<float> buffer (p->getTotalNumInputChannels(), 512);
            juce::MidiBuffer midi;
            // Limits are checked after each of several blocks, because settings may take effect,
            // and latency change, while audio runs.
            for (int b = 0; b < 8; ++b)
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, 0.2f * (rng.nextFloat() - 0.5f));
                p->processBlock (buffer, midi);
                for (const auto& slot : p->chain)
                    EXPECT_LE (slot.module->getLatencySamples(), slot.module->getMaxLatencySamples())
                        << slot.module->id << " at " << rate << " Hz, setting " << setting;
                EXPECT_LE (p->getActiveLatency(), maxSum) << rate << " Hz, setting " << setting;
            }
            // Pending updates are delivered before the reported latency is read, so the check
            // compares the value that results from the settings above.
            p->dispatchPendingUpdates();
            EXPECT_LE (p->getLatencySamples(), maxSum) << "reported at " << rate << " Hz, setting " << setting;
            EXPECT_GE (p->getLatencySamples(), 0);
        }
}

// What processBlock allocates while a host automates every parameter every block: nothing.
struct AllocationCase
{
    // Becomes part of the test's name, so it must be unique among the cases and use only
    // characters that GoogleTest accepts there.
    const char* label;
    double rate;
    // Block size promised in prepareToPlay; the entries in blocks may be larger or smaller.
    int prepared;
    std::vector<int> blocks;   // host block sizes, cycled
    bool sidechain;
    bool scanListening;
    bool hostileInput;
};

class Allocations : public ::testing::TestWithParam<AllocationCase> {};

// Setup, test signal and random values are produced outside the counted scope, so a nonzero total
// comes from the parameter changes or from processBlock.
TEST_P (Allocations, NoneInProcessBlockUnderAutomation)
{
    const auto& c = GetParam();
    auto p = makeProcessor (c.sidechain);
    p->prepareToPlay (c.rate, c.prepared);
    p->dispatchPendingUpdates();
    if (c.scanListening)
        p->startScan();

    // The buffer must hold the wider of the two sides, since processBlock reads its input from and
    // writes its output to the same channels.
    const int channels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    int largest = 0;
    for (int n : c.blocks)
        largest = juce::jmax (largest, n);
    // At least one sample, so the buffer has storage even if a case listed only empty blocks.
    juce::AudioBuffer<float> buffer (channels, juce::jmax (1, largest));
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random rng (11);
    std::vector<juce::AudioProcessorParameter*> automated;
    for (auto* param : p->getParameters())
    {
        const auto id = rangedParam (param)->paramID;
        // The scan command is left alone while a scan is meant to be listening. The switch of the
        // deliberately allocating module is left out in each case, as it would fail the test by
        // design.
        if ((id != "scan_cmd" || ! c.scanListening) && id != allocatingSwitchId)
            automated.push_back (param);
    }

    std::int64_t total = 0;
    for (int b = 0; b < 300; ++b)
    {
        // Cycles through the sizes: with the six sizes of "odd", 300 blocks run each of them 50
        // times.
        const int n = c.blocks[(size_t) b % c.blocks.size()];
        // Refers to the first n samples of the buffer instead of owning memory, so the processor
        // sees the exact block size.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                float v = 0.3f * (rng.nextFloat() - 0.5f);
                if (c.hostileInput)
                {
                    // Of seven consecutive samples, four are NAN, infinity, a huge value and a
                    // subnormal one; three stay noise. Adding b shifts the pattern by one sample
                    // per block, so different values come first.
                    const int k = (b + i) % 7;
                    v = k == 0 ? NAN : k == 1 ? INFINITY : k == 2 ? 1.0e30f : k == 3 ? 1.0e-40f : v;
                }
                view.setSample (ch, i, v);
            }
        midi.clear();
        if (kAcceptsMidi)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, 0.8f), 0);
        // Drawn before counting starts. Parameter k takes entry (k + b) % 3, so neighbours differ
        // and each parameter moves to another entry with the next block.
        const float values[3] = { rng.nextFloat(), rng.nextFloat(), rng.nextFloat() };

        // What a wrapper does on the audio thread: parameter changes, then the block.
        CountAllocations counter;
        for (size_t k = 0; k < automated.size(); ++k)
        {
            automated[k]->setValue (values[(k + (size_t) b) % 3]);
            // Listeners run inside the counted scope as well, so an allocation in a parameter
            // callback counts like one in processBlock.
            automated[k]->sendValueChangedMessageToListeners (automated[k]->getValue());
        }
        p->processBlock (view, midi);
        total += counter.count();
    }
    EXPECT_EQ (total, 0) << c.label;
}

// "odd" includes an empty block and one of 700 samples after preparing for 256; "hostile" likewise
// exceeds its prepared 64 with 200.
INSTANTIATE_TEST_SUITE_P (InProcess, Allocations, ::testing::Values (
    AllocationCase { "steady", 48000.0, 512, { 512 }, false, false, false },
    AllocationCase { "odd", 44100.0, 256, { 1, 0, 37, 256, 700, 255 }, false, false, false },
    AllocationCase { "sidechain", 96000.0, 1024, { 1024, 333 }, true, false, false },
    AllocationCase { "scanning", 48000.0, 512, { 512, 128 }, true, true, false },
    AllocationCase { "hostile", 48000.0, 64, { 64, 3, 200 }, true, false, true }),
    [] (const auto& info) { return std::string (info.param.label); });

// The counter itself: an allocation inside the scope is seen, one outside it is not.
TEST (InProcess, TheAllocationCounterCounts)
{
    static void* volatile sink = nullptr;   // keeps the compiler from leaving allocations out
    std::unique_ptr<int> outside (new int (1));
    sink = outside.get();
    CountAllocations counter;
    std::unique_ptr<int> inside (new int (2));
    sink = inside.get();
    juce::HeapBlock<float> block (64);   // JUCE's buffers allocate with malloc
    sink = block.get();
    EXPECT_GE (counter.count(), 1);
    if (countsCAllocations())
    {
        // One for operator new and one for malloc. The exact count also shows that the earlier
        // allocation is left out and that new is not counted twice.
        EXPECT_EQ (counter.count(), 2);
    }
    static_cast<void> (sink);
}

// The check above sees a module that allocates: the test product's, switched on (it is off
// and skipped while off in every other check).
TEST (InProcess, TheAllocatingTestModuleIsCountedOnlyWhenOn)
{
    auto p = makeProcessor();
    auto* onSwitch = p->parameters.getParameter (allocatingSwitchId);
    // The lookup gives null in products without this module, so they skip the test instead of
    // failing.
    if (onSwitch == nullptr)
        GTEST_SKIP() << "only the test product has the allocating module";
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // Sets the switch, runs one uncounted block, then counts eight more, so work done once on
    // switching stays out of the result.
    auto countBlocks = [&] (float on)
    {
        onSwitch->setValueNotifyingHost (on);
        p->processBlock (buffer, midi);   // takes the switch in
        CountAllocations counter;
        for (int b = 0; b < 8; ++b)
            p->processBlock (buffer, midi);
        return counter.count();
    };
    // Eight means at least one allocation per block on average. Running the off case afterwards on
    // the same processor shows that switching off really stops them.
    EXPECT_GE (countBlocks (1.0f), 8);
    EXPECT_EQ (countBlocks (0.0f), 0);
}

// Selecting program 0 must change no parameter. Both snapshots come from the same instance and so
// hold the same ids, which at() relies on.
TEST (InProcess, AFreshInstanceIsInProgramZero)
{
    auto fresh = makeProcessor();
    const auto before = plainValues (*fresh);
    fresh->setCurrentProgram (0);
    const auto after = plainValues (*fresh);
    for (const auto& [id, v] : after)
        EXPECT_FLOAT_EQ (before.at (id), v) << id;
    EXPECT_EQ (fresh->getCurrentProgram(), 0);
    EXPECT_EQ (fresh->getProgramName (0), "Default");
}

} // namespace
} // namespace vh::conformance
