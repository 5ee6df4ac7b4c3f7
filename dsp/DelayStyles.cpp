/*
 * Turns one row of a table of seventeen tone styles into coefficients and runs stereo audio
 * through them a sample at a time. update() blends the row with an amount and stores the results,
 * which process(), processPair() and the motion methods then read. A sample passes through the
 * compressor, filters and makeup gain, then the tail (diffusion, saturation, noise, expander,
 * squash, sample hold) and last the fading. The scalar and paired routes share the same
 * per-channel state. Call prepare() first, then clear(), which drops the record of the built style
 * so that the next update() rebuilds for the new rate.
 */
#include "dsp/DelayStyles.h"
#include "dsp/DelayMath.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

using namespace delaymath;

// name, hp, hpQ, lp, lpQ, bellF, bellDb, bellQ, shelfF, shelfDb, sat, drv,
// wowC, wowHz, flC, flHz, wowN, hiss, crk, bbd, sq, bits, srHz, dif, am, amHz
const DelayStyle kDelayStyles[numDelayStyles] = {
    { "Clean",          0, 0.7f, 0, 0.7f,         0, 0, 1,         0, 0,        0, 1,    0, 0, 0, 0, 0,           0, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Studio Tape",    35, 0.6f, 15000, 0.6f,    105, 1.5f, 0.9f, 7000, -0.8f, 1, 1.8f, 2.5f, 0.6f, 1.5f, 9.5f, 0.3f, -84, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Cassette",       60, 0.6f, 8500, 0.6f,     120, 1, 0.8f,    4500, -2.5f, 1, 2.4f, 12, 0.9f, 6, 12, 0.5f,      -64, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Roller Echo",    140, 0.7f, 6000, 0.7f,    1500, 2.5f, 0.7f, 0, 0,       1, 3,    5, 0.5f, 4, 7, 0.4f,        -72, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Oil Can",        160, 0.7f, 4200, 0.6f,    800, 2, 0.8f,    0, 0,        4, 1.6f, 22, 5.5f, 0, 0, 0.6f,       -76, 0,   0, 0, 0, 0,     0.55f, 0, 0 },
    { "Bucket Brigade", 50, 0.6f, 3000, 0.8f,     0, 0, 1,         0, 0,        4, 2,    5, 0.5f, 0, 0, 0.2f,        -62, 0,   1, 0, 0, 0,     0,    0, 0 },
    { "BBD Chorus",     70, 0.6f, 5200, 0.7f,     0, 0, 1,         0, 0,        4, 1.6f, 14, 1.8f, 0, 0, 0.1f,       -66, 0,   0.8f, 0, 0, 0,  0,    0, 0 },
    { "Telephone",      480, 0.9f, 3200, 1.1f,    1800, 4, 1.2f,   0, 0,        3, 8,    0, 0, 0, 0, 0,           0, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "AM Radio",       260, 0.7f, 4600, 0.8f,    2400, 2, 0.9f,   0, 0,        4, 3,    0, 0, 0, 0, 0,           -58, -40, 0, 0, 0, 0,   0,    0.18f, 0.35f },
    { "Sampler 12-bit", 0, 0.7f, 11500, 0.7f,     0, 0, 1,         0, 0,        0, 1,    0, 0, 0, 0, 0,           0, 0,   0, 0, 12, 26040, 0,   0, 0 },
    { "Crushed 8-bit",  0, 0.7f, 0, 0.7f,         0, 0, 1,         0, 0,        0, 1,    0, 0, 0, 0, 0,           0, 0,   0, 0, 8, 11025,  0,   0, 0 },
    { "Tube Echo",      40, 0.6f, 11000, 0.6f,    300, 1, 0.8f,    0, 0,        2, 2.6f, 1.5f, 0.7f, 0, 0, 0.3f,     -88, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Fuzz Echo",      220, 0.7f, 5500, 0.7f,    1200, 2, 0.8f,   0, 0,        3, 7,    0, 0, 0, 0, 0,           0, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Dark Dub",       180, 1.1f, 1900, 1.4f,    0, 0, 1,         2000, -3,    1, 2.2f, 3, 0.4f, 2, 6, 0.4f,        -80, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Thin Air",       950, 0.8f, 0, 0.7f,       0, 0, 1,         6500, 1,     0, 1,    0, 0, 0, 0, 0,           0, 0,   0, 0, 0, 0,     0,    0, 0 },
    { "Haze",           90, 0.6f, 7000, 0.6f,     0, 0, 1,         4000, -1.5f, 0, 1,    6, 0.3f, 0, 0, 0.7f,        0, 0,   0, 0, 0, 0,     0.7f, 0, 0 },
    { "Squash",         60, 0.6f, 12000, 0.6f,    0, 0, 1,         0, 0,        1, 1.5f, 0, 0, 0, 0, 0,           0, 0,   0, 1, 0, 0,     0,    0, 0 },
};

namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    // Each channel has its own seed so that left and right do not move together. Hiss seeds must
    // be nonzero, because xorshift32 maps 0 to 0 and the generator would stick there.
    constexpr uint32_t noiseSeeds[2] = { 22295u, 22324u };
    constexpr uint32_t hissSeeds[2] = { 41244u, 41275u };

    // The style's saturation curve f and its antiderivative F, by type.
    double curve (int type, double u) noexcept
    {
        if (type == 3)
            return std::clamp (u, -1.0, 1.0);
        // The negative half bends later and settles at -1 / 0.45 = -2.22 instead of -1. Both
        // halves have slope 1 at zero, so the join is smooth.
        if (type == 4 && u < 0.0)
            return std::tanh (0.45 * u) / 0.45;
        return std::tanh (u);
    }

    // Must stay the exact integral of curve() for each type, with F(0) = 0, because tail() divides
    // differences of F and clear() resets the stored F to 0. A new curve needs a matching branch
    // here.
    double antiderivative (int type, double u) noexcept
    {
        // The two pieces meet at |u| = 1, where both give 0.5.
        if (type == 3)
            return std::abs (u) <= 1.0 ? 0.5 * u * u : std::abs (u) - 0.5;
        // 0.2025 is 0.45 squared: one factor cancels the inner derivative, the other is the
        // divisor in curve().
        if (type == 4 && u < 0.0)
            return logCosh (0.45 * u) / 0.2025;
        return logCosh (u);
    }

    // The coefficients are the share of the old distance kept per sample, so a larger one is
    // slower: 0 would jump to the target, 1 would never move.
    float envelopeStep (float env, float target, float attack, float release) noexcept
    {
        const float c = target > env ? attack : release;
        return (env - target) * c + target;
    }
}

