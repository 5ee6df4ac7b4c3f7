/*
 * Checks the pitch product through a real processor: fixed identity and defaults, factory
 * programs, the SCAN summary text, and how mode changes and MIDI behave while blocks run. Small
 * helpers reach the single pitch module, read parameters in their own units and feed a steady
 * sine. The latency test depends on its order: play, open the panel, change parameters, play
 * again, then deliver pending updates, because a new mode takes hold in the audio blocks and is
 * reported to the host afterwards. Sample counts there assume 48 kHz and blocks of 512.
 */
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "modules/vocal/PitchPanel.h"
#include "modules/vocal/PitchCorrect.h"
#include "tests/products/ScanStepFixture.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "ui/ModuleUIContext.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>

// CALDRIN Tune: its descriptor, MIDI and sidechain, the one pitch module, its programs, its SCAN
// summary, and the panel's latency line inside the real processor.
namespace
{
using vh::producttest::finishScan;

// Needs a chain whose first module is a PitchCorrect, since the cast result is dereferenced
// directly. The descriptor test therefore asserts the chain's size before it calls this.
vh::PitchCorrect& tuneOf (vh::VHProcessor& p) { return *dynamic_cast<vh::PitchCorrect*> (p.chain.front().module.get()); }
// Reads the value in the parameter's own units (35 for 35 ms), not in the host's 0 to 1 range. The
// id must exist, because JUCE returns a null pointer for an unknown one.
float value (vh::VHProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// The processor must have been prepared at 48 kHz for blocks of 512, as both numbers are fixed
// here. The caller keeps the phase, in radians, so a second call continues the wave without a
// jump.
void playSine (vh::VHProcessor& p, double hz, int blocks, double& phase)
{
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // processBlock writes its output into the same buffer, so the last block's result has to
        // be wiped. Channels past the first two, such as an enabled sidechain, then stay silent.
        buffer.clear();
        for (int i = 0; i < 512; ++i)
        {
            const float v = 0.4f * (float) std::sin (phase);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
            // At 220 Hz this adds about 0.0288 radians per sample, one cycle in roughly 218
            // samples.
            phase += 2.0 * juce::MathConstants<double>::pi * hz / 48000.0;
        }
        p.processBlock (buffer, midi);
    }
}

TEST (Caldrin, DescriptorBusesMidiAndTheOnePitchModule)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "CALDRIN");
    EXPECT_EQ (p.product.category, "Pitch Correction");
    EXPECT_EQ (p.product.modelCode, "VH-10");
    EXPECT_EQ (p.product.tag, "7000K");
    EXPECT_EQ (p.product.layout, 1);
    EXPECT_EQ (p.product.accent, 0xff2fe3a0u);
    EXPECT_EQ (p.product.editorWidth, 980);
    EXPECT_EQ (p.product.editorHeight, 680);
    EXPECT_EQ (p.product.scanSeconds, 12.0f);
    EXPECT_EQ (p.product.scanHint, "Play the vocal with the beat on the sidechain if you can. CALDRIN sets the key and the retune speed for the style.");
    EXPECT_EQ (p.product.tagline, "Every note lands where it should - and still sounds like you.");
    EXPECT_EQ (p.product.sourceHint, 1);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_TRUE (vh::kAcceptsMidi);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");

    ASSERT_EQ (p.chain.size(), 1u);
    auto& tune = tuneOf (p);
    EXPECT_EQ (tune.id, "tune");
    EXPECT_EQ (tune.displayName, "Pitch");
    EXPECT_EQ (tune.colourTemperature, "7000K");
    EXPECT_TRUE (tune.defaultOn);
    EXPECT_FALSE (tune.skipWhenOff);
    EXPECT_TRUE (tune.midiEnabled);
    EXPECT_EQ (tune.defaultRetuneMs, 35.0f);

    EXPECT_EQ (p.getParameters().size(), 30);
    EXPECT_EQ (p.parameters.getParameter ("tune_on")->getName (64), "Pitch On");
    // The parameter has to start at the module's defaultRetuneMs, checked just above; the two
    // could drift apart if the module were given another value without the parameter following.
    EXPECT_NEAR (value (p, "tune_retune"), 35.0f, 1e-4f);
    EXPECT_EQ (value (p, "tune_midi"), 1.0f);
    EXPECT_EQ (p.parameters.getParameter ("tune_midi")->getName (64), "MIDI Notes");
}

