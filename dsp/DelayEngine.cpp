/*
 * Prepares and steers a stereo echo: sizes the delay lines, restores the start state and turns the
 * parameters into the coefficients, targets and read offsets that the sample loop works from.
 * prepare() has to run before process() gives any echo, and ends in reset(). process() hands the
 * buffer to processRun() piece by piece, while beginBlock() settles the setup of one run. Changes
 * of mode, style and pattern share one scheme: the fade target goes to 0, the old choice keeps
 * running, and the new one takes over at a block start once the fade is at 0.
 */
#include "dsp/DelayEngine.h"
#include "dsp/DelayMath.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

using namespace delaymath;

// The row number is the pattern index that beginBlock() looks up, so the order matters. Entries
// beyond `taps` are fillers: their 0 dB would mean gain 1, so beginBlock() gives those taps gain 0
// instead.
const TapPattern kTapPatterns[numTapPatterns] = {
    { "Off", 0, { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
    { "Bounce", 1, { 0.5f, 0.0f, 0.0f }, { -6.0f, 0.0f, 0.0f, 0.0f } },
    { "Dotted", 1, { 0.75f, 0.0f, 0.0f }, { -5.0f, 0.0f, 0.0f, 0.0f } },
    { "Swing", 1, { 0.6667f, 0.0f, 0.0f }, { -4.0f, 0.0f, 0.0f, 0.0f } },
    { "Triplets", 2, { 0.3333f, 0.6667f, 0.0f }, { -9.0f, -5.0f, 0.0f, 0.0f } },
    { "Gallop", 2, { 0.25f, 0.5f, 0.0f }, { -8.0f, -5.0f, 0.0f, 0.0f } },
    { "Build", 3, { 0.25f, 0.5f, 0.75f }, { -14.0f, -10.0f, -6.0f, 0.0f } },
};

namespace
{
    enum Mode { digital = 0, tape = 1, analog = 2, diffuse = 3 };

    // The channels get different seeds so their random sequences differ, and the seeds are
    // constants so that a new prepare() starts them the same way again.
    constexpr uint32_t wowSeeds[2] = { 1911u, 1924u };
    constexpr uint32_t flutterSeeds[2] = { 2457u, 2474u };
    constexpr uint32_t modeHissSeeds[2] = { 4660u, 4667u };
    // Lengths at full character. The longest must fit the 50 ms lines of prepare(): at 48 kHz,
    // 37.1 ms is 1781 samples in a line asked to hold 2420.
    constexpr float diffuserMs[4] = { 11.3f, 17.9f, 26.3f, 37.1f };
    constexpr double pi = 3.141592653589793238462643383279502884;

    // Clamp that sends a NaN to the lower bound, so an odd parameter never reaches the lines.
    float limit (float v, float lo, float hi) noexcept { return v >= lo ? (v <= hi ? v : hi) : lo; }
}

void DelayEngine::prepare (double rate)
{
    // The negated comparison also catches a NaN, which a plain `rate <= 0.0` would let through.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    sampleRate = rate;

    // beginBlock() limits the echo time to 4 s; the rest is margin. At 48 kHz this asks for 194904
    // samples.
    for (auto& line : mainLine)
        line.prepare (std::max ((int) (rate * 4.06) + 24, 8));
    for (auto& channel : diffuser)
        for (auto& line : channel)
            line.prepare (std::max ((int) (rate * 0.05) + 20, 8));

    for (auto* bank : { fbLowCut, fbHighCut, tapeLowPass, tapeBump, tapeOutBump, bbdLowPass1, bbdLowPass2, loFiLowPass, tapLowCut, tapHighCut })
        for (int c = 0; c < 2; ++c)
        {
            bank[c] = SvfSection();
            bank[c].sampleRate = rate;
        }
    for (int c = 0; c < 2; ++c)
    {
        wowNoise[c].sampleRate = flutterNoise[c].sampleRate = rate;
        wowNoise[c].seed (wowSeeds[c]);
        flutterNoise[c].seed (flutterSeeds[c]);
        modeHissState[c] = modeHissSeeds[c];
    }
    styles.prepare (rate);

    xfadeLength = std::max (1, (int) (0.045 * rate));
    glideRateCoef = (float) onePoleCoefficient (0.025, rate);
    envAttack = (float) onePoleRetention (0.002, rate);
    envRelease = (float) onePoleRetention (0.045, rate);
    tapSmoothCoef = (float) onePoleCoefficient (0.02, rate);
    // Fade steps per sample: a full 0 to 1 ramp takes 12 ms with rampStep (576 samples at 48 kHz)
    // and 30 ms with slowStep (1440).
    rampStep = 1.0f / (float) std::max (1, (int) (0.012 * rate));
    slowStep = 1.0f / (float) std::max (1, (int) (0.03 * rate));
    loFiCutoff = -1.0f;
    // The keys hold no sample rate, so a new rate must invalidate them here. Real corners are
    // positive, so -1 matches none and the next block designs its filters afresh.
    std::fill (std::begin (designKey), std::end (designKey), -1.0f);
    bbdKey[0] = bbdKey[1] = -1.0f;
    reset();
}

// Clears signal state but keeps coefficients and design keys, so no filter needs a redesign
// afterwards. The wow and flutter noise sources are not reseeded here; prepare() does that.
void DelayEngine::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        mainLine[c].forget();
        for (auto& line : diffuser[c])
            line.forget();
        for (auto* bank : { fbLowCut, fbHighCut, tapeLowPass, tapeBump, tapeOutBump, bbdLowPass1, bbdLowPass2, loFiLowPass, tapLowCut, tapHighCut })
            bank[c].clear();
        satPrevU[c] = satPrevT[c] = 0.0f;
        analogDecodeCountdown[c] = 0;
        loFiHeld[c] = 0.0f;
        loFiHoldPhase[c] = 1.0f;
        // A negative delay means that none has been set yet; beginBlock() then takes the time
        // parameter for the Analog cutoff.
        curDelay[c] = newDelay[c] = -1.0f;
        glideRate[c] = 0.0f;
        xfadePos[c] = 1.0f;
        xfading[c] = false;
        compEnv[c] = expEnv[c] = 0.0625f;
        wet[c] = 0.0f;
    }
    lfoPhase[0] = 0.0f;
    lfoPhase[1] = 0.25f;
    flutterPhase[0] = 0.0f;
    flutterPhase[1] = 0.37f;
    triPhase[0] = 0.0f;
    triPhase[1] = 0.25f;
    inputGain = 1.0f;
    freezeFade = 0.0f;
    modeFade = modeTarget = 1.0f;
    // With -1 the next beginBlock() adopts the requested mode at once instead of waiting for a
    // fade-out. The -1 in pingPongFade works the same way.
    currentMode = -1;
    pingPongFade = -1.0f;
    loFi = 0.0f;
    currentStyle = 0;
    styleFade = styleTarget = 0.0f;
    styleActive = false;
    currentPattern = 0;
    patternFade = patternTarget = 0.0f;
    resetAux();
    snapCustomTaps = true;
    styles.reseed();
}