void DelayStyleStage::prepare (double rate)
{
    sampleRate = rate;
    // At 48 kHz this asks for 596 samples, while the longest diffuser is 206, which leaves room
    // for a length factor e above 1.
    for (auto& channel : diffuser)
        for (auto& line : channel)
            line.prepare (std::max ((int) (rate * 0.012) + 20, 8));
    for (auto* f : { &lowCut, &highCut, &bell, &shelf })
        f->sampleRate = rate;
    for (auto& n : noise)
        n.sampleRate = rate;
    // One-pole low-pass for the hiss at 7 kHz, held below half the rate for low sample rates. At
    // 48 kHz the coefficient is about 0.40.
    hissCoef = (float) std::exp (-twoPi * std::min (0.49 * rate, 7000.0) / rate);
    envAttack = (float) onePoleRetention (0.002, rate);
    envRelease = (float) onePoleRetention (0.045, rate);
    squashAttack = (float) onePoleRetention (0.001, rate);
    squashRelease = (float) onePoleRetention (0.18, rate);
    // A chance per sample that averages six crackles a second per channel at any rate.
    crackleChance = (float) (6.0 / rate);
    reseed();
}

void DelayStyleStage::reseed() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        noise[c].seed (noiseSeeds[c]);
        hissState[c] = hissSeeds[c];
    }
}

// Leaves the random generators running; only reseed() restarts their sequences.
void DelayStyleStage::clear() noexcept
{
    for (auto* f : { &lowCut, &highCut, &bell, &shelf })
        f->clear();
    for (auto& channel : diffuser)
        for (auto& line : channel)
            line.forget();
    for (int c = 0; c < 2; ++c)
    {
        satPrevU[c] = satPrevF[c] = 0.0;
        dcIn[c] = dcOut[c] = 0.0f;
        hissLowPass[c] = 0.0f;
        // 0.0625 is 0.25 squared, the level at which compressor and expander both have a gain of
        // 1, so neither starts with a jump.
        compEnv[c] = expEnv[c] = 0.0625f;
        squashEnv[c] = 0.0f;
        // A full phase makes the very first sample get captured instead of repeating the cleared
        // hold value.
        holdPhase[c] = 1.0f;
        held[c] = 0.0f;
    }
    wowPhase = flutterPhase = amPhase = 0.0f;
    builtStyle = -1;
}