TEST (Caldrin, SixteenProgramsHoldingSixtyPairs)
{
    const auto presets = vh::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 16u);
    EXPECT_EQ (presets[0].name, "Default");
    // "Default" carries no pairs, so loading it gives the plain parameter defaults; the first row
    // of the load table checks four of them.
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[12].name, "R&B - Smooth Runs");
    EXPECT_EQ (presets[15].name, "Natural - Lighter Throat");

    vh::VHProcessor p;
    size_t pairs = 0;
    for (const auto& preset : presets)
    {
        pairs += preset.values.size();
        juce::StringArray ids;
        for (const auto& v : preset.values)
        {
            EXPECT_FALSE (ids.contains (v.paramId)) << preset.name << " lists " << v.paramId << " twice";
            ids.add (v.paramId);
            // Every value lies inside its range, so loading clamps nothing.
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (v.paramId));
            ASSERT_NE (param, nullptr) << v.paramId;
            const auto range = param->getNormalisableRange();
            EXPECT_GE (v.value, range.start) << preset.name << " " << v.paramId;
            EXPECT_LE (v.value, range.end) << preset.name << " " << v.paramId;
            // No program may name these ids. Loading one therefore leaves them at their defaults,
            // as the tune_key of 0 expected after program 10 shows.
            for (const char* never : { "tune_key", "tune_midi", "tune_note0", "tune_note11" })
                EXPECT_NE (v.paramId, never) << preset.name;
        }
    }
    // A total over the sixteen programs, so a pair dropped from or added to any one of them shows
    // here even if the load table below does not cover it.
    EXPECT_EQ (pairs, 60u);

    struct Load { int program; std::vector<std::pair<const char*, float>> expected; };
    const Load loads[] = {
        { 0, { { "tune_retune", 35 }, { "tune_midi", 1 }, { "tune_scale", 1 }, { "tune_humanize", 30 } } },
        { 2, { { "tune_retune", 0 }, { "tune_humanize", 0 }, { "tune_flex", 0 }, { "tune_vibrato", 0 } } },
        { 10, { { "tune_scale", 7 }, { "tune_retune", 30 }, { "tune_key", 0 } } },
        { 11, { { "tune_transpose", -12 }, { "tune_mix", 50 }, { "out_gain", 2.5f } } },
        // Every load starts from the defaults: nothing of "Octave Down Double" stays behind.
        { 1, { { "tune_transpose", 0 }, { "tune_mix", 100 }, { "out_gain", 0 }, { "tune_retune", 45 }, { "tune_flex", 15 } } },
        { 7, { { "tune_mode", 1 }, { "tune_vibrato", 80 } } },
        { 8, { { "tune_input", 2 }, { "tune_mode", 0 } } },
        { 14, { { "tune_formant", -2 }, { "tune_input", 1 } } },
    };
    // One processor serves all rows, so their order is part of the test: program 8 follows 7 and
    // has to bring tune_mode back from 1 to 0.
    for (const auto& load : loads)
    {
        p.loadFactoryPreset (load.program);
        for (const auto& [id, expected] : load.expected)
            EXPECT_NEAR (value (p, id), expected, 1e-4f) << presets[(size_t) load.program].name << " " << id;
    }
}

TEST (Caldrin, ScanSummaryNamesSourceKeyAndTempo)
{
    struct Case { int sourceClass; float sourceConfidence; int key; bool minor; float keyConfidence; double tempo; const char* summary; };
    // Keys count semitones from C, so 0 is C, 2 is D and 9 is A. A key of -1 is left out however
    // high its confidence, while 12 still prints, as "Unknown key". Tempo is rounded after the
    // check against 30, which is why 30.5 passes and then reads 30. A class at 0.5 confidence
    // gives way to the product's vocal hint, but a full mix stays even at 0.1.
    const Case cases[] = {
        { 1, 0.9f, 9, true, 0.8f, 96.0, "Vocal - A minor - 96 BPM" },
        { 1, 0.9f, 0, false, 0.25f, 0.0, "Vocal - C major" },            // the threshold is inclusive
        { 1, 0.9f, 0, false, 0.2499f, 0.0, "Vocal" },
        { 1, 0.9f, -1, false, 0.9f, 0.0, "Vocal" },                      // no key
        { 1, 0.9f, 12, false, 0.25f, 0.0, "Vocal - Unknown key" },
        { 1, 0.9f, -1, false, 0.0f, 30.0, "Vocal" },                      // exactly 30: no tempo
        { 1, 0.9f, -1, false, 0.0f, 30.5, "Vocal - 30 BPM" },             // halves to even
        { 1, 0.9f, -1, false, 0.0f, 120.5, "Vocal - 120 BPM" },
        { 1, 0.9f, -1, false, 0.0f, 121.5, "Vocal - 122 BPM" },
        { 0, 0.9f, -1, false, 0.0f, 0.0, "Audio" },
        { 8, 0.9f, -1, false, 0.0f, 0.0, "Audio" },
        { 7, 0.1f, -1, false, 0.0f, 0.0, "Full mix" },                    // never replaced by the vocal hint
        { 3, 0.5f, 2, false, 0.6f, 100.0, "Vocal - D major - 100 BPM" },  // an uncertain class takes the hint
    };
    for (const auto& c : cases)
    {
        vh::ScanAnalysis a;
        a.valid = true;
        a.secondsAnalysed = 12.0f;
        // The cast lets the table use plain integers, among them 8, which has to read "Audio" just
        // as 0 does.
        a.sourceClass = vh::SourceClass::Value (c.sourceClass);
        a.sourceConfidence = c.sourceConfidence;
        a.key = c.key;
        a.keyMinor = c.minor;
        a.keyConfidence = c.keyConfidence;
        a.tempo = c.tempo;
        const auto p = finishScan (a);
        EXPECT_EQ (scanSessionOf (*p).summary, c.summary) << c.sourceClass << " key " << c.key << " " << c.keyConfidence << " " << c.tempo;
    }

    // Given a source and a tempo worth naming, so the expected text shows that the valid flag
    // outranks both.
    vh::ScanAnalysis invalid;
    invalid.valid = false;
    invalid.sourceClass = vh::SourceClass::vocal;
    invalid.tempo = 96.0;
    EXPECT_EQ (scanSessionOf (*finishScan (invalid)).summary, "Not enough audio");
}