// Also called when the style changes, so a new style does not start on the state of the previous
// one. The style choice and its fade stay as they are.
void DelayEngine::resetAux() noexcept
{
    styles.clear();
}

void DelayEngine::designFilters (float lowCut, float highCut, float c, float bumpDb, float outBumpDb, const DelayParams&) noexcept
{
    // Character and mode are part of the key, so a change of either redesigns the filters even if
    // the corners stay equal.
    const float key[7] = { lowCut, highCut, c, bumpDb, outBumpDb, (float) currentMode, 0.0f };
    if (std::equal (std::begin (key), std::end (key), std::begin (designKey)))
        return;
    std::copy (std::begin (key), std::end (key), std::begin (designKey));

    // Keeps corners below Nyquist at low rates: at 32 kHz a 20000 Hz high cut is designed at 15680
    // Hz.
    const double top = 0.49 * sampleRate;
    auto corner = [top] (double hz) { return std::clamp (hz, 5.0, top); };
    for (int ch = 0; ch < 2; ++ch)
    {
        fbLowCut[ch].designHighPass (corner (lowCut), 0.6);
        tapLowCut[ch].designHighPass (corner (lowCut), 0.6);
        fbHighCut[ch].designLowPass (corner (highCut), 0.6);
        tapHighCut[ch].designLowPass (corner (highCut), 0.6);
        tapeLowPass[ch].designLowPass (corner (std::min (1.6 * highCut, 18000.0)), 0.55);
        tapeBump[ch].designBell (corner (95.0), 0.9, bumpDb);
        tapeOutBump[ch].designBell (corner (95.0), 0.9, outBumpDb);
    }
}