void DelayStyleStage::update (int style, float amount) noexcept
{
    const float a = std::clamp (amount, 0.0f, 1.0f);
    // The comparison is with the amount last built, not last passed, so a slow drift still
    // triggers a rebuild once it adds up to 1e-5.
    if (style == builtStyle && std::abs (a - builtAmount) < 1e-5f)
        return;
    builtStyle = style;
    builtAmount = a;

    const auto& s = kDelayStyles[std::clamp (style, 0, numDelayStyles - 1)];
    const double sr = sampleRate;

    // 1. Filters, moved from neutral corners towards the table's by the amount.
    lowCutOn = s.hpHz > 0.0f;
    // The corner moves geometrically from 10 Hz: a 480 Hz table value at amount 0.5 gives 10 *
    // sqrt(48), about 69 Hz.
    if (lowCutOn)
        lowCut.designHighPass (std::max (10.0 * std::pow (s.hpHz / 10.0, (double) a), 5.0), std::max (s.hpQ, 0.025f));
    highCutOn = s.lpHz > 0.0f;
    if (highCutOn)
        highCut.designLowPass (std::clamp (22000.0 * std::pow (s.lpHz / 22000.0, (double) a), 5.0, 0.45 * sr),
                               std::max (s.lpQ, 0.025f));
    bellOn = s.bellDb != 0.0f;
    if (bellOn)
        bell.designBell (std::max (s.bellHz, 5.0f), std::max (s.bellQ, 0.025f), s.bellDb * a);
    shelfOn = s.shelfDb != 0.0f;
    if (shelfOn)
        shelf.designHighShelf (std::max (s.shelfHz, 5.0f), 0.7, s.shelfDb * a);

    // 2. Makeup: the summed response's peak brought back to 0 dB.
    float peakDb = -100.0f;
    // Samples the response at 64 log-spaced points from 20 Hz to 20 kHz. The sections run in
    // series, so their decibels add.
    for (int j = 0; j < 64; ++j)
    {
        const float hz = 20.0f * std::pow (1000.0f, (float) j / 63.0f);
        if (hz > 0.45 * sr)
            break;
        float db = 0.0f;
        if (lowCutOn) db += svfMagnitudeDb (lowCut, hz);
        if (highCutOn) db += svfMagnitudeDb (highCut, hz);
        if (bellOn) db += svfMagnitudeDb (bell, hz);
        if (shelfOn) db += svfMagnitudeDb (shelf, hz);
        peakDb = std::max (peakDb, db);
    }
    // Only ever lowers the level: a peak of +3 dB gives 0.71, while a response that stays below 0
    // dB is left alone.
    makeup = peakDb > 0.0f ? std::pow (10.0f, -peakDb / 20.0f) : 1.0f;

    // 3. Saturation, normalised to unity small-signal gain around its bias.
    saturation = s.saturation;
    drive = (s.drive - 1.0f) * a + 1.0f;
    bias = saturation == 2 ? 0.3f * a : 0.0f;
    float slope = 1.0f;
    if (saturation == 3)
        biasOffset = std::clamp (bias, -1.0f, 1.0f);
    else
    {
        // The curve's output at rest and its slope there. At bias 0.3 they are about 0.291 and
        // 0.915; tail() subtracts the first, and the normalisation divides by the second and by
        // the drive.
        biasOffset = std::tanh (bias);
        slope = 1.0f - biasOffset * biasOffset;
    }
    normalisation = 1.0f / (std::max (slope, 0.05f) * drive);

    // 4. Pitch motion: depth in cents turned into a read-offset swing at the motion's rate.
    wowDepth = s.wowHz > 0.0f ? (float) (s.wowCents * a / 1731.234 * sr / (twoPi * s.wowHz)) : 0.0f;
    // An offset D sin(2 pi f t) changes pitch by at most 2 pi f D / rate, and 1731.234 cents is
    // 1200 / ln 2, so D follows. With 1.5 cents at 9.5 Hz and 48 kHz the swing is about 0.7
    // samples.
    flutterDepth = s.flutterHz > 0.0f ? (float) (s.flutterCents * a / 1731.234 * sr / (twoPi * s.flutterHz)) : 0.0f;
    wowIncrement = (float) (s.wowHz / sr);
    flutterIncrement = (float) (s.flutterHz / sr);
    wowNoiseShare = s.wowNoiseShare;
    for (auto& n : noise)
        n.increment = (float) (std::max (1.3 * s.wowHz, 0.1) / sr);

    // 5. Noise, dynamics, resolution, diffusion and fading.
    hissLevel = s.hissDb < 0.0f ? std::pow (10.0f, s.hissDb / 20.0f) * a : 0.0f;
    crackleLevel = s.crackleDb < 0.0f ? std::pow (10.0f, s.crackleDb / 20.0f) * a : 0.0f;
    compander = s.compander * a;
    // Chosen to undo the compressor. With compander 1 the exponent is 1: a level of 0.0625 is
    // compressed by 2 to 0.125, then expanded by 4 * 0.125 = 0.5 back to 0.0625.
    expanderExponent = compander > 0.0f ? 0.5f * compander / (1.0f - 0.5f * compander) : 0.0f;
    squash = s.squash * a;
    // Steps per unit of amplitude, moving from 2^23 at amount 0 to 2^(bits - 1) at amount 1; 12
    // bits end at 2048.
    quantiserLevels = s.bits > 0.0f ? std::pow (2.0f, 23.0f - (24.0f - s.bits) * a) : 0.0f;
    // The fraction of samples captured. A hold rate of 11025 Hz at 44.1 kHz gives 0.25 at full
    // amount and 0.5 at half; at amount 0 it is 1, which switches the hold off.
    holdIncrement = s.holdRateHz > 0.0f ? (float) std::pow (std::min (s.holdRateHz / sr, 1.0), (double) a) : 1.0f;
    diffusionGain = s.diffusion * a;
    amDepth = s.amDepth * a;
    amIncrement = (float) (s.amHz / sr);

    // 6. Diffuser lengths and the read offset they add.
    diffuserLength[0] = (int) std::lround (0.0017 * sr);
    diffuserLength[1] = (int) std::lround (0.0029 * sr);
    diffuserLength[2] = (int) std::lround (0.0043 * sr);
    // The offset ramps in until the diffusion gain reaches 0.1, so the read position does not leap
    // by the whole length (427 samples at 48 kHz) as the amount leaves zero.
    offset = std::min (s.diffusion * a / 0.1f, 1.0f) * (float) (diffuserLength[0] + diffuserLength[1] + diffuserLength[2]);
}

