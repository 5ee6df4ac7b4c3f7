#pragma once

// Small synthetic music for the tempo and key tests: drums, tones, chords and melodies whose
// tempo and key are known by construction. Everything is deterministic.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vh::fixtures
{

constexpr double twoPi = 6.283185307179586476925286766559;

inline double midiToHz (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// Deterministic white noise in -1 .. 1.
struct Noise
{
    std::uint32_t state = 0x12345678u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

inline std::vector<float> silence (double seconds, double sr)
{
    return std::vector<float> ((std::size_t) std::lround (seconds * sr), 0.0f);
}

// Kick: a sine falling from 120 to 50 Hz with a fast decay.
inline void addKick (std::vector<float>& x, double t, double sr, float gain = 0.8f)
{
    const auto start = (std::size_t) std::lround (t * sr);
    const auto length = (std::size_t) (0.25 * sr);
    double phase = 0.0;
    for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        const double s = (double) i / sr;
        const double f = 50.0 + 70.0 * std::exp (-s / 0.03);
        phase += twoPi * f / sr;
        x[start + i] += gain * (float) (std::sin (phase) * std::exp (-s / 0.09));
    }
}

// Snare: a noise burst over a short 190 Hz body.
inline void addSnare (std::vector<float>& x, double t, double sr, Noise& noise, float gain = 0.5f)
{
    const auto start = (std::size_t) std::lround (t * sr);
    const auto length = (std::size_t) (0.18 * sr);
    for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        const double s = (double) i / sr;
        const double body = 0.5 * std::sin (twoPi * 190.0 * s) * std::exp (-s / 0.04);
        x[start + i] += gain * (float) ((noise.next() * std::exp (-s / 0.05)) + body);
    }
}

// Hat: differentiated noise (mostly high frequencies), very short.
inline void addHat (std::vector<float>& x, double t, double sr, Noise& noise, float gain = 0.25f)
{
    const auto start = (std::size_t) std::lround (t * sr);
    const auto length = (std::size_t) (0.04 * sr);
    float previous = 0.0f;
    for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        const float n = noise.next();
        const double s = (double) i / sr;
        x[start + i] += gain * (float) ((n - previous) * std::exp (-s / 0.012));
        previous = n;
    }
}

// A rock/pop beat: kick on 1 and 3 (and the "and" of 3), snare on 2 and 4, hats on eighths.
inline std::vector<float> drumLoop (double bpm, double seconds, double sr, double startOffset = 0.0)
{
    auto x = silence (seconds, sr);
    Noise noise;
    const double beat = 60.0 / bpm;
    for (int b = 0; startOffset + b * beat < seconds; ++b)
    {
        const double t = startOffset + b * beat;
        switch (b % 4)
        {
            case 0: addKick (x, t, sr); break;
            case 1: addSnare (x, t, sr, noise); break;
            case 2: addKick (x, t, sr); addKick (x, t + 0.5 * beat, sr, 0.5f); break;
            case 3: addSnare (x, t, sr, noise); break;
            default: break;
        }
        addHat (x, t, sr, noise);
        addHat (x, t + 0.5 * beat, sr, noise, 0.15f);
    }
    return x;
}

// A harmonic tone (six partials, 1/h amplitudes) with 10 ms attack and release. Each partial is
// a rotating phasor, which keeps long fixtures cheap to build.
inline void addTone (std::vector<float>& x, double t, double duration, double midi, double sr, float gain,
                     int partials = 6, double centsOffset = 0.0)
{
    const auto start = (std::size_t) std::lround (t * sr);
    const auto length = (std::size_t) (duration * sr);
    const double f0 = midiToHz (midi + centsOffset / 100.0);
    const double ramp = 0.01 * sr;
    std::vector<double> re, im, stepRe, stepIm;
    for (int h = 1; h <= partials; ++h)
        if (f0 * h < 0.45 * sr)
        {
            re.push_back (0.0);
            im.push_back (1.0 / h);
            stepRe.push_back (std::cos (twoPi * f0 * h / sr));
            stepIm.push_back (std::sin (twoPi * f0 * h / sr));
        }
    for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        double v = 0.0;
        for (std::size_t p = 0; p < re.size(); ++p)
        {
            v += re[p];
            const double r = re[p] * stepRe[p] - im[p] * stepIm[p];
            im[p] = re[p] * stepIm[p] + im[p] * stepRe[p];
            re[p] = r;
        }
        const double env = std::min (1.0, std::min ((double) i / ramp, (double) (length - i) / ramp));
        x[start + i] += gain * (float) (v * env);
    }
}

// A line of notes (MIDI numbers), each `noteSeconds` long, repeated to fill `seconds`.
inline std::vector<float> melody (const std::vector<int>& notes, double noteSeconds, double seconds, double sr,
                                  double centsOffset = 0.0)
{
    auto x = silence (seconds, sr);
    for (int i = 0; (i + 1) * noteSeconds <= seconds; ++i)
        addTone (x, i * noteSeconds, noteSeconds, notes[(std::size_t) i % notes.size()], sr, 0.3f, 6, centsOffset);
    return x;
}