void DelayEngine::beginBlock (const DelayParams& p, BlockSetup& b) noexcept
{
    const double sr = sampleRate;

    // 1. Mode: a change waits until the echo has faded out, then takes over at a block start.
    const int m = std::clamp (p.mode, 0, 3);
    if (currentMode < 0)
        currentMode = m;
    // While a change is pending, modeTarget below is 0; the switch happens only after modeFade has
    // got there, so the state cleared here is not heard being cut off.
    if (m != currentMode && modeFade <= 0.0f)
    {
        const int old = currentMode;
        currentMode = m;
        for (int c = 0; c < 2; ++c)
        {
            bbdLowPass1[c].clear();
            bbdLowPass2[c].clear();
            tapeBump[c].clear();
            tapeOutBump[c].clear();
            satPrevU[c] = satPrevT[c] = 0.0f;
        }
        // Needed only when exactly one of the two modes is Analog. With a current delay of 18000
        // samples at 48 kHz the countdown is 18000 + 2160 + 64 = 20224 samples.
        if ((old == analog) != (m == analog))
        {
            // What is in the line was written in the old mode: decode it that way until it passed.
            for (int c = 0; c < 2; ++c)
                analogDecodeCountdown[c] = (int) std::max (curDelay[c], 0.0f) + xfadeLength + 64;
            analogDecodeFlag = old == analog;
        }
        // Leaving Analog keeps the envelopes, because the line still holds echo written in that
        // mode.
        if (old != analog)
            compEnv[0] = compEnv[1] = expEnv[0] = expEnv[1] = 0.0625f;
    }
    b.mode = currentMode;
    modeTarget = m == currentMode ? 1.0f : 0.0f;

    // 2. Ping-pong
    pingPongTarget = p.pingPong;
    if (pingPongFade < 0.0f)
        pingPongFade = pingPongTarget ? 1.0f : 0.0f;

    // 3. Times and rates
    const bool isTape = b.mode == tape;
    glideCoef = (float) onePoleCoefficient ((isTape ? 0.28 : 0.16), sr);
    const float modRate = limit (p.modRateHz, 0.02f, 12.0f);
    width = limit (p.width, 0.0f, 1.5f);
    const float feedback = limit (p.feedback, 0.0f, 1.1f);
    const float c = limit (p.character, 0.0f, 1.0f);
    const float modDepth = limit (p.modDepth, 0.0f, 1.0f);
    const float flutter = limit (p.flutter, 0.0f, 1.0f);
    lfoInc = (float) (modRate / sr);
    const float spm = (float) (sr / 1000.0);

    // 4. Modulation depth, and the tape's low bump and drive level
    const float driveLevelDb = 1.8f + 1.2f * c;
    float bumpDb = 0.0f;
    minOffset = 0.0f;
    if (isTape)
    {
        wowDepthSamples = spm * modDepth * (1.8f + 1.6f * c);
        flutterDepthSamples = spm * flutter * (0.09f + 0.08f * c);
        wowInc = (float) (limit (modRate, 0.05f, 4.0f) / sr);
        flutterInc = (float) ((8.5f + 3.0f * c) / sr);
        wowNoise[0].increment = (float) (0.6f * modRate / sr);
        wowNoise[1].increment = (float) (0.66f * modRate / sr);
        flutterNoise[0].increment = (float) (16.0 / sr);
        flutterNoise[1].increment = (float) (17.5 / sr);
        // F is the largest combined swing. The centre equals F once F reaches 1 sample; with no
        // modulation it is 0.5, as minOffset stays at least 1.
        const float F = wowDepthSamples + flutterDepthSamples;
        minOffset = std::max (1.0f, F);
        modCentre = 0.5f * minOffset + 0.5f * F;
        // Room in dB before the loop gain comes within 0.15 dB of unity. Feedback 0.9 leaves about
        // 0.77 dB for the bump; at 1.0 the result is negative and the bump is 0, so the boost
        // cannot make the loop grow.
        const float headroom = -20.0f * std::log10 (std::max (feedback, 0.001f)) - 0.15f;
        bumpDb = headroom < 0.0f ? 0.0f : std::min (driveLevelDb, headroom);
        modDepthSamples = 0.0f;
    }
    else
    {
        const float scale = b.mode == digital ? 1.2f : b.mode == analog ? 3.0f : 1.5f;
        modDepthSamples = scale * modDepth * spm;
        modCentre = 0.5f * modDepthSamples;
    }

    // 5. Filters
    const float lowCut = limit (p.lowCutHz, 10.0f, 4000.0f);
    float highCut = limit (p.highCutHz, 300.0f, 20000.0f);
    // More character darkens the tape: the ceiling falls from 15000 Hz at 0 to 3300 Hz at 1.
    if (isTape)
        highCut = std::min (highCut, 15000.0f * std::pow (0.22f, c));
    // The part of the drive level that the loop has no room for goes to the output bell, so the
    // two boosts add up to driveLevelDb.
    designFilters (lowCut, highCut, c, bumpDb, isTape ? driveLevelDb - bumpDb : 0.0f, p);
    if (b.mode == analog)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float t = curDelay[ch] >= 0.0f ? (float) (curDelay[ch] / sr)
                                                 : limit (ch == 0 ? p.timeLMs : p.timeRMs, 1.0f, 4000.0f) * 0.001f;
            // Longer delays get a lower cutoff: 375 ms at character 0.3 gives 2293.8 * 0.895,
            // about 2053 Hz, while 50 ms hits the 9500 Hz limit before the character factor.
            const float fc = std::clamp (1720.32f / (2.0f * std::max (t, 0.005f)), 1800.0f, 9500.0f) * (1.0f - 0.35f * c);
            // The cutoff follows a gliding delay, so changes up to 0.5 Hz since the last design
            // are ignored to save redesigns.
            if (std::abs (fc - bbdKey[ch]) > 0.5f)
            {
                bbdKey[ch] = fc;
                const double top = 0.49 * sr;
                bbdLowPass1[ch].designLowPass (std::clamp ((double) fc, 5.0, top), 0.54);
                bbdLowPass2[ch].designLowPass (std::clamp (1.15 * fc, 5.0, top), 1.3);
            }
        }

    // 6. Feedback gain, drive, hiss
    feedbackGain = feedback;
    const float d = limit (p.drive, 0.0f, 1.0f);
    const float base = b.mode == digital ? 0.15f : isTape ? 0.45f : b.mode == analog ? 0.55f : 0.2f;
    // The base is above 0 in each mode, which keeps the reciprocal below finite. Tape at drive 0.2
    // gives 0.12 + 0.104 + 0.45 = 0.674.
    driveGain = 0.6f * d + 2.6f * d * d + base;
    driveGainInv = 1.0f / driveGain;
    modeHissLevel = isTape ? std::pow (10.0f, (26.0f * c - 92.0f) / 20.0f)
                  : b.mode == analog ? std::pow (10.0f, (24.0f * c - 88.0f) / 20.0f) : 0.0f;
    bbdClipDrive = 2.0f * c + 1.0f;

    // 7. Diffuse mode
    diffuseOffset = 0.0f;
    if (b.mode == diffuse)
    {
        const float G = 0.4f + 0.6f * c;
        int sum = 0;
        for (int j = 0; j < 4; ++j)
        {
            diffuserLength[j] = (int) std::lround (spm * G * diffuserMs[j]);
            sum += diffuserLength[j];
        }
        diffuserGain = 0.35f + 0.38f * c;
        // This share of the diffuser length joins b.dp and so comes off the delay target, making
        // up for the time the diffusion adds.
        diffuseOffset = 0.82f * (float) sum;
    }

    // 8. Style, then the delay targets
    const int s = std::clamp (p.style, 0, numDelayStyles - 1);
    if (s != currentStyle && styleFade <= 0.0f)
    {
        currentStyle = s;
        resetAux();
    }
    // An outgoing style stays active until its fade reaches 0. styles.update() has to come before
    // b.dp and `longest`, which read the style's offset and depths.
    styleActive = currentStyle != 0 && (s == currentStyle || styleFade > 0.0f);
    styleTarget = s == currentStyle && currentStyle != 0 ? 1.0f : 0.0f;
    if (styleActive)
        styles.update (currentStyle, limit (p.styleAmount, 0.0f, 1.0f));

    // Fixed part of the read position. It is subtracted from the targets below, so that target
    // plus offset gives the requested time unless a limit applies.
    b.dp = modCentre + 1.0f + (b.mode == diffuse ? diffuseOffset : 0.0f) + (styleActive ? styles.offset : 0.0f);
    const float lineSize = (float) mainLine[0].size();
    b.maxRead = lineSize - 4.0f;
    // Leaves room at the end of the line for the modulation swing on top of the target.
    const float longest = lineSize - 16.0f - minOffset
                        - (styleActive ? styles.wowDepth + styles.flutterDepth + 4.0f : 2.0f);
    const float feel = limit (p.feelMs, -30.0f, 30.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float ms = limit ((ch == 0 ? p.timeLMs : p.timeRMs) + feel, 1.0f, 4000.0f);
        b.target[ch] = limit ((float) (sr * ms / 1000.0) - b.dp, 1.0f, longest);
    }

    // 9. Pattern
    const int q = std::clamp (p.pattern, 0, 7);
    if (q != currentPattern && patternFade <= 0.0f)
    {
        currentPattern = q;
        // The stored tap values may be stale from earlier use, so the first Custom block jumps to
        // the parameters.
        if (q == 7)
            snapCustomTaps = true;
    }
    patternTarget = q == currentPattern && currentPattern != 0 ? 1.0f : 0.0f;
    if (currentPattern >= 1 && currentPattern <= 6)
    {
        const auto& row = kTapPatterns[currentPattern];
        for (int k = 0; k < 3; ++k)
            patternGain[k] = k < row.taps ? std::pow (10.0f, row.levelDb[k] / 20.0f) : 0.0f;
    }
    else if (currentPattern == 7)
    {
        for (int k = 0; k < 8; ++k)
        {
            tapPosTarget[k] = limit (p.tapPos[k], 0.005f, 1.0f);
            tapLevelTarget[k] = limit (p.tapLevel[k], 0.0f, 1.0f);
            tapPanTarget[k] = limit (p.tapPan[k], -1.0f, 1.0f);
        }
        tapMainTarget = limit (p.tapMain, 0.0f, 1.0f);
        // Must follow the target assignments above, since it copies them; clearing the flag leaves
        // later blocks to change the targets only.
        if (snapCustomTaps)
        {
            std::copy (std::begin (tapPosTarget), std::end (tapPosTarget), std::begin (tapPos));
            std::copy (std::begin (tapLevelTarget), std::end (tapLevelTarget), std::begin (tapLevel));
            std::copy (std::begin (tapPanTarget), std::end (tapPanTarget), std::begin (tapPan));
            tapMain = tapMainTarget;
            snapCustomTaps = false;
        }
    }
}

// Reads the phases and the increments set by beginBlock(). The noise phases are halved because one
// glide spans half a turn: phase 0.5 becomes a quarter turn.
void DelayEngine::syncRotors() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        wowRotor[c].set (lfoPhase[c], wowInc);
        flutterRotor[c].set (flutterPhase[c], flutterInc);
        wowNoiseRotor[c].set (0.5f * wowNoise[c].phase, 0.5f * wowNoise[c].increment);
        flutterNoiseRotor[c].set (0.5f * flutterNoise[c].phase, 0.5f * flutterNoise[c].increment);
    }
}

void DelayEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n, const DelayParams& p) noexcept
{
    // Lines of size 0 have not been prepared; the output is then silence, and a negative n writes
    // nothing.
    if (n <= 0 || mainLine[0].size() == 0)
    {
        for (int i = 0; i < std::max (n, 0); ++i)
            outL[i] = outR[i] = 0.0f;
        return;
    }
    int start = 0;
    // A run may end early after a guard reset; the next one then continues from the returned index
    // with a new setup. The loop relies on that index moving forward.
    while (start < n)
        start = processRun (inL, inR, outL, outR, start, n, p);
}

} // namespace vh