// The phases are shared by both channels, so this runs once per sample, not once per channel. A
// single subtraction is enough only while each increment stays below 1.
void DelayStyleStage::advancePhases() noexcept
{
    auto wrap = [] (float& p, float inc)
    {
        p += inc;
        if (p >= 1.0f)
            p -= 1.0f;
    };
    wrap (wowPhase, wowIncrement);
    wrap (flutterPhase, flutterIncrement);
    wrap (amPhase, amIncrement);
}

// Each call steps the channel's random source, even when the fades bring the result to zero. Call
// it once per channel and sample, and do not also call motionPair() for that sample.
float DelayStyleStage::motion (int c, float freezeFade, float fade) noexcept
{
    const float r = noise[c].step();
    // The right channel runs a quarter cycle ahead in wow and 0.425 of a cycle ahead in flutter,
    // which widens the motion.
    const float o = c == 0 ? 0.0f : 0.25f;
    const float w = sinTurns (wowPhase + o);
    const float f = sinTurns (flutterPhase + 1.7f * o);
    return (1.0f - freezeFade) * fade * (((1.0f - wowNoiseShare) * w + wowNoiseShare * r) * wowDepth + f * flutterDepth);
}

delaylanes::Pair DelayStyleStage::motionPair (float freezeFade, float fade) noexcept
{
    using delaylanes::Pair;
    const float r0 = noise[0].step();
    const float r1 = noise[1].step();
    const Pair w = delaylanes::sinTurns (Pair::all (wowPhase) + Pair::of (0.0f, 0.25f));
    const Pair f = delaylanes::sinTurns (Pair::all (flutterPhase) + Pair::of (1.7f * 0.0f, 1.7f * 0.25f));
    return Pair::all ((1.0f - freezeFade) * fade)
         * ((Pair::all (1.0f - wowNoiseShare) * w + Pair::all (wowNoiseShare) * Pair::of (r0, r1)) * Pair::all (wowDepth)
            + f * Pair::all (flutterDepth));
}

