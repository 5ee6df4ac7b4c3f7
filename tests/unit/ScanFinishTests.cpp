/*
 * Exercises the step that turns a scan result into a summary, notes and parameter changes on the
 * processor. Most tests publish a hand-made ScanAnalysis into the session's engine, call finish()
 * to turn it into lastAnalysis and a summary, and then check the session or go on to apply() and
 * undoScan(). That order matters, because apply() acts on what the last finish() left on show. Two
 * tests need no processor and check Suggestion and formatScanReport directly, while the last one
 * drives a whole scan from a host parameter, through real audio, to the saved state.
 */
#include "scan/ScanReport.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "tests/unit/ScanTestSignals.h"
#include "scan/ScanSession.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace vh
{
namespace
{

// A result as the engine would have published it.
void publish (VHProcessor& p, const ScanAnalysis& a)
{
    // The lock is released when this returns, so the caller can go straight on to finish() on the
    // same thread.
    const juce::ScopedLock lock (scanSessionOf (p).engine.resultLock);
    scanSessionOf (p).engine.result = a;
}

// Baseline for most tests here. Key 9 in minor gives "A minor", 0.8 is enough confidence for the
// key to be named, and 12.5 is the length printed in the report headers, so changing a value here
// changes the expected strings below.
ScanAnalysis validAnalysis()
{
    ScanAnalysis a;
    a.valid = true;
    a.sampleRate = 48000.0;
    a.secondsAnalysed = 12.5f;
    a.sourceClass = vh::SourceClass::vocal;
    a.sourceConfidence = 0.6f;
    a.key = 9;
    a.keyMinor = true;
    a.keyConfidence = 0.8f;
    return a;
}

// Sets VH_VERBOSE for one scope and puts the old state back afterwards. A null value unsets the
// variable, while "" sets it to an empty string. The environment belongs to the whole process, so
// nested instances must end in reverse order, as scopes do.
struct ScopedVerbose
{
    explicit ScopedVerbose (const char* value)
    {
        // The text is copied before the variable is changed, since the pointer from getenv may not
        // survive a setenv. The comma puts both assignments under the one if.
        if (const char* old = std::getenv ("VH_VERBOSE"))
            previous = old, hadPrevious = true;
        if (value != nullptr)
            setenv ("VH_VERBOSE", value, 1);
        else
            unsetenv ("VH_VERBOSE");
    }
    ~ScopedVerbose()
    {
        if (hadPrevious)
            setenv ("VH_VERBOSE", previous.c_str(), 1);
        else
            unsetenv ("VH_VERBOSE");
    }
    std::string previous;
    // Tells a variable that was set but empty from one that was not set at all; previous is empty
    // in both cases.
    bool hadPrevious = false;
};

struct ScanFinish : public ::testing::Test
{
    void SetUp() override { p = test::makePrepared(); }
    // Destroys the processor while VH_VERBOSE is still unset. As the last member, quiet would
    // otherwise restore the variable before p was destroyed.
    void TearDown() override { p.reset(); }
    std::unique_ptr<VHProcessor> p;
    // Built with the fixture, before SetUp() runs, so the processor is also created with the
    // variable unset.
    ScopedVerbose quiet { nullptr };
};

TEST (ScanSuggestion, SetReplacesInPlaceAndNotesStopAtTwelve)
{
    Suggestion s;
    s.set ("a", 1.0f);
    s.set ("b", 2.0f);
    s.set ("a", 3.0f);
    // The second "a" overwrites the value 1 with 3 and keeps its first position, so two proposals
    // remain, not three.
    ASSERT_EQ (s.proposals.size(), 2u);
    EXPECT_EQ (s.proposals[0].paramId, "a");
    EXPECT_EQ (s.proposals[0].value, 3.0f);
    for (int i = 0; i < 14; ++i)
        s.note ("note " + juce::String (i));
    // Of the 14 notes offered, 0 to 11 are kept; "note 12" and "note 13" are dropped rather than
    // pushing out older ones.
    EXPECT_EQ (s.notes.size(), 12);
    EXPECT_EQ (s.notes[11], "note 11");
}

TEST_F (ScanFinish, TooLittleAudio)
{
    ScanAnalysis a;
    a.secondsAnalysed = 0.9f;
    publish (*p, a);
    scanSessionOf (*p).finish();
    EXPECT_EQ (scanSessionOf (*p).summary, "Not enough audio");
    ASSERT_EQ (scanSessionOf (*p).suggestion.notes.size(), 1);
    EXPECT_EQ (scanSessionOf (*p).suggestion.notes[0], "SCAN needs at least 2 seconds of playing audio. Press play and try again.");
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
    EXPECT_TRUE (scanSessionOf (*p).resultShown);
    // A result that is too short is still copied to lastAnalysis, although it yields no proposals.
    EXPECT_FLOAT_EQ (scanSessionOf (*p).lastAnalysis.secondsAnalysed, 0.9f);
}

TEST_F (ScanFinish, AutoApplyOfATooShortScanKeepsUndoPointAndPresetName)
{
    // An earlier applied SCAN left an undo point and notes.
    publish (*p, validAnalysis());
    scanSessionOf (*p).finish();
    scanSessionOf (*p).suggestion.set ("gain_gain", 3.0f);
    scanSessionOf (*p).apply();
    ASSERT_TRUE (p->preScanState.isValid());
    const auto undoPoint = p->preScanState.toXmlString();
    const auto name = p->getCurrentPresetName();
    const auto notes = p->scanNotes;

    publish (*p, ScanAnalysis {});
    // The value 2 arms the automatic apply that finish() carries out. Here finish() must use up
    // the command without applying, or the undo point of the earlier scan would be overwritten.
    p->pendingScanCommand = 2;
    scanSessionOf (*p).finish();
    EXPECT_EQ (p->pendingScanCommand.load(), 0);
    EXPECT_EQ (p->preScanState.toXmlString(), undoPoint);
    EXPECT_EQ (p->getCurrentPresetName(), name);
    EXPECT_EQ (p->scanNotes, notes);
    EXPECT_TRUE (scanSessionOf (*p).resultShown); // the "Not enough audio" message stays on show
}

TEST_F (ScanFinish, SummaryFromSourceAndKey)
{
    // The key is named only when its confidence is above 0.3: 0.3 itself gives "Vocal", 0.31 gives
    // "Vocal - A minor". A key of -1 is left out even at 0.9. Keys count semitones from C, so 2
    // reads as D.
    struct Case { float keyConfidence; int key; int sourceClass; const char* summary; };
    const Case cases[] = {
        { 0.8f, 9, 1, "Vocal - A minor" },
        { 0.3f, 9, 1, "Vocal" },
        { 0.31f, 9, 1, "Vocal - A minor" },
        { 0.9f, -1, 7, "Full mix" },
        { 0.9f, 2, 0, "Audio - D minor" },
    };
    for (const auto& c : cases)
    {
        auto a = validAnalysis();
        a.keyConfidence = c.keyConfidence;
        a.key = c.key;
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        publish (*p, a);
        scanSessionOf (*p).finish();
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary);
        EXPECT_TRUE (scanSessionOf (*p).resultShown);
    }
}

TEST_F (ScanFinish, SourceHintAndDetectedTempo)
{
    struct Case { int sourceClass; float confidence; int expectedClass; };
    // The hint replaces a different class when confidence is low: class 5 at 0.6 becomes 4
    // (guitar), but at 0.75 it stays 5. Class 7, the full mix, is kept even at 0.1.
    p->product.sourceHint = vh::SourceClass::guitar;
    for (const auto& c : { Case { 5, 0.6f, 4 }, Case { 5, 0.75f, 5 }, Case { 7, 0.1f, 7 }, Case { 4, 0.2f, 4 } })
    {
        auto a = validAnalysis();
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        a.sourceConfidence = c.confidence;
        publish (*p, a);
        scanSessionOf (*p).finish();
        EXPECT_EQ (scanSessionOf (*p).lastAnalysis.sourceClass, c.expectedClass) << c.sourceClass << " " << c.confidence;
        EXPECT_FLOAT_EQ (scanSessionOf (*p).lastAnalysis.sourceConfidence, c.expectedClass != c.sourceClass ? 0.6f : c.confidence);
    }

    // The detected tempo replaces the host's 100 only when the product allows it, the kind is 2
    // and the bpm is plausible. Each of the last three cases breaks one of these conditions, the
    // last with 30 bpm, and keeps 100.
    struct TempoCase { bool use; int kind; float bpm; double tempo; };
    for (const auto& c : { TempoCase { true, 2, 128.0f, 128.0 }, TempoCase { false, 2, 128.0f, 100.0 },
                           TempoCase { true, 1, 128.0f, 100.0 }, TempoCase { true, 2, 30.0f, 100.0 } })
    {
        p->product.useDetectedTempo = c.use;
        auto a = validAnalysis();
        a.tempo = a.hostTempo = 100.0;
        a.tempoKind = c.kind;
        a.detectedBpm = c.bpm;
        publish (*p, a);
        scanSessionOf (*p).finish();
        EXPECT_EQ (scanSessionOf (*p).lastAnalysis.tempo, c.tempo);
    }
}

// Counts the begin and end of parameter gestures, which a host relies on to record a change as one
// edit.
struct GestureCounter : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0, ends = 0;
};