TEST (Caldrin, ModeChangeOnlyRepaintsAndTheLatencyLineWaitsForTheModule)
{
    auto p = std::make_unique<vh::VHProcessor>();
    p->prepareToPlay (48000.0, 512);
    auto& tune = tuneOf (*p);
    double phase = 0.0;
    playSine (*p, 220.0, 4, phase);
    // 936 samples at 48 kHz are the 19.5 ms the panel shows below; the 514 at the end are 10.7 ms.
    EXPECT_EQ (p->getLatencySamples(), 936);

    vh::ModuleUIContext context;
    context.processor = p.get();
    context.state = &p->parameters;
    context.accent = juce::Colour (p->product.accent);
    // Owns the panel; the pointer below merely borrows it. Being declared after the processor, it
    // is destroyed first, so the panel never outlives the parameters it was given.
    auto component = tune.createPanel (context);
    auto* panel = dynamic_cast<vh::PitchPanel*> (component.get());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->latencyText(), "latency 19.5 ms");
    ASSERT_NE (panel->midiCombo, nullptr);

    // Input type and mode changes leave the processor prepared as it was: its sample count runs on.
    const auto counted = tune.sampleCounter;
    // The count must be above zero, or the comparisons below could not tell an untouched module
    // from one that was prepared again and restarted at 0.
    ASSERT_GT (counted, 0);
    const std::pair<const char*, float> changes[] = { { "tune_input", 2.0f }, { "tune_input", 1.0f }, { "tune_mode", 1.0f } };
    for (const auto& [id, raw] : changes)
    {
        auto* param = p->parameters.getParameter (id);
        // setValueNotifyingHost expects the 0 to 1 form, so the raw value is converted first.
        param->setValueNotifyingHost (param->convertTo0to1 (raw));
        // Runs the watcher's pending callback at once. No message loop turns during the test, so
        // without this the checks would pass before the watcher had reacted at all.
        panel->modeWatcher->handleUpdateNowIfNeeded();
        EXPECT_EQ (tune.sampleCounter, counted) << id;
        EXPECT_FALSE (p->isSuspended()) << id;
    }
    // The parameter already asks for mode 1, but no block has run since, so the panel shows this
    // notice in place of a figure.
    EXPECT_EQ (panel->latencyText(), "restart playback to apply the new latency");

    // Twenty blocks, 10240 samples, give the module time to switch by itself; prepareToPlay is not
    // called again.
    playSine (*p, 220.0, 20, phase);
    EXPECT_EQ (tune.preparedMode.load(), 1);
    EXPECT_EQ (panel->latencyText(), "latency 10.7 ms");
    p->dispatchPendingUpdates();   // the processor reports its new latency from the message thread
    EXPECT_EQ (p->getLatencySamples(), 514);
}

// Hosts with a bypass parameter never call processBlockBypassed; one that does must still keep
// the held notes current, so that playing resumes on the right note.
TEST (Caldrin, BypassedBlocksKeepTheHeldNoteCurrent)
{
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    auto& tune = tuneOf (p);
    juce::AudioBuffer<float> buffer (p.getTotalNumInputChannels(), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 100);
    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (tune.heldNote.load(), 60);
    // Without this the note-on at sample 100 would still be in the buffer behind the note-off at
    // sample 3, and the block would end with note 60 held.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 3);
    p.processBlockBypassed (buffer, midi);
    // -1 stands for no held note, so it cannot be confused with MIDI note 0.
    EXPECT_EQ (tune.heldNote.load(), -1);
}

} // namespace