float DelayStyleStage::compress (int c, float y) noexcept
{
    compEnv[c] = envelopeStep (compEnv[c], y * y, envAttack, envRelease);
    // The gain is (0.25 / level)^(compander / 2). In silence the 1e-12 keeps the division finite
    // and the cap of 16 stops the gain from running away.
    return y * std::min (std::pow (0.25f / std::sqrt (compEnv[c] + 1e-12f), 0.5f * compander), 16.0f);
}

// Must name every stage that tail() can run, or processPair() would skip a stage that process()
// applies. Crackle needs no entry, since it sounds only inside the hiss branch.
bool DelayStyleStage::hasTail() const noexcept
{
    return diffusionGain > 0.0f || saturation != 0 || hissLevel > 0.0f || compander > 0.0f || squash > 0.0f
        || holdIncrement < 1.0f || quantiserLevels > 0.0f;
}

float DelayStyleStage::tail (int c, float y, float e) noexcept
{
    if (diffusionGain > 0.0f)
    {
        const float g = diffusionGain;
        for (int j = 0; j < 3; ++j)
        {
            auto& line = diffuser[c][j];
            // The factor e stretches the length, and the clamp keeps the read inside the line
            // whatever e is.
            const float delay = std::clamp ((float) diffuserLength[j] * e - 1.0f, 1.0f, (float) (line.size() - 4));
            const float d = line.read (delay);
            // An allpass step: the line stores the input plus g times the delayed value, and the
            // output takes g times that stored value away again. The gain must stay below 1 or the
            // loop would grow.
            const float v = y + g * d;
            line.write (v);
            y = d - g * v;
        }
    }

    if (saturation != 0)
    {
        const double u = (double) bias + (double) drive * (double) y;
        const double F = antiderivative (saturation, u);
        const double du = u - satPrevU[c];
        // The mean of the curve between the previous and current input, which aliases less than
        // the curve's own value. A hard clip going from 0.5 to 2 gives (1.5 - 0.125) / 1.5 =
        // 0.917, not 1. Nearly equal inputs would divide by almost zero, so they use the curve at
        // the midpoint.
        const double s = std::abs (du) > 1e-6 ? (F - satPrevF[c]) / du : curve (saturation, 0.5 * (u + satPrevU[c]));
        satPrevU[c] = u;
        satPrevF[c] = F;
        y = (float) (s - (double) biasOffset) * normalisation;
        // These two curves are lopsided and turn signal into a constant offset, which would build
        // up in a feedback path. The high-pass removes it, with a corner near 4 Hz at 48 kHz.
        if (saturation == 2 || saturation == 4)
        {
            const float out = y - dcIn[c] + 0.9995f * dcOut[c];
            dcIn[c] = y;
            dcOut[c] = out;
            y = out;
        }
    }

    if (hissLevel > 0.0f)
    {
        hissState[c] = xorshift32 (hissState[c]);
        const float n = 2.2f * randomBipolar (hissState[c]);
        hissLowPass[c] = (hissLowPass[c] - n) * hissCoef + n;
        y += hissLevel * hissLowPass[c];
        if (crackleLevel > 0.0f)
        {
            hissState[c] = xorshift32 (hissState[c]);
            if (randomUnipolar (hissState[c]) < crackleChance)
            {
                // A fresh draw is needed for the height: the one that passed the test is by
                // definition tiny, so as a bipolar value it would sit near -1 every time.
                hissState[c] = xorshift32 (hissState[c]);
                y += crackleLevel * randomBipolar (hissState[c]);
            }
        }
    }

    if (compander > 0.0f)
    {
        expEnv[c] = envelopeStep (expEnv[c], y * y, envAttack, envRelease);
        // Measures the level after filters, saturation and noise, so hiss added above is pushed
        // down in quiet passages along with the signal.
        y *= std::clamp (std::pow (4.0f * std::sqrt (expEnv[c] + 1e-12f), expanderExponent), 1.0f / 64.0f, 16.0f);
    }

    if (squash > 0.0f)
    {
        squashEnv[c] = envelopeStep (squashEnv[c], 2.0f * y * y, squashAttack, squashRelease);
        // Above the threshold this acts as a 6:1 compressor at full squash: an envelope of 1, 20
        // dB over, gives a gain of 0.147, or -16.7 dB.
        if (squashEnv[c] > 0.01f)
            y *= std::pow (0.01f / squashEnv[c], 0.41666665f * squash);
    }

    if (holdIncrement < 1.0f)
    {
        holdPhase[c] += holdIncrement;
        if (holdPhase[c] >= 1.0f)
        {
            // Keeps the fraction, so rates that do not divide evenly still average out. Between
            // captures the new input is discarded and the held value repeats.
            holdPhase[c] -= std::floor (holdPhase[c]);
            held[c] = quantiserLevels > 0.0f ? std::round (y * quantiserLevels) / quantiserLevels : y;
        }
        y = held[c];
    }
    else if (quantiserLevels > 0.0f)
        y = std::round (y * quantiserLevels) / quantiserLevels;
    return y;
}