TEST_F (ScanFinish, ApplySetsParametersAsGesturesAndUndoRestores)
{
    test::setParam (*p, "gain_gain", -3.0f);
    publish (*p, validAnalysis());
    scanSessionOf (*p).finish();
    scanSessionOf (*p).suggestion.set ("gain_gain", 6.0f);
    scanSessionOf (*p).suggestion.set ("eq_b4_freq", 50000.0f);   // beyond the range: clamped
    scanSessionOf (*p).suggestion.set ("no_such_param", 1.0f);    // skipped
    scanSessionOf (*p).suggestion.note ("first");
    scanSessionOf (*p).suggestion.note ("second");

    GestureCounter gestures;
    p->addListener (&gestures);
    scanSessionOf (*p).apply();
    // Removed before the listener goes out of scope, and early enough that the later apply() and
    // undo are not counted.
    p->removeListener (&gestures);

    // Three proposals were set but one has an unknown id, so two gestures are expected, each begun
    // and ended.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_NEAR (test::getParam (*p, "gain_gain"), 6.0f, 1.0e-4f);
    EXPECT_NEAR (test::getParam (*p, "eq_b4_freq"), 30000.0f, 1.0f);
    EXPECT_FALSE (scanSessionOf (*p).resultShown);
    EXPECT_EQ (p->getCurrentPresetName(), "SCAN: Vocal - A minor");
    EXPECT_EQ (p->scanNotes, "Vocal - A minor\nfirst\nsecond");

    // Apply acts once per result.
    test::setParam (*p, "gain_gain", 1.0f);
    scanSessionOf (*p).apply();
    EXPECT_NEAR (test::getParam (*p, "gain_gain"), 1.0f, 1.0e-4f);

    // Undo goes back to the -3 held before the first apply(), not to the 1 set by hand since. It
    // also uses up the undo point, which makes the second undoScan() below leave the 2 alone.
    p->undoScan();
    EXPECT_NEAR (test::getParam (*p, "gain_gain"), -3.0f, 1.0e-4f);
    EXPECT_EQ (p->getCurrentPresetName(), "Before SCAN");
    EXPECT_FALSE (p->preScanState.isValid());

    test::setParam (*p, "gain_gain", 2.0f);
    p->undoScan(); // one step only
    EXPECT_NEAR (test::getParam (*p, "gain_gain"), 2.0f, 1.0e-4f);
}

