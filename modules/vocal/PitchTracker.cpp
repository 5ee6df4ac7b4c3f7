/*
 * Turns detected pitch into a smoothed correction in semitones, one frame at a time. Each voiced
 * frame updates the confidence, the slow centre and the vibrato detection, then lets the chooser
 * pick a target, then eases the correction towards it. That order matters, because the chooser
 * reads this frame's centre and vibrato presence and may move the centre. An unvoiced frame zeroes
 * the voiced time, which makes the next voiced frame start a new note.
 */
#include "modules/vocal/PitchTracker.h"
#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// Share of the remaining gap closed in one step: dt equal to tau closes about 63 %. Tau must not
// be zero.
float smoothing (float dt, float tau) noexcept { return 1.0f - std::exp (-dt / tau); }
// vh::smoothstep in the order s s (3 - 2s) this tracker was tuned with: the last bit differs, and
// the correction that follows it carries the difference to the output.
float smoothstepSquareFirst (float s) noexcept { return s * s * (3.0f - 2.0f * s); }
} // namespace

PitchSnapshot PitchSnapshot::fromValues (float retuneMs, float humanizePct, float flexPct, float vibratoPct,
                                         float transposeSt, float formantSt, float mixPct) noexcept
{
    PitchSnapshot s;
    s.retuneMs = retuneMs;
    s.humanize = humanizePct / 100.0f;
    s.flex = flexPct / 100.0f;
    s.vibratoAmount = vibratoPct / 100.0f;
    // The clamp comes before the integer conversion, so huge values cannot overflow it.
    s.transpose = (int) std::lround (std::isfinite (transposeSt) ? std::clamp (transposeSt, -48.0f, 48.0f) : 0.0f);
    // Shifts below 0.05 semitones keep ratio and gain at 1. +12 gives ratio 2 and gain 1.47, -12
    // gives 0.5 with the same gain.
    if (std::isfinite (formantSt) && std::abs (formantSt) >= 0.05f)
    {
        s.formantRatio = std::pow (2.0f, formantSt / 12.0f);
        s.formantGain = std::pow (10.0f, 0.28f * std::abs (formantSt) / 20.0f);
    }
    s.mix = mixPct / 100.0f;
    return s;
}

void TargetChooser::choose (float p, float& centre, bool confident, float vibrato, const NoteMask& mask,
                            int midiNote, int midiMode) noexcept
{
    if (midiNote >= 0)
    {
        if (midiMode == 2)
            target = midiNote;
        else
        {
            // The octave of the MIDI note nearest the centre: note 69 with centre 50.3 gives
            // lround (-1.56) = -2, so 45.
            const int r = midiNote + 12 * (int) std::lround ((centre - (float) midiNote) / 12.0f);
            // Octaves swap midway, at 6 semitones. Holding on until 6.5 stops a centre near that
            // point from flipping the target back and forth.
            const bool keep = target >= 0 && pitchClassOf (target) == pitchClassOf (midiNote)
                              && std::abs (centre - (float) target) < 6.5f;
            if (! keep)
                target = r;
        }
        jumps = 0;
        return;
    }

    if (target < 0)
    {
        target = nearestAllowedNote (p, mask);
        return;
    }

    if (! confident)
    {
        jumps = 0;
        return;
    }

    const int n = nearestAllowedNote (centre, mask);
    // The 0.12 margin is hysteresis: leaving 60 for 61 takes a centre above 60.56, not 60.5.
    if (n != target && std::abs (centre - (float) target) > std::abs (centre - (float) n) + 0.12f)
        target = n;
    // Vibrato swings away from the target are expected, so they must not count as jumps.
    if (vibrato > 0.5f)
    {
        jumps = 0;
        return;
    }
    if (std::abs (p - (float) target) > 0.85f)
    {
        // The third frame in a row far from the target is a new note, not a scoop.
        if (jumps++ >= 2)
        {
            // Without moving the centre too, it would still lie near the old note and pull the
            // target back next frame.
            centre = p;
            target = nearestAllowedNote (p, mask);
            jumps = 0;
        }
    }
    else
        jumps = 0;
}

void PitchTracker::reset() noexcept
{
    *this = PitchTracker {};
}

void PitchTracker::unvoicedFrame() noexcept
{
    voicedTime = 0.0f;
    vibratoPresence = 0.0f;
    confidence = 0.0f;
}

