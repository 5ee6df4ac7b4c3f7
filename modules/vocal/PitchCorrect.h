#pragma once

#include "core/Module.h"
#include "core/SampleFifo.h"
#include "modules/vocal/PitchDetector.h"
#include "modules/vocal/PitchFrames.h"
#include "modules/vocal/PitchResynth.h"
#include "modules/vocal/PitchTracker.h"
#include "modules/vocal/Scales.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace vh
{

// Real-time pitch correction of a monophonic voice: a decimated detector finds the period every
// 16 detector samples, the tracking turns it into a target note (scale, key, note overrides or
// held MIDI notes) and a smoothed correction; pitch-synchronous overlap-add then moves the voice
// by that correction while keeping its formants (PitchResynth). Unvoiced sound comes out as the
// input delayed by the latency.
//
// The mode (Studio or Live) sets hop and latency. prepare sizes every buffer for Studio, the larger,
// so a change of mode is taken on the audio thread at a block start: the output fades out over
// 12 ms, the new sizes take over with the tracking reset, and the output fades back in.
//
// Threads: prepare allocates; reset, process and handleMidi allocate and lock nothing. Published
// pitches, heldNote, midiTargetActive, latencySamples, sampleRate and preparedMode are atomics;
// the three history FIFOs have one writer (audio thread) and one reader (the panel).
class PitchCorrect : public Module
{
public:
    PitchCorrect (float defaultRetuneMs, bool midiEnabled);
    ~PitchCorrect() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return latencySamples.load(); }
    int getMaxLatencySamples() const override { return maxLatencySamples.load(); }
    void handleMidi (const juce::MidiBuffer& midi, int startSample, int numSamples) override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    PitchSnapshot snapshot() const noexcept;
    const PitchSizes& sizes() const noexcept { return sz; }
    // The MIDI note for a frame analysed at sample time t, or -1.
    int midiNoteAt (int64_t t) const noexcept;

    float defaultRetuneMs = 40.0f;
    bool midiEnabled = false;

    FloatParam key, scale, notes[12], retune, humanize, flex, vibrato, transpose, input, mode, mix, formant, midi;

    // MIDI state (audio thread).
    struct NoteEvent { int64_t time = 0; int note = -1; };
    uint8_t heldNotes[16] {};
    int heldCount = 0;
    NoteEvent noteEvents[64] {};
    int64_t noteEventCount = 0;
    int currentMidiNote = -1;
    int64_t sampleCounter = 0;

    // Published for the panel.
    std::atomic<int> heldNote { -1 };
    std::atomic<bool> midiTargetActive { false };
    std::atomic<float> detectedPitch { -1.0f }, outputPitch { -1.0f }, targetPitch { -1.0f };
    std::atomic<int> latencySamples { 0 };
    std::atomic<int> maxLatencySamples { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> preparedMode { 0 };   // the mode in force
    SampleFifo detectedHistory, outputHistory, targetHistory;

    PitchTracker tracker;
    PitchFrame lastFrame;   // the newest detection frame (tests, bench)

    // One analysis frame per detection frame, read by the resynthesis.
    using AnalysisFrame = PitchAnalysisFrame;
    using PitchMark = vh::PitchMark;
    PitchFrameRing frames;
    PitchResynth resynth;

    // The analysis frame values at sample time t (between frames where both are voiced).
    PitchFrameValues frameAt (double t) const noexcept { return frames.at (t, sz.hop, sz.frameStep); }

private:
    void applyMode (int newMode) noexcept;
    void detectionFrame (const PitchSnapshot& s, const NoteMask& mask) noexcept;
    void detectionFrameTracking (const PitchSnapshot& s, const NoteMask& mask) noexcept;
    void appendFrame (const PitchSnapshot& s, bool wasVoiced) noexcept;
    void pushHistory (float d, float o, float t) noexcept;
    int readMode() const noexcept;
    int readInputType() const noexcept;

    double sr = 48000.0;
    PitchSizes sz;
    int inputType = 1;
    PitchDetector detector;
    int historyCounter = 0;

    // Mode switch fade.
    int fadeLength = 1;
    float fadeGain = 1.0f;
    int fadeDirection = 0;   // -1 fading out, +1 fading in
    int pendingMode = -1;
};

// The pitch classes the target may take: scale of key and scale, then the note overrides.
NoteMask activeNoteMask (const PitchCorrect& module) noexcept;

// Consumes packed MIDI (JUCE's MidiBuffer layout: int32 position, uint16 size, bytes) into the held
// notes and the target-event ring. Allocates nothing.
void updateHeldNotes (PitchCorrect& module, const uint8_t* data, int numBytes, int startSample,
                      int numSamples, int64_t blockTime) noexcept;

} // namespace vh