// One chord per bar of four beats: sustained chord tones and the root two octaves down on every
// beat, over a drum loop.
struct Chord
{
    int bass;                  // MIDI note of the bass
    std::vector<int> tones;    // MIDI notes of the chord
};

inline std::vector<float> chordTrack (const std::vector<Chord>& chords, double bpm, double seconds, double sr,
                                      bool withDrums = true)
{
    auto x = withDrums ? drumLoop (bpm, seconds, sr) : silence (seconds, sr);
    const double beat = 60.0 / bpm;
    const double bar = 4.0 * beat;
    for (int b = 0; (b + 1) * bar <= seconds + 1e-9; ++b)
    {
        const auto& chord = chords[(std::size_t) b % chords.size()];
        for (int tone : chord.tones)
            addTone (x, b * bar, bar, tone, sr, 0.12f, 5);
        for (int q = 0; q < 4; ++q)
            addTone (x, b * bar + q * beat, 0.9 * beat, chord.bass, sr, 0.35f, 3);
    }
    return x;
}

// A struck, piano-like tone: 5 ms attack, then an exponential decay (time constant `decay`
// seconds) with the upper partials dying faster, released over the last 20 ms.
inline void addStruckTone (std::vector<float>& x, double t, double duration, double midi, double sr, float gain,
                           int partials = 8, double decay = 0.7)
{
    const auto start = (std::size_t) std::lround (t * sr);
    const auto length = (std::size_t) (duration * sr);
    const double f0 = midiToHz (midi);
    for (int h = 1; h <= partials && f0 * h < 0.45 * sr; ++h)
    {
        const double stepRe = std::cos (twoPi * f0 * h / sr), stepIm = std::sin (twoPi * f0 * h / sr);
        const double fade = std::exp (-1.0 / (sr * decay / h));
        double re = 0.0, im = 1.0 / h, env = 1.0;
        for (std::size_t i = 0; i < length && start + i < x.size(); ++i)
        {
            const double attack = std::min (1.0, (double) i / (0.005 * sr));
            const double release = std::min (1.0, (double) (length - i) / (0.02 * sr));
            x[start + i] += gain * (float) (re * env * attack * release);
            const double r = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = r;
            env *= fade;
        }
    }
}

// A take for the key tests: a bass line, one note every `bassSeconds`, under chords held for
// `chordSeconds` each, both looped to fill the take. Bass notes with one partial are pure sines.
struct KeyTake
{
    std::vector<int> bass;                  // MIDI notes; empty: no bass
    int bassPartials = 3;
    float bassGain = 0.35f;
    double bassSeconds = 0.5;
    std::vector<std::vector<int>> chords;   // MIDI notes per chord; empty: no chords
    float chordGain = 0.08f;
    double chordSeconds = 2.0;
    bool struck = false;                    // chords as piano-like struck tones, else held pads
};

inline std::vector<float> keyTake (const KeyTake& k, double seconds, double sr)
{
    auto x = silence (seconds, sr);
    for (int i = 0; ! k.bass.empty() && (i + 1) * k.bassSeconds <= seconds + 1e-9; ++i)
        addTone (x, i * k.bassSeconds, k.bassSeconds, k.bass[(std::size_t) i % k.bass.size()], sr, k.bassGain,
                 k.bassPartials);
    for (int i = 0; ! k.chords.empty() && (i + 1) * k.chordSeconds <= seconds + 1e-9; ++i)
        for (int note : k.chords[(std::size_t) i % k.chords.size()])
        {
            if (k.struck)
                addStruckTone (x, i * k.chordSeconds, k.chordSeconds, note, sr, k.chordGain);
            else
                addTone (x, i * k.chordSeconds, k.chordSeconds, note, sr, k.chordGain, 5);
        }
    return x;
}

// G minor: a bass line G2 G2 D3 Eb3 and the chords i iv V i, voiced around middle C.
inline const std::vector<int> gMinorBassLine { 43, 43, 50, 51 };
inline const std::vector<std::vector<int>> gMinorTriads { { 55, 58, 62 }, { 60, 63, 67 }, { 62, 66, 69 }, { 55, 58, 62 } };

// A full mix in G minor: that bass line under a chord a second, over the drum loop at 120 BPM and
// a steady noise bed, at half level (peaks below full scale). The drums and noise keep the pitch
// tracker from calling the mix voiced, so the key is read from the spectrum, as for a real band.
inline std::vector<float> gMinorFullMix (double seconds, double sr)
{
    auto x = keyTake ({ gMinorBassLine, 4, 0.35f, 0.5, gMinorTriads, 0.16f, 1.0 }, seconds, sr);
    const auto drums = drumLoop (120.0, seconds, sr);
    Noise noise;
    for (std::size_t i = 0; i < x.size() && i < drums.size(); ++i)
        x[i] = 0.5f * (x[i] + drums[i] + 0.15f * noise.next());
    return x;
}

} // namespace vh::fixtures