float DelayStyleStage::process (int c, float x, float e) noexcept
{
    float y = x;
    if (compander > 0.0f)
        y = compress (c, y);

    if (lowCutOn) y = lowCut.processSample (c, y);
    if (highCutOn) y = highCut.processSample (c, y);
    if (bellOn) y = bell.processSample (c, y);
    if (shelfOn) y = shelf.processSample (c, y);
    y *= makeup;

    y = tail (c, y, e);

    if (amDepth > 0.0f)
    {
        constexpr float twoPiF = 6.28318530717958647692f;
        // The right channel's fading runs 0.4 radians ahead of the left. The gain moves between 1
        // - amDepth and 1, so it never boosts.
        const float o = c == 0 ? 0.0f : 0.4f / twoPiF;
        y *= 1.0f - amDepth * (0.5f + 0.5f * sinTurns (amPhase + o));
    }
    return y;
}

// Any change to the order or arithmetic in process() has to be made here too, or the two routes
// stop matching.
delaylanes::Pair DelayStyleStage::processPair (delaylanes::Pair x, float eRight) noexcept
{
    using delaylanes::Pair;
    float y[2];
    if (compander > 0.0f)
    {
        x.store (y);
        for (int c = 0; c < 2; ++c)
            y[c] = compress (c, y[c]);
        x = Pair::load (y);
    }

    // The sections hold one state slot per channel and one design for both.
    auto filter = [] (SvfSection& f, Pair v)
    {
        delaylanes::SvfPair lanes;
        lanes.loadCoefficients (f, f);
        lanes.s1 = Pair::load (f.ic1eq);
        lanes.s2 = Pair::load (f.ic2eq);
        const Pair out = lanes.process (v);
        // Writing the state back lets the next sample use either route; without it the filters
        // would restart from the old state each time.
        lanes.s1.store (f.ic1eq);
        lanes.s2.store (f.ic2eq);
        return out;
    };
    if (lowCutOn) x = filter (lowCut, x);
    if (highCutOn) x = filter (highCut, x);
    if (bellOn) x = filter (bell, x);
    if (shelfOn) x = filter (shelf, x);
    x = x * Pair::all (makeup);

    // The tail branches per channel and runs in scalar form, so the lanes are unpacked only when
    // some stage needs it.
    if (hasTail())
    {
        x.store (y);
        y[0] = tail (0, y[0], 1.0f);
        y[1] = tail (1, y[1], eRight);
        x = Pair::load (y);
    }

    if (amDepth > 0.0f)
    {
        constexpr float twoPiF = 6.28318530717958647692f;
        const Pair o = Pair::of (0.0f, 0.4f / twoPiF);
        x = x * (Pair::all (1.0f) - Pair::all (amDepth) * (Pair::all (0.5f) + Pair::all (0.5f) * delaylanes::sinTurns (Pair::all (amPhase) + o)));
    }
    return x;
}

} // namespace vh