float PitchTracker::voicedFrame (float p, float K, float dt, const PitchSnapshot& s, const NoteMask& mask,
                                 int midiNote, int midiMode) noexcept
{
    // The turning-point arrays need no clearing, since they are read only after four new turns.
    if (voicedTime <= 0.0f)
    {
        centre = p;
        correction = 0.0f;
        timeOnTarget = 0.0f;
        chooser = TargetChooser {};
        fast = extreme = p;
        turningPoints = 0;
        direction = 0;
        vibratoPresence = 0.0f;
        extremeTime = 0.0f;
        clock = 0.0f;
    }
    voicedTime += dt;

    // K up to 0.1 gives raw confidence 1, 0.24 and above gives 0, and 0.17 gives 0.5.
    const float sk = std::clamp ((K - 0.1f) / 0.14f, 0.0f, 1.0f);
    const float raw = 1.0f - smoothstepSquareFirst (sk);
    if (voicedTime <= 1.5f * dt)
        confidence = raw;
    else
        confidence += smoothing (dt, raw >= confidence ? 0.02f : 0.01f) * (raw - confidence);
    const bool confident = confidence > 0.5f || s.retuneMs < 5.0f;

    if (vibratoPresence <= 0.5f)
        centre += smoothing (dt, 0.03f) * (p - centre);

    clock += dt;
    fast += smoothing (dt, 0.008f) * (p - fast);

    auto recordTurn = [this] (int newDirection)
    {
        // Stores the peak and the moment it occurred, not the later moment the reversal was
        // confirmed.
        y[3] = y[2]; y[2] = y[1]; y[1] = y[0]; y[0] = extreme;
        t[4] = t[3]; t[3] = t[2]; t[2] = t[1]; t[1] = t[0]; t[0] = extremeTime;
        ++turningPoints;
        direction = newDirection;
        extreme = fast;
        extremeTime = clock;
    };
    if (direction >= 0)
    {
        if (fast >= extreme) { extreme = fast; extremeTime = clock; }
        else if (fast < extreme - 0.05f) recordTurn (-1);
    }
    else
    {
        if (fast <= extreme) { extreme = fast; extremeTime = clock; }
        else if (fast > extreme + 0.05f) recordTurn (1);
    }

    float b = 0.0f;
    if (turningPoints >= 4)
    {
        const float h1 = t[0] - t[1], h2 = t[1] - t[2], h3 = t[2] - t[3];
        const float e1 = std::abs (y[0] - y[1]), e2 = std::abs (y[1] - y[2]), e3 = std::abs (y[2] - y[3]);
        const float hMin = std::min ({ h1, h2, h3 }), hMax = std::max ({ h1, h2, h3 });
        const float eMin = std::min ({ e1, e2, e3 }), eMax = std::max ({ e1, e2, e3 });
        // Vibrato needs three similar half cycles of 45 to 160 ms, about 3 to 11 Hz. The last test
        // drops it when the next turn is overdue.
        if (hMin >= 0.045f && hMax <= 0.16f && hMax < 1.8f * hMin && eMin >= 0.12f && eMax <= 3.0f
            && eMax < 2.5f * eMin && clock - t[0] < std::max (1.6f * h1, 0.09f))
        {
            b = 1.0f;
            // Turns at 60.5, 59.5 and 60.5 average to 60, the middle of the swing.
            const float cv = 0.25f * y[0] + 0.5f * y[1] + 0.25f * y[2];
            if (vibratoPresence < 0.05f)
                centre = cv;
            else
                centre += smoothing (dt, 0.03f) * (cv - centre);
        }
    }
    vibratoPresence += smoothing (dt, 0.03f) * (b - vibratoPresence);

    const int previousTarget = chooser.target;
    chooser.choose (p, centre, confident, vibratoPresence, mask, midiNote, midiMode);
    const int T = chooser.target;
    timeOnTarget = T == previousTarget ? timeOnTarget + dt : 0.0f;

    const float bh = std::clamp ((std::abs ((float) T - centre) - 0.08f) / 0.37f, 0.0f, 1.0f);
    const float ht = std::min (timeOnTarget / 0.35f, 1.0f);
    // At 30 ms and humanize 0.5, tau grows from 10 to 25 ms over the first 0.35 s on a target.
    const float tau = (s.retuneMs / 3000.0f) * (1.0f + 3.0f * s.humanize * ht);
    // With full presence and amount this equals the centre, so the swing is left in the voice.
    const float ref = p - vibratoPresence * s.vibratoAmount * (p - centre);
    // Low confidence weakens the correction, but less so below 10 ms retune and not at all at 0.
    const float gate = 1.0f - (1.0f - confidence) * std::clamp (s.retuneMs / 10.0f, 0.0f, 1.0f);
    const float flexFactor = 1.0f - s.flex * smoothstepSquareFirst (bh);
    const float goal = gate * flexFactor * ((float) T - ref);
    if (tau > 0.0001f)
        correction += smoothing (dt, tau) * (goal - correction);
    else
        correction = goal;
    if (! std::isfinite (correction))
        correction = 0.0f;
    lastTau = tau;
    lastGate = gate;
    lastGoal = goal;
    return correction;
}

} // namespace vh
