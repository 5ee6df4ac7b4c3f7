#pragma once

#include "modules/vocal/Scales.h"

namespace vh
{

// The per-block values the tracking reads (percentages already divided by 100).
struct PitchSnapshot
{
    float retuneMs = 0.0f;
    float humanize = 0.0f, flex = 0.0f, vibratoAmount = 0.0f;
    int transpose = 0;           // whole semitones, half away from zero
    float formantRatio = 1.0f, formantGain = 1.0f;
    float mix = 1.0f;

    // From raw parameter values (retune ms, the three percentages, transpose and formant in
    // semitones, mix in percent).
    static PitchSnapshot fromValues (float retuneMs, float humanizePct, float flexPct, float vibratoPct,
                                     float transposeSt, float formantSt, float mixPct) noexcept;
};

// The target note of one voiced frame, with its hysteresis and jump counter. midiNote < 0: none;
// midiMode 1 "Any Octave", 2 "As Played". May move the centre onto p on a re-target.
struct TargetChooser
{
    int target = -1;   // T
    int jumps = 0;     // J

    void choose (float p, float& centre, bool confident, float vibrato, const NoteMask& mask,
                 int midiNote, int midiMode) noexcept;
};

// Tracking and correction, once per detection frame: a slow centre pitch that ignores vibrato,
// vibrato presence from turning points, a smoothed confidence, the target note and the smoothed
// correction in semitones. Plain record, audio thread only.
struct PitchTracker
{
    // dt: seconds per frame.
    void reset() noexcept;
    void unvoicedFrame() noexcept;
    // p: detected pitch (fractional note), K: median aperiodicity. Returns the correction.
    float voicedFrame (float p, float K, float dt, const PitchSnapshot& s, const NoteMask& mask,
                       int midiNote, int midiMode) noexcept;

    float centre = 0.0f, fast = 0.0f, extreme = 0.0f, extremeTime = 0.0f;
    int direction = 0;
    float clock = 0.0f;
    float y[4] {};   // turning-point values, newest first
    float t[5] {};   // turning-point times, newest first
    int turningPoints = 0;
    float vibratoPresence = 0.0f;
    float confidence = 0.0f;
    float voicedTime = 0.0f;
    float correction = 0.0f;
    float timeOnTarget = 0.0f;
    TargetChooser chooser;

    // Of the last voiced frame, for the panel and tests.
    float lastTau = 0.0f, lastGate = 1.0f, lastGoal = 0.0f;
};

} // namespace vh