TEST_F (ScanFinish, ApplyWithoutProposalsStillRecordsTheScan)
{
    publish (*p, validAnalysis());
    scanSessionOf (*p).finish();
    scanSessionOf (*p).apply();
    EXPECT_TRUE (p->preScanState.isValid());
    // The summary is followed by a newline and then the notes joined by newlines, so with no notes
    // the newline stays at the end.
    EXPECT_EQ (p->scanNotes, "Vocal - A minor\n");
    EXPECT_EQ (p->getCurrentPresetName(), "SCAN: Vocal - A minor");
}

TEST (ScanReport, VerbosityLevels)
{
    auto a = validAnalysis();
    a.voicedRatio = 0.25f;
    a.pitchHz = 220.5f;
    a.centroidHz = 1234.5678f;
    a.integratedLufs = -14.0f;
    a.sibilanceDb = 6.5f;
    a.sibilanceHz = 7000.0f;
    a.tempoKind = 2;
    a.detectedBpm = 128.0f;
    a.hostTempo = 120.0;
    a.tempoConfidence = 0.75f;
    a.tempoDiffers = true;
    a.resonances = { { 905.5f, 7.25f, 4.5f } };
    Suggestion s;
    s.set ("eq_b4_use", 1.0f);
    s.set ("eq_b4_freq", 6500.0f);
    s.note ("First note");

    EXPECT_TRUE (formatScanReport ("GUITAR", "Guitar", a, s, {}).isEmpty());

    const auto one = formatScanReport ("GUITAR", "Guitar - A minor", a, s, "1");
    ASSERT_EQ (one.size(), 2);
    EXPECT_EQ (one[0], "SCAN[GUITAR] Guitar - A minor (12.5 s analysed)");
    EXPECT_EQ (one[1], "  - First note");

    const auto two = formatScanReport ("GUITAR", "Guitar - A minor", a, s, "2");
    // Seven lines: the header and note of level 1, then features, tempo, one resonance and two
    // proposals.
    ASSERT_EQ (two.size(), 7);
    // Numbers are cut to about six significant digits, so 1234.5678 prints as 1234.57. Fields not
    // set above print as 0.
    EXPECT_EQ (two[2], "    [features] source=Vocal voiced=0.25 pitch=220.5 dev=0 onsets=0 low=0 cent=1234.57 "
                       "lufs=-14 crest=0 tilt=0 sib=6.5@7000");
    EXPECT_EQ (two[3], "    [tempo] kind=2 bpm=128 host=120 conf=0.75 (main) DIFFERS");
    EXPECT_EQ (two[4], "    [res] 905.5 Hz +7.25 dB q4.5");
    EXPECT_EQ (two[5], "    eq_b4_use = 1");
    EXPECT_EQ (two[6], "    eq_b4_freq = 6500");

    a.tempoFromBeat = true;
    a.tempoDiffers = false;
    EXPECT_EQ (formatScanReport ("X", "Y", a, s, "22")[1], "  - First note"); // not exactly "2"
    EXPECT_EQ (formatScanReport ("X", "Y", a, s, "2")[3], "    [tempo] kind=2 bpm=128 host=120 conf=0.75 (beat)");
}

