/*
 * Runs the audio-thread side of the pitch corrector: each sample goes into the resynthesis and the
 * detector, and when a detection frame falls due, the tracker's correction is stored in the frame
 * ring before that sample's output is made. All positions in time are values of sampleCounter,
 * which reset puts back to zero together with the detector, frames and note events. Parameters,
 * MIDI and the input type are taken once at the start of a block and hold for all its samples. A
 * change of mode goes through reset, hidden by the output fade.
 */
#include "modules/vocal/PitchCorrect.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// In semitone order from C, so that the index is also the n of the note override parameters.
const char* const keyNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr int historySlots = 2048;
constexpr int studioMode = 0;

} // namespace

PitchCorrect::PitchCorrect (float retuneMs, bool withMidi)
    : Module ("tune", "Tune"), defaultRetuneMs (retuneMs), midiEnabled (withMidi)
{
    colourTemperature = "7000K";
    keyParameters = { paramId (id, "key"), paramId (id, "scale"), paramId (id, "on") };
    // Made once here: the panel, their only reader, may be reading while the host prepares.
    detectedHistory.resize (historySlots);
    outputHistory.resize (historySlots);
    targetHistory.resize (historySlots);
}

PitchCorrect::~PitchCorrect() = default;

void PitchCorrect::addParameters (ParamDeclarer& d)
{
    juce::StringArray keys;
    for (auto* k : keyNames)
        keys.add (k);
    juce::StringArray scales;
    scaleNames (scales);

    d.choice (key, "key", "Key", keys, 0);
    d.choice (scale, "scale", "Scale", scales, 1);
    for (int n = 0; n < 12; ++n)
        d.choice (notes[n], "note" + juce::String (n), "Note " + juce::String (keyNames[n]), { "Scale", "On", "Off" }, 0);
    d.flt (retune, "retune", "Retune Speed", 0.0f, 400.0f, defaultRetuneMs, "ms", 60.0f, 0);
    d.flt (humanize, "humanize", "Humanize", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.flt (flex, "flex", "Flex", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (vibrato, "vibrato", "Natural Vibrato", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.flt (transpose, "transpose", "Transpose", -12.0f, 12.0f, 0.0f, "st", noSkew, 0, 1.0f);
    // The order of the choices is the index into the detector's table of pitch ranges.
    d.choice (input, "input", "Input Type", { "Soprano", "Alto / Tenor", "Low Male" }, 1);
    d.choice (mode, "mode", "Mode", { "Studio", "Live" }, 0);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.flt (formant, "formant", "Formant", -5.0f, 5.0f, 0.0f, "st", noSkew, 1);
    // The midi parameter is declared only here, so its readers must check midiEnabled first.
    if (midiEnabled)
        d.choice (midi, "midi", "MIDI Notes", { "Off", "Any Octave", "As Played" }, 1);
}

int PitchCorrect::readMode() const noexcept
{
    // Studio is the answer while the parameter has no value attached. The stored float is rounded,
    // so 0.9999 still counts as Live.
    return mode.value != nullptr ? std::clamp ((int) std::lround (mode.get()), 0, 1) : 0;
}

int PitchCorrect::readInputType() const noexcept
{
    return std::clamp ((int) std::lround (input.get()), 0, 2);
}

PitchSnapshot PitchCorrect::snapshot() const noexcept
{
    return PitchSnapshot::fromValues (retune.get(), humanize.get(), flex.get(), vibrato.get(),
                                      transpose.get(), formant.get(), mix.get());
}

void PitchCorrect::prepare (double newRate, int, int)
{
    // The sizes and filter coefficients divide by the rate, so a zero, negative or non-finite one
    // is replaced.
    sr = newRate > 0.0 && std::isfinite (newRate) ? newRate : 48000.0;
    sampleRate.store (sr);
    inputType = readInputType();
    // Studio is the larger mode: Live fits inside, so a change of mode needs no allocation.
    const auto studio = PitchSizes::compute (sr, studioMode, inputType);
    maxLatencySamples.store (studio.latencySamples);

    sz = studio;
    detector.prepare (sr, studio);
    frames.prepare();
    resynth.prepare (sr, studio, sz, frames, detector);
    fadeLength = std::max (1, (int) std::lround (0.012 * sr));
    // Provisional: the reset that follows switches to the mode the parameter asks for, inside
    // buffers already sized for Studio. It has to come last, because it resets the detector,
    // frames and resynthesis prepared above.
    preparedMode.store (studioMode);
    reset();
}

// Recomputes the sizes from the current inputType, so that must be up to date before the call. At
// 48 kHz the published latency becomes 936 samples for Studio and 514 for Live.
void PitchCorrect::applyMode (int newMode) noexcept
{
    sz = PitchSizes::compute (sr, newMode, inputType);
    detector.setRange (sz);
    latencySamples.store (sz.latencySamples);
    preparedMode.store (newMode);
}

void PitchCorrect::reset()
{
    // The rings are read only where written since this point, so they need no clearing here.
    inputType = readInputType();
    applyMode (readMode());
    // Time starts again at zero, so everything stamped with the old time has to go with it: the
    // frames, the detector's count and the note events.
    sampleCounter = 0;
    detector.reset();
    tracker.reset();
    lastFrame = PitchFrame {};
    frames.reset();
    resynth.reset (mix.get() / 100.0f);
    fadeGain = 1.0f;
    fadeDirection = 0;

    detectedPitch.store (-1.0f);
    outputPitch.store (-1.0f);
    targetPitch.store (-1.0f);
    midiTargetActive.store (false);
    currentMidiNote = -1;
    noteEventCount = 0;
    if (heldCount > 0)
    {
        // The held note stays the target across the reset.
        noteEvents[0] = { -(int64_t (1) << 62), heldNotes[heldCount - 1] };
        noteEventCount = 1;
    }
}

// Keeps one call in eight. At 48 kHz frames are 64 samples apart, which gives a point about every
// 10.7 ms. The three histories are pushed together, so their points stay aligned.
void PitchCorrect::pushHistory (float d, float o, float t) noexcept
{
    if (historyCounter >= 7)
    {
        historyCounter = 0;
        detectedHistory.push (&d, 1);
        outputHistory.push (&o, 1);
        targetHistory.push (&t, 1);
    }
    else
        ++historyCounter;
}

void PitchCorrect::appendFrame (const PitchSnapshot& s, bool wasVoiced) noexcept
{
    // Semitones to a frequency ratio: a correction of +2 with a transpose of +10 gives 2, and the
    // ring then stores half the period as the output period.
    const float ratio = std::pow (2.0f, (tracker.correction + (float) s.transpose) / 12.0f);
    const float period = lastFrame.period;
    // The frame describes sound from lastFrame.delay samples ago, so it is stored at that time.
    // The returned position may be later than the one asked for, and the onset code below needs
    // the real one.
    const int64_t position = frames.append (sampleCounter - (int64_t) lastFrame.delay, period, ratio, lastFrame.voiced);
    if (! lastFrame.voiced || wasVoiced)
        return;

    // A voicing onset: the voice began a little before the majority confirmed it, so the grains
    // just ahead of this frame already take the voiced values.
    const auto reach = (int64_t) std::min (1.5 * (double) period, 0.008 * sr);
    // Frames before the current synthesis time are left as they are.
    const auto lower = std::max ((int64_t) std::ceil (resynth.synthesisTime), position - reach);
    frames.spreadOnsetBack (lower);
    // The search position is only ever moved back here, so a position already earlier than the
    // onset stays.
    if (! resynth.tracking)
        resynth.searchPosition = std::min (resynth.searchPosition, (double) lower);
}

// Order matters: the old voicing is saved before lastFrame is overwritten, and the tracking runs
// before appendFrame, which reads the correction it leaves in the tracker.
void PitchCorrect::detectionFrame (const PitchSnapshot& s, const NoteMask& mask) noexcept
{
    const bool wasVoiced = lastFrame.voiced;
    lastFrame = detector.runFrame (sampleCounter);
    detectionFrameTracking (s, mask);
    appendFrame (s, wasVoiced);
}

void PitchCorrect::detectionFrameTracking (const PitchSnapshot& s, const NoteMask& mask) noexcept
{
    const int64_t analysisTime = sampleCounter - (int64_t) lastFrame.delay;
    // Looked up at the analysed time, not the current one, so that a note is paired with the voice
    // that sounded with it.
    currentMidiNote = midiNoteAt (analysisTime);
    const bool midiSet = currentMidiNote >= 0;

    if (! lastFrame.voiced)
    {
        tracker.unvoicedFrame();
        detectedPitch.store (-1.0f);
        outputPitch.store (-1.0f);
        midiTargetActive.store (midiSet);
        // Zeros keep the histories advancing at the same pace through unvoiced stretches. The
        // published targetPitch keeps its last value.
        pushHistory (0.0f, 0.0f, 0.0f);
        return;
    }

    const float dt = (float) (sz.frameStep / sr);
    // Period to MIDI note number: at 48 kHz a period of 218.18 samples is 220 Hz, which gives 57.
    const float p = 12.0f * std::log2 ((float) (sr / lastFrame.period / 440.0)) + 69.0f;
    const int midiMode = midiEnabled ? std::clamp ((int) std::lround (midi.get()), 0, 2) : 0;
    const float correction = tracker.voicedFrame (p, lastFrame.aperiodicity, dt, s, mask, currentMidiNote, midiMode);
    const float out = correction + p + (float) s.transpose;
    const float target = (float) (tracker.chooser.target + s.transpose);
    detectedPitch.store (p);
    outputPitch.store (out);
    targetPitch.store (target);
    midiTargetActive.store (midiSet);
    // Adding 1000 marks the points where a MIDI note was found: a target of 60 is stored as 1060,
    // far outside the range of real notes.
    pushHistory (p, out, midiSet ? target + 1000.0f : target);
}

void PitchCorrect::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = std::min (2, block.getNumChannels());
    if (numSamples <= 0 || numChannels <= 0 || frames.capacity() == 0)
        return;

    // A new mode: fade out, switch at the next block start once silent, fade back in.
    const int wanted = readMode();
    // Fully silent at a block start. If the mode was set back in the meantime, nothing is reset
    // and the output just fades in again.
    if (fadeDirection < 0 && fadeGain <= 0.0f)
    {
        if (wanted != preparedMode.load())
        {
            reset();
            // reset has put the gain back to 1, which would bring the output in with a jump.
            fadeGain = 0.0f;
        }
        fadeDirection = 1;
    }
    else if (wanted != preparedMode.load())
        fadeDirection = -1;
    else if (fadeDirection < 0)
        fadeDirection = 1;

    const int type = readInputType();
    // Only lags, band and grain delay depend on the input type. Latency stays the same, so this
    // needs neither a reset nor a fade.
    if (type != inputType)
    {
        inputType = type;
        sz.setInputType (sr, type);
        detector.setRange (sz);
    }

    const auto s = snapshot();
    resynth.setMix (s.mix);
    const auto mask = activeNoteMask (*this);
    if (context.midi != nullptr)
        updateHeldNotes (*this, context.midi->data.begin(), context.midi->data.size(), context.sampleOffset,
                         numSamples, sampleCounter);

    float* out0 = block.getWritePointer (0);
    float* out1 = numChannels > 1 ? block.getWritePointer (1) : nullptr;
    const float fadeStep = 1.0f / (float) fadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        // The block is processed in place, so both inputs are read before processSample writes
        // this sample's output. A mono block uses its one channel for both sides.
        float l = out0[i];
        float r = out1 != nullptr ? out1[i] : l;
        if (! std::isfinite (l)) l = 0.0f;
        if (! std::isfinite (r)) r = 0.0f;
        const int64_t n = sampleCounter;
        resynth.writeInput (n, l, r);
        // A frame that falls due is stored before processSample runs, so this same sample can
        // already use it.
        if (detector.pushSample (0.5f * (l + r), n))
            detectionFrame (s, mask);
        resynth.processSample (n, s.formantRatio, s.formantGain, out0 + i, out1 != nullptr ? out1 + i : nullptr);

        if (fadeDirection != 0)
        {
            fadeGain += (float) fadeDirection * fadeStep;
            if (fadeGain >= 1.0f)
            {
                fadeGain = 1.0f;
                fadeDirection = 0;
            }
            else if (fadeGain < 0.0f)
                fadeGain = 0.0f;
        }
        if (fadeGain < 1.0f)
        {
            out0[i] *= fadeGain;
            if (out1 != nullptr)
                out1[i] *= fadeGain;
        }
        ++sampleCounter;
    }
}

} // namespace vh