TEST_F (ScanFinish, HandlerPrintsOnlyWhenAsked)
{
    publish (*p, validAnalysis());
    {
        ScopedVerbose v ("");
        testing::internal::CaptureStdout();
        scanSessionOf (*p).finish();
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    }
    {
        // The processor already exists by now, so finish() has to see the variable as it stands at
        // the time of the call.
        ScopedVerbose v ("1");
        testing::internal::CaptureStdout();
        scanSessionOf (*p).finish();
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "SCAN[VARNHOLD TEST] Vocal - A minor (12.5 s analysed)\n");
    }
}

TEST_F (ScanFinish, CancelDropsResultAndPendingApply)
{
    p->pendingScanCommand = 2;
    p->startScan();
    EXPECT_EQ (scanSessionOf (*p).engine.state.load(), 1);
    EXPECT_EQ (p->pendingScanCommand.load(), 0); // a SCAN started here is not auto-applied
    p->pendingScanCommand = 2;                   // as the scan_cmd path arms it
    // Leftovers planted by hand, so that the checks after cancelScan() show them being cleared.
    scanSessionOf (*p).suggestion.set ("gain_gain", 1.0f);
    scanSessionOf (*p).summary = "x";
    p->cancelScan();
    EXPECT_EQ (scanSessionOf (*p).engine.state.load(), 0);
    EXPECT_EQ (scanSessionOf (*p).engine.progress.load(), 0.0f);
    EXPECT_EQ (p->pendingScanCommand.load(), 0);
    EXPECT_TRUE (scanSessionOf (*p).suggestion.proposals.empty());
    EXPECT_TRUE (scanSessionOf (*p).summary.isEmpty());
    EXPECT_FALSE (scanSessionOf (*p).resultShown);
}

TEST_F (ScanFinish, ScanCommandApplyRunsAWholeScan)
{
    // The host writes "Apply"; the processor hears 3 s of a tone (the test product needs 2 s).
    setenv ("VH_VERBOSE", "1", 1);
    testing::internal::CaptureStdout();
    test::setParam (*p, "scan_cmd", 2.0f);
    p->dispatchPendingUpdates();
    ASSERT_EQ (scanSessionOf (*p).engine.state.load(), 1);
    // The parameter falls back to 0 once the command is taken, so it works as a trigger and not as
    // a lasting setting.
    EXPECT_EQ (test::getParam (*p, "scan_cmd"), 0.0f);

    const auto tone = test::sine (48000.0, 3.0, 220.0, 0.3f);
    juce::AudioBuffer<float> input (2, (int) tone.size());
    input.copyFrom (0, 0, tone.left.data(), (int) tone.size());
    input.copyFrom (1, 0, tone.right.data(), (int) tone.size());
    test::run (*p, input, 512);

    ASSERT_TRUE (test::waitForState (scanSessionOf (*p).engine, 3));
    // Nothing here calls finish() directly. State 3 only means that the engine is done; the
    // message loop must then run for the result to be finished, printed and applied.
    vh::test::runMessagesFor (100);
    const auto printed = juce::String (testing::internal::GetCapturedStdout());
    // The fixture's quiet member still restores whatever value was there before the test.
    unsetenv ("VH_VERBOSE");
    EXPECT_TRUE (scanSessionOf (*p).lastAnalysis.valid);
    EXPECT_FALSE (scanSessionOf (*p).resultShown); // applied
    EXPECT_TRUE (p->getCurrentPresetName().startsWith ("SCAN: "));
    EXPECT_TRUE (p->preScanState.isValid());
    EXPECT_EQ (p->pendingScanCommand.load(), 0);
    EXPECT_TRUE (printed.startsWith ("SCAN[VARNHOLD TEST] ")) << printed;
    EXPECT_TRUE (printed.contains (" s analysed)\n")) << printed;

    // What the host saves carries the applied SCAN: its notes and its preset name.
    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getStringAttribute ("vh_preset").startsWith ("SCAN: "));
    EXPECT_TRUE (xml->getStringAttribute ("vh_scan_notes").isNotEmpty());
}

} // namespace
} // namespace vh
