/*
 * Turns a run of stereo input into delayed output, one sample at a time: it reads each line at a
 * modulated distance, colours and saturates what it finds, and writes that back with the input as
 * feedback. processRun has beginBlock fill the setup, copies members into lanes, then takes each
 * sample through ramps, delay time, modulation, read, colour, saturation, taps, line write and
 * output. Both lines are written only after the main and tap reads of that sample. Taps and width
 * shape what is heard but not what is fed back. The helpers before it supply the saturator's
 * maths, the random drift and the soft limits. A run can stop early when the output blows up, so
 * the caller has to go by the returned index.
 */
#include "dsp/DelayEngine.h"
#include "dsp/DelayEngineLanes.h"

#include <algorithm>
#include <cmath>

// The engine's sample loop. Both channels run side by side in the lanes of vh::delaylanes::Pair;
// what differs between them (line memory, the logarithm and exponential of the saturator, the
// styles, diffusion, crossfades) runs per channel and joins the lanes again. The state the loop
// carries lives in locals for the run and goes back into the engine's members at its end (and
// before the guard resets the engine), so the members read as after every sample did.
namespace vh
{

using namespace delaymath;
using delaylanes::Pair;
using delaylanes::Mask;

namespace
{
    // b.mode is compared with these numbers, so they must agree with the code that sets it. Tape
    // and analog glide to a new delay time; the other two crossfade to it.
    enum Mode { digital = 0, tape = 1, analog = 2, diffuse = 3 };

    // These apply to the right channel only, so its diffuser reads 7 percent further back than the
    // left: a length of 100 is read at 99 on the left and at 106 on the right.
    constexpr float rightDiffuserFactor = 1.07f, rightStyleFactor = 1.09f;

    // The comparison order makes NaN come out as lo, because v >= lo is then false. A NaN lo-fi
    // parameter therefore acts as 0.
    float limit (float v, float lo, float hi) noexcept { return v >= lo ? (v <= hi ? v : hi) : lo; }

    // Lands exactly on the target instead of passing it: from 0.9 towards 1 with step 0.3 gives
    // min(1.2, 1) = 1. The exact equality tests behind steady in processRun rely on this. The step
    // must not be negative.
    float moveTowards (float v, float target, float step) noexcept
    {
        return v < target ? std::min (v + step, target) : std::max (v - step, target);
    }

    // Two vh::SmoothRandom sources whose glide cosines a rotor pair carries.
    struct RandomPair
    {
        // Phase runs from 0 to 1 while the output glides from prev to next. The increment must
        // stay below 1, since a wrap takes off one whole unit only.
        Pair phase, increment, prev, next;
        delaylanes::Bits state;
        // Not filled by load nor written by store; loadRotors and storeState in processRun move it
        // separately, so that the rotors can be refreshed without touching the rest.
        delaylanes::RotorPair glide;

        void load (const SmoothRandom& l, const SmoothRandom& r) noexcept
        {
            phase = Pair::of (l.phase, r.phase);
            increment = Pair::of (l.increment, r.increment);
            prev = Pair::of (l.prev, r.prev);
            next = Pair::of (l.next, r.next);
            state = delaylanes::Bits::of (l.state, r.state);
        }

        // The increment is left out because step only reads it.
        void store (SmoothRandom& l, SmoothRandom& r) const noexcept
        {
            l.phase = phase.left();
            r.phase = phase.right();
            l.prev = prev.left();
            r.prev = prev.right();
            l.next = next.left();
            r.next = next.right();
            l.state = state.left();
            r.state = state.right();
        }

        // One sample of each source (see stepRandom in DelayEngine.cpp).
        Pair step() noexcept
        {
            phase = phase + increment;
            glide.step();
            const Mask wrapped = phase >= Pair::all (1.0f);
            if (wrapped.any())
                wrap (wrapped.bits());
            // The weight is 0 at c = 1, which gives prev, 0.5 at c = 0, and 1 at c = -1, which
            // gives next. The slope is flat at both ends, so successive glides join without a
            // corner.
            return prev + (next - prev) * (Pair::all (0.5f) - Pair::all (0.5f) * glide.c);
        }

        // Bit k of lanes stands for lane k, and a lane whose bit is clear goes back unchanged.
        // Both lanes rarely wrap together, so the work is done in scalars.
        void wrap (int lanes) noexcept
        {
            float ph[2], c[2], s[2], pv[2], nx[2];
            uint32_t st[2] = { state.left(), state.right() };
            phase.store (ph);
            glide.c.store (c);
            glide.s.store (s);
            prev.store (pv);
            next.store (nx);
            for (int k = 0; k < 2; ++k)
                if ((lanes >> k) & 1)
                {
                    ph[k] -= 1.0f;
                    // Taking one unit off the phase is half a turn of the rotor, so cosine and
                    // sine both change sign. With c near -1 the output was at next; after the flip
                    // c is near 1 and the output is at prev, which now holds that same value, so
                    // there is no jump.
                    c[k] = -c[k];
                    s[k] = -s[k];
                    pv[k] = nx[k];
                    // The new state must be stored before the value is drawn from it; otherwise
                    // each glide would aim at the same point.
                    st[k] = xorshift32 (st[k]);
                    nx[k] = randomBipolar (st[k]);
                }
            phase = Pair::load (ph);
            glide.c = Pair::load (c);
            glide.s = Pair::load (s);
            prev = Pair::load (pv);
            next = Pair::load (nx);
            state = delaylanes::Bits::of (st[0], st[1]);
        }
    };

    // delaymath::tanhFast in both lanes.
    Pair tanhPair (Pair u) noexcept
    {
        // Works on the magnitude and gives the sign back at the end, so the exponent -2a is never
        // positive and exp cannot overflow for large input.
        const Pair a = delaylanes::abs (u);
        const Mask small = a < Pair::all (0.0625f);
        const Pair a2 = u * u;
        // Odd Taylor series of tanh up to the seventh power. Near zero the closed form below would
        // subtract two almost equal numbers in 1 - e and lose digits.
        const Pair series = u * (Pair::all (1.0f) + a2 * (Pair::all (-1.0f / 3.0f) + a2 * (Pair::all (2.0f / 15.0f)
                                                      + a2 * Pair::all (-17.0f / 315.0f))));
        if (small.both())
            return series;
        const int lanes = small.bits();
        const Pair minusTwoA = Pair::all (-2.0f) * a;
        // A lane covered by the series skips its exp call. Its e of 0 yields a meaningless 1 in
        // large, which the select throws away.
        const Pair e = Pair::of ((lanes & 1) ? 0.0f : std::exp (minusTwoA.left()),
                                 (lanes & 2) ? 0.0f : std::exp (minusTwoA.right()));
        const Pair large = delaylanes::copysign ((Pair::all (1.0f) - e) / (Pair::all (1.0f) + e), u);
        return delaylanes::select (small, series, large);
    }

    // delaymath::logCoshSlope in both lanes.
    Pair logCoshSlopePair (Pair u, Pair v, Pair tv, Pair tu) noexcept
    {
        const Pair d = u - v;
        const Pair ad = delaylanes::abs (d);
        const Mask tiny = ad <= Pair::all (1e-6f);
        const Mask large = ad >= Pair::all (0.5f);
        const int tinyLanes = tiny.bits(), largeLanes = large.bits();

        Pair result = Pair::all (0.0f);
        // A value of 3 means both lanes are tiny or large, so the middle route has nothing to do.
        if ((tinyLanes | largeLanes) != 3)
        {
            const Pair d2 = d * d;
            // Nested Taylor series for cosh d - 1 and, next, sinh d. Keeping the 1 out preserves
            // the small part that cosh d itself would round away.
            const Pair coshMinusOne = Pair::all (0.5f) * d2 * (Pair::all (1.0f) + d2 * Pair::all (1.0f / 12.0f)
                                        * (Pair::all (1.0f) + d2 * Pair::all (1.0f / 30.0f) * (Pair::all (1.0f) + d2 * Pair::all (1.0f / 56.0f))));
            const Pair sinhD = d * (Pair::all (1.0f) + d2 * Pair::all (1.0f / 6.0f)
                                    * (Pair::all (1.0f) + d2 * Pair::all (1.0f / 20.0f) * (Pair::all (1.0f) + d2 * Pair::all (1.0f / 42.0f))));
            // Uses cosh(v + d) / cosh v = cosh d + tanh v * sinh d, so the difference of two
            // logarithms becomes the single log(1 + z) and needs only the tanh already known for
            // v.
            const Pair z = coshMinusOne + tv * sinhD;
            const Pair w = Pair::all (1.0f) + z;
            const Mask unit = w == Pair::all (1.0f);
            const int skip = tinyLanes | largeLanes | unit.bits();
            const Pair logs = Pair::of ((skip & 1) ? 0.0f : std::log (w.left()), (skip & 2) ? 0.0f : std::log (w.right()));
            // Recovers log(1 + z) for small z: the factor z / (w - 1) makes up for the rounding in
            // w = 1 + z. Where w rounds to exactly 1 that factor divides by zero, so z itself is
            // taken, which is the limit.
            const Pair logW = delaylanes::select (unit, z, logs * (z / (w - Pair::all (1.0f))));
            // A lane with d = 0 produces NaN here. It counts as tiny, so the next select replaces
            // it.
            result = logW / d;
        }
        if (tinyLanes != 0)
            result = delaylanes::select (tiny, Pair::all (0.5f) * (tu + tv), result);
        if (largeLanes != 0)
        {
            // Done in double, since the two log cosh values can be large and close together. The
            // step is at least 0.5 here, so the division is well behaved.
            float r[2];
            result.store (r);
            const float uu[2] = { u.left(), u.right() }, vv[2] = { v.left(), v.right() };
            for (int k = 0; k < 2; ++k)
                if ((largeLanes >> k) & 1)
                    r[k] = (float) ((logCosh ((double) uu[k]) - logCosh ((double) vv[k])) / ((double) uu[k] - (double) vv[k]));
            result = Pair::load (r);
        }
        return result;
    }

    // |v| >= limit bends v softly towards the sign of v (the write limiters and the tap clip).
    Pair softLimit (Pair v, float threshold, float scale) noexcept
    {
        // When neither lane reaches the threshold the input comes back bit for bit. Otherwise both
        // are bent and the select keeps the untouched value for the lane below. With threshold 1
        // and scale 2, v = -3 enters rationalClip as (3 - 1) * 0.5 = 1, and the result gets the
        // minus sign back. The scale must not be zero.
        const Pair av = delaylanes::abs (v);
        const Mask over = av >= Pair::all (threshold);
        if (! over.any())
            return v;
        const Pair bent = delaylanes::copysign (Pair::all (threshold) + Pair::all (scale) * delaylanes::rationalClip ((av - Pair::all (threshold)) * Pair::all (1.0f / scale)), v);
        return delaylanes::select (over, bent, v);
    }
}

// Handles samples from start up to but not including n, and returns the index of the first one not
// yet written: n normally, or i + 1 after the guard has reset the engine at sample i. In the
// second case the caller has to call again for the rest.
int DelayEngine::processRun (const float* inL, const float* inR, float* outL, float* outR, int start, int n, const DelayParams& p) noexcept
{
    BlockSetup b;
    // Has to come first, because the mode, the read limit, dp and the delay targets below are all
    // taken from b.
    beginBlock (p, b);

    const int mode = b.mode;
    const bool isTape = mode == tape, isAnalog = mode == analog;
    const float loFiTarget = limit (p.loFi, 0.0f, 1.0f);
    const float sr = (float) sampleRate;
    const Pair maxRead = Pair::all (b.maxRead), one = Pair::all (1.0f);
    const Pair dp = Pair::all (b.dp);
    const bool freezeOn = p.freeze;
    const Pair target = Pair::of (b.target[0], b.target[1]);

    // Fades that sit at their targets stay there for the whole run: their per-sample steps would
    // only write the targets again, so they are set once and their shapes taken once.
    const float pingPongGoal = pingPongTarget ? 1.0f : 0.0f;
    // Exact float comparison works because each ramp is clamped onto its target. One fade still
    // moving is enough to run all the ramps on every sample of the run.
    const bool steady = (freezeOn ? (freezeFade == 1.0f && inputGain == 0.0f) : (freezeFade == 0.0f && inputGain == 1.0f))
                     && pingPongFade == pingPongGoal && modeFade == modeTarget && patternFade == patternTarget
                     && loFi == loFiTarget && (! styleActive || styleFade == styleTarget);
    float pp = 0.0f, fade = 0.0f, freezeShape = 0.0f, ps = 0.0f, sf = 0.0f;
    // Shared by the steady case, which calls it once, and by the ramps, which call it each sample.
    // The linear fades stay in the members; only these eased copies reach the audio.
    auto takeShapes = [&]
    {
        pp = smoothstep (pingPongFade);
        fade = smoothstep (modeFade);
        freezeShape = freezeFade > 0.0f ? smoothstep (freezeFade) : 0.0f;
        ps = smoothstep (patternFade);
        sf = styleActive ? smoothstep (styleFade) : 0.0f;
    };
    if (steady)
    {
        freezeFade = freezeOn ? 1.0f : 0.0f;
        inputGain = freezeOn ? 0.0f : 1.0f;
        pingPongFade = pingPongGoal;
        modeFade = modeTarget;
        patternFade = patternTarget;
        loFi = loFiTarget;
        if (styleActive)
            styleFade = styleTarget;
        takeShapes();
    }

    // Delay times: the first block starts at its targets.
    for (int c = 0; c < 2; ++c)
        if (curDelay[c] < 0.0f)
            curDelay[c] = newDelay[c] = b.target[c];

    // The run's state in lanes.
    Pair cur = Pair::load (curDelay), rate = Pair::load (glideRate);
    Pair lfo = Pair::load (lfoPhase), flut = Pair::load (flutterPhase), tri = Pair::load (triPhase);
    Pair expE = Pair::load (expEnv), compE = Pair::load (compEnv);
    Pair prevU = Pair::load (satPrevU), prevT = Pair::load (satPrevT);
    Pair holdPhase = Pair::load (loFiHoldPhase), held = Pair::load (loFiHeld);
    Pair wetOut = Pair::load (wet);
    delaylanes::Bits hiss = delaylanes::Bits::of (modeHissState[0], modeHissState[1]);
    // These lane copies hold the running filter state during the loop, so the member filters are
    // out of date until storeState.
    delaylanes::SvfPair lowCutF, highCutF, tapeLowF, bumpF, outBumpF, bbd1F, bbd2F, loFiF, tapLowF, tapHighF;
    lowCutF.load (fbLowCut[0], fbLowCut[1]);
    highCutF.load (fbHighCut[0], fbHighCut[1]);
    tapeLowF.load (tapeLowPass[0], tapeLowPass[1]);
    bumpF.load (tapeBump[0], tapeBump[1]);
    outBumpF.load (tapeOutBump[0], tapeOutBump[1]);
    bbd1F.load (bbdLowPass1[0], bbdLowPass1[1]);
    bbd2F.load (bbdLowPass2[0], bbdLowPass2[1]);
    loFiF.load (loFiLowPass[0], loFiLowPass[1]);
    tapLowF.load (tapLowCut[0], tapLowCut[1]);
    tapHighF.load (tapHighCut[0], tapHighCut[1]);
    delaylanes::RotorPair wowR, flutterR;
    RandomPair wowRandom, flutterRandom;
    wowRandom.load (wowNoise[0], wowNoise[1]);
    flutterRandom.load (flutterNoise[0], flutterNoise[1]);
    auto loadRotors = [&]
    {
        wowR.load (wowRotor[0], wowRotor[1]);
        flutterR.load (flutterRotor[0], flutterRotor[1]);
        wowRandom.glide.load (wowNoiseRotor[0], wowNoiseRotor[1]);
        flutterRandom.glide.load (flutterNoiseRotor[0], flutterNoiseRotor[1]);
    };
    loadRotors();

    // Separate from storeState because syncRotors takes no arguments and can see the phases only
    // through the members.
    auto storePhases = [&]
    {
        lfo.store (lfoPhase);
        flut.store (flutterPhase);
        wowRandom.store (wowNoise[0], wowNoise[1]);
        flutterRandom.store (flutterNoise[0], flutterNoise[1]);
    };
    // Covers just what lives in locals. Fades, crossfade positions, tap smoothing and the diffuser
    // are changed in the members directly. A new lane local that carries state between samples
    // needs a line here as well as its load above.
    auto storeState = [&]
    {
        cur.store (curDelay);
        rate.store (glideRate);
        storePhases();
        tri.store (triPhase);
        expE.store (expEnv);
        compE.store (compEnv);
        prevU.store (satPrevU);
        prevT.store (satPrevT);
        holdPhase.store (loFiHoldPhase);
        held.store (loFiHeld);
        wetOut.store (wet);
        modeHissState[0] = hiss.left();
        modeHissState[1] = hiss.right();
        lowCutF.store (fbLowCut[0], fbLowCut[1]);
        highCutF.store (fbHighCut[0], fbHighCut[1]);
        tapeLowF.store (tapeLowPass[0], tapeLowPass[1]);
        bumpF.store (tapeBump[0], tapeBump[1]);
        outBumpF.store (tapeOutBump[0], tapeOutBump[1]);
        bbd1F.store (bbdLowPass1[0], bbdLowPass1[1]);
        bbd2F.store (bbdLowPass2[0], bbdLowPass2[1]);
        loFiF.store (loFiLowPass[0], loFiLowPass[1]);
        tapLowF.store (tapLowCut[0], tapLowCut[1]);
        tapHighF.store (tapHighCut[0], tapHighCut[1]);
        wowR.store (wowRotor[0], wowRotor[1]);
        flutterR.store (flutterRotor[0], flutterRotor[1]);
        wowRandom.glide.store (wowNoiseRotor[0], wowNoiseRotor[1]);
        flutterRandom.glide.store (flutterNoiseRotor[0], flutterNoiseRotor[1]);
    };

    const bool glides = isTape || isAnalog;
    const Pair glideC = Pair::all (glideCoef), glideRateC = Pair::all (glideRateCoef);
    const Pair halfMinOffset = Pair::all (0.5f * minOffset);
    // Halved because they multiply (1 + wow) and (1 + flutter), which swing between about 0 and 2;
    // the full depth is reached at the top.
    const Pair halfWow = Pair::all (0.5f * wowDepthSamples), halfFlutter = Pair::all (0.5f * flutterDepthSamples);

    for (int i = start; i < n; ++i)
    {
        // Ramps
        if (! steady)
        {
            if (freezeOn)
            {
                // The frozen signal fades in while the input fades out at the same step, and the
                // other way round on release.
                freezeFade = std::min (freezeFade + slowStep, 1.0f);
                inputGain = std::max (inputGain - slowStep, 0.0f);
            }
            else
            {
                freezeFade = std::max (freezeFade - slowStep, 0.0f);
                inputGain = std::min (inputGain + slowStep, 1.0f);
            }
            pingPongFade = moveTowards (pingPongFade, pingPongGoal, slowStep);
            modeFade = moveTowards (modeFade, modeTarget, rampStep);
            patternFade = moveTowards (patternFade, patternTarget, rampStep);
            loFi = moveTowards (loFi, loFiTarget, slowStep);
            if (styleActive)
                styleFade = moveTowards (styleFade, styleTarget, slowStep);
            takeShapes();
        }
        if (styleActive)
            styles.advancePhases();

        // Due at samples 0, 64, 128 and so on of the run, in Tape only, where the rotors turn. The
        // order matters: phases go out to the members, the rotors are renewed there, then the
        // lanes pick them up.
        if (((i - start) & 63) == 0 && isTape)
        {
            storePhases();
            syncRotors();
            loadRotors();
        }

        // Lo-fi resolution, every 16th sample (once while lo-fi holds still)
        if (((i - start) & 15) == 0 && (! steady || i == start))
        {
            // Each third of lo-fi halves the rate. At loFi = 1 it is sr / 8 with 2^7 = 128 steps
            // per unit; at 0.5 it is about 0.354 sr with 2^11 = 2048 steps.
            const float r = sr * std::exp2 (-3.0f * loFi);
            loFiRate = limit (r / sr, 0.01f, 1.0f);
            loFiSteps = std::exp2 (15.0f - 8.0f * loFi);
            const float cutoff = std::min (0.45f * sr, 0.45f * r);
            // Small moves are skipped to spare the filter design during a ramp. At sr = 48000 and
            // loFi = 1, r is 6000 and the cutoff 2700.
            if (std::abs (cutoff - loFiCutoff) > 1.0f)
            {
                loFiCutoff = cutoff;
                for (auto& f : loFiLowPass)
                    f.designLowPass (std::max (cutoff, 5.0f), 1.0 / 1.4144272);
                // Only the coefficients are taken over: the filter memory in the members is stale
                // during the run.
                loFiF.loadCoefficients (loFiLowPass[0], loFiLowPass[1]);
            }
        }

        // a. Delay time: glide (Tape, Analog) or crossfade (Digital, Diffuse)
        if (glides)
        {
            // The delay may change by at most half a sample per sample, which keeps the playback
            // speed between 0.5 and 1.5. A distance of 1000 with a coefficient of 0.001 asks for 1
            // and gets 0.5. The rate itself is smoothed, so the pitch bends in and out instead of
            // stepping.
            const Pair v = delaylanes::clamp ((target - cur) * glideC, Pair::all (-0.5f), Pair::all (0.5f));
            rate = rate + (v - rate) * glideRateC;
            cur = cur + rate;
        }
        else if (! (xfading[0] && xfading[1]))
        {
            // A difference of up to half a sample is left alone. A lane already fading keeps its
            // goal; if the target has moved on by then, a new fade starts after this one ends.
            const Mask jump = delaylanes::abs (target - cur) > Pair::all (0.5f);
            if (jump.any())
                for (int c = 0; c < 2; ++c)
                    if (! xfading[c] && ((jump.bits() >> c) & 1))
                    {
                        newDelay[c] = b.target[c];
                        xfadePos[c] = 0.0f;
                        xfading[c] = true;
                    }
        }

        // b. Modulation offset
        Pair m = Pair::all (0.0f);
        if (isAnalog)
        {
            tri = tri + Pair::all (lfoInc);
            tri = delaylanes::select (tri >= one, tri - one, tri);
            // Triangle between 0 and the full depth: tri = 0 gives the depth, 0.25 half of it, 0.5
            // gives 0.
            m = Pair::all (2.0f * modDepthSamples) * delaylanes::abs (tri - Pair::all (0.5f));
        }
        else if (isTape)
        {
            // Both phases advance in step with the rotors but do not enter m, which comes from the
            // rotors' sines. They are kept for storePhases.
            lfo = lfo + Pair::all (wowInc);
            lfo = delaylanes::select (lfo >= one, lfo - one, lfo);
            flut = flut + Pair::all (flutterInc);
            flut = delaylanes::select (flut >= one, flut - one, flut);
            wowR.step();
            flutterR.step();
            const Pair wow = Pair::all (0.7f) * wowR.s + Pair::all (0.3f) * wowRandom.step();
            const Pair fl = Pair::all (0.6f) * flutterR.s + Pair::all (0.4f) * flutterRandom.step();
            m = halfMinOffset + halfWow * (one + wow) + halfFlutter * (one + fl);
        }
        else if (modDepthSamples > 0.0f)
        {
            lfo = lfo + Pair::all (lfoInc);
            lfo = delaylanes::select (lfo >= one, lfo - one, lfo);
            // The sine is shifted to 0 to 1, so modulation only lengthens the delay and cannot
            // push a short one below its set value.
            m = Pair::all (modDepthSamples) * (delaylanes::sinTurns (lfo) + one) * Pair::all (0.5f);
        }
        if (styleActive && styles.hasMotion())
            m = m + styles.motionPair (freezeFade, sf);

        // c. Read
        Pair x;
        // The fast route needs both lanes free of a fade. The test does not look at the mode, so a
        // fade begun in Digital still finishes after a switch to Tape.
        if (! xfading[0] && ! xfading[1])
            x = delaylanes::readPair (mainLine[0], mainLine[1], delaylanes::clamp (cur + m, one, maxRead));
        else
        {
            float xs[2], cd[2], mm[2];
            cur.store (cd);
            m.store (mm);
            for (int c = 0; c < 2; ++c)
            {
                const auto& line = mainLine[c];
                if (! xfading[c])
                    xs[c] = line.read (std::clamp (cd[c] + mm[c], 1.0f, b.maxRead));
                else
                {
                    xfadePos[c] += 1.0f / (float) xfadeLength;
                    if (xfadePos[c] >= 1.0f)
                    {
                        // On the last step the old distance becomes the new one before the reads,
                        // so both reads meet at the same place and the hand-over is seamless.
                        cd[c] = newDelay[c];
                        xfading[c] = false;
                        xfadePos[c] = 1.0f;
                    }
                    // Raised cosine: position 0 gives weight 0, 0.5 gives 0.5 and 1 gives 1.
                    const float w = 0.5f - 0.5f * sinTurns (0.25f - 0.5f * xfadePos[c]);
                    xs[c] = w * line.read (std::clamp (newDelay[c] + mm[c], 1.0f, b.maxRead))
                          + (1.0f - w) * line.read (std::clamp (cd[c] + mm[c], 1.0f, b.maxRead));
                }
            }
            cur = Pair::load (cd);
            x = Pair::load (xs);
        }
        // Kept before decoding, colour and saturation, for the freeze below to write back.
        const Pair raw = x;

        // d. Analog decoding (expander), also for material written in Analog before a switch
        bool decode[2];
        for (int c = 0; c < 2; ++c)
        {
            // Until the countdown ends, the lane follows analogDecodeFlag instead of the current
            // mode, since the line still holds older material.
            if (analogDecodeCountdown[c] > 0)
            {
                --analogDecodeCountdown[c];
                decode[c] = analogDecodeFlag;
            }
            else
                decode[c] = isAnalog;
        }
        if (decode[0] || decode[1])
        {
            const Mask on = Mask::of (decode[0], decode[1]);
            const Pair undecoded = x;
            // Undoes the gain of the encoder near the end of the loop, which has the same formula
            // and the same limit of 16. An envelope of 0.0625 gives 0.25 / 0.25 = 1, one of 0.25
            // gives a gain of 0.5, undone here by doubling. The 1e-12 prevents a division by zero
            // in silence.
            const Pair decoded = x / delaylanes::min (Pair::all (0.25f) / delaylanes::sqrt (expE + Pair::all (1e-12f)), Pair::all (16.0f));
            x = delaylanes::select (on, decoded, x);
            // Follows the signal as it lies in the line, not the decoded one, because the
            // encoder's envelope also follows its own compressed output. It moves after the gain
            // is taken, as there.
            expE = delaylanes::select (on, delaylanes::envelopeStep (expE, undecoded * undecoded, envAttack, envRelease), expE);
        }

        // e. Mode colour
        if (isAnalog)
            x = bbd2F.process (bbd1F.process (x));
        else if (mode == diffuse)
        {
            float xs[2];
            x.store (xs);
            const float g = diffuserGain;
            for (int c = 0; c < 2; ++c)
            {
                const float e = c == 0 ? 1.0f : rightDiffuserFactor;
                float y = xs[c];
                for (int j = 0; j < 4; ++j)
                {
                    // One of four all-pass stages in series: v goes into the line and d - g * v
                    // comes out, which smears the echo in time but leaves its spectrum level. The
                    // read has to come before the write.
                    auto& dl = diffuser[c][j];
                    const float d = dl.read (std::clamp ((float) diffuserLength[j] * e - 1.0f, 1.0f, (float) (dl.size() - 4)));
                    const float v = y + g * d;
                    dl.write (v);
                    y = d - g * v;
                }
                xs[c] = y;
            }
            x = Pair::load (xs);
        }

        // f. Feedback tone
        x = highCutF.process (lowCutF.process (x));
        if (isTape)
            x = bumpF.process (tapeLowF.process (x));

        // g. Style
        if (styleActive)
        {
            const Pair y = styles.processPair (x, rightStyleFactor);
            x = x + (y - x) * Pair::all (sf);
        }

        // h. Feedback saturator, antiderivative anti-aliased
        const Pair u = x * Pair::all (driveGain);
        const Pair tu = tanhPair (u);
        // Needs the previous input and its tanh as a matching pair, so prevU and prevT are
        // replaced together and only after this call.
        const Pair s = logCoshSlopePair (u, prevU, prevT, tu);
        prevU = u;
        prevT = tu;
        Pair y = Pair::all (0.8f) * s * Pair::all (driveGainInv);
        {
            const Pair ay = delaylanes::abs (y);
            const Mask over = ay > Pair::all (0.5f);
            if (over.any())
            {
                // Second, softer knee from 0.5 up to a ceiling of 1. The 0.8 before it and the
                // 1.25 after it cancel for quieter signals, and the result stays within 1.25.
                const Pair bent = delaylanes::copysign (delaylanes::min (Pair::all (0.5f) + Pair::all (0.5f) * delaylanes::rationalClip (Pair::all (2.0f) * (ay - Pair::all (0.5f))), one), y);
                y = delaylanes::select (over, bent, y);
            }
        }
        y = y * Pair::all (1.25f);

        // i. Lo-fi. Its anti-alias filter rests (cleared) while lo-fi is off and stays off.
        if (loFi > 1e-4f || loFiTarget > 0.0f)
        {
            // Also runs when lo-fi is only about to rise, so the filter has settled before its
            // output is heard.
            const Pair lowPassed = loFiF.process (y);
            if (loFi > 1e-4f)
            {
                holdPhase = holdPhase + Pair::all (loFiRate);
                const Mask hold = holdPhase >= one;
                if (hold.any())
                {
                    float ph[2], h[2], lp[2];
                    holdPhase.store (ph);
                    held.store (h);
                    lowPassed.store (lp);
                    for (int c = 0; c < 2; ++c)
                        if ((hold.bits() >> c) & 1)
                        {
                            // One subtraction is enough, as the phase was below 1 and loFiRate is
                            // at most 1. At a rate of 0.125 a new value is held every 8 samples.
                            ph[c] -= 1.0f;
                            // Rounds to the grid of loFiSteps: with 128 steps, 0.3 becomes 38 /
                            // 128 = 0.296875.
                            h[c] = std::round (lp[c] * loFiSteps) / loFiSteps;
                        }
                    holdPhase = Pair::load (ph);
                    held = Pair::load (h);
                }
                // The held signal takes over completely from loFi = 0.25; beyond that only rate
                // and resolution go on falling.
                y = y + (held - y) * Pair::all (std::min (4.0f * loFi, 1.0f));
            }
        }
        else
            loFiF.clear();

        // j. Feedback signal and wet value
        const Pair fb = y;
        Pair w = isTape ? outBumpF.process (y) : y;

        // k. Built-in pattern taps
        if (currentPattern >= 1 && currentPattern <= 6 && patternFade > 0.0f)
        {
            const auto& row = kTapPatterns[currentPattern];
            Pair sum = Pair::all (0.0f);
            for (int k = 0; k < row.taps; ++k)
                sum = sum + Pair::all (patternGain[k])
                          * delaylanes::readPair (mainLine[0], mainLine[1],
                                                  delaylanes::clamp (Pair::all (row.position[k]) * (cur + dp) - dp + m, one, maxRead));
            // Taps read the encoded line, so they need expanding too. 4 * sqrt(expE) is the
            // inverse of the encoder gain, taken from the envelope at the main read and not from
            // one per tap.
            if (isAnalog)
                sum = sum * (Pair::all (4.0f) * delaylanes::sqrt (expE + Pair::all (1e-12f)));
            w = w + Pair::all (ps) * tapHighF.process (tapLowF.process (sum));
        }
        wetOut = w;

        // Custom taps
        if (currentPattern == 7 && patternFade > 0.0f)
        {
            for (int k = 0; k < 8; ++k)
            {
                // All eight taps are smoothed, silent ones too, so a tap that is turned up is
                // already near its place.
                tapPos[k] += (tapPosTarget[k] - tapPos[k]) * tapSmoothCoef;
                tapLevel[k] += (tapLevelTarget[k] - tapLevel[k]) * tapSmoothCoef;
                tapPan[k] += (tapPanTarget[k] - tapPan[k]) * tapSmoothCoef;
            }
            Pair sum = Pair::all (0.0f);
            for (int k = 0; k < 8; ++k)
            {
                if (tapLevel[k] < 1e-5f)
                    continue;
                const Pair r = delaylanes::readPair (mainLine[0], mainLine[1],
                                                     delaylanes::clamp (Pair::all (tapPos[k]) * (cur + dp) - dp + m, one, maxRead));
                const float v = (r.left() + r.right()) * 0.5f * tapLevel[k] * 1.41421356f;
                // Constant-power pan: the left gets cos(theta) and the right sin(theta). At pan 0
                // both are 0.7071, which the 1.4142 above brings to 1; at pan -1 the left gets
                // 1.4142 and the right 0.
                const float theta = (tapPan[k] + 1.0f) * 0.125f;   // turns: (pan + 1) pi / 4
                sum = sum + delaylanes::sinTurns (Pair::of (0.25f - theta, theta)) * Pair::all (v);
            }
            tapMain += (tapMainTarget - tapMain) * tapSmoothCoef;
            Pair v = sum;
            if (isAnalog)
                v = v * (Pair::all (4.0f) * delaylanes::sqrt (expE + Pair::all (1e-12f)));
            v = softLimit (tapHighF.process (tapLowF.process (v)), 1.0f, 1.0f);
            // The main echo slides from full level at ps = 0 to tapMain at ps = 1, while the taps
            // come in by the same ps.
            wetOut = wetOut * Pair::all ((tapMain - 1.0f) * ps + 1.0f) + Pair::all (ps) * v;
        }

        // Line writes, straight or ping-pong
        const float xl = inL[i], xr = inR[i];
        const float fbGain = feedbackGain;
        const Pair straight = Pair::all (inputGain) * Pair::of (xl, xr) + Pair::all (fbGain) * fb;
        // The mono input enters on the left only and each side feeds the other, so the echoes
        // alternate, left first.
        const Pair crossed = Pair::of (inputGain * (xl + xr) * 0.5f + fbGain * fb.right(), fbGain * fb.left());
        Pair v = straight + (crossed - straight) * Pair::all (pp);

        // Analog encoding (compressor and the chip's clipping)
        if (isAnalog)
        {
            v = v * delaylanes::min (Pair::all (0.25f) / delaylanes::sqrt (compE + Pair::all (1e-12f)), Pair::all (16.0f));
            // Fed with v after the gain, which makes this a feedback compressor whose envelope the
            // expander can rebuild from the line alone.
            compE = delaylanes::envelopeStep (compE, v * v, envAttack, envRelease);
            Pair z = Pair::all (bbdClipDrive) * v;
            const Pair az = delaylanes::abs (z);
            const Mask over = az > Pair::all (0.65f);
            if (over.any())
            {
                // Bends above 0.65 and stops at 1. Dividing by the drive afterwards restores the
                // level, so v ends within 1 / bbdClipDrive, which must not be zero.
                const Pair bent = delaylanes::copysign (delaylanes::min (Pair::all (0.65f) + Pair::all (0.35f) * delaylanes::rationalClip ((az - Pair::all (0.65f)) / Pair::all (0.35f)), one), z);
                z = delaylanes::select (over, bent, z);
            }
            v = z / Pair::all (bbdClipDrive);
        }

        // Mode hiss
        if (modeHissLevel > 0.0f)
        {
            hiss = delaylanes::xorshift (hiss);
            // Added after the compressor's envelope has been taken, so hiss does not pull the gain
            // down.
            v = v + Pair::all (modeHissLevel) * delaylanes::bipolar (hiss);
        }

        // Write limiter
        v = softLimit (v, 1.0f, 2.0f);

        // Freeze: the line is rewritten with its own output
        if (freezeFade > 0.0f)
        {
            // With ping-pong the frozen sides swap on every pass. Blending after the limiter means
            // that at full freeze input, feedback and hiss no longer reach the line, and in Analog
            // the loop stays encoded as it was.
            const Pair goal = raw + (raw.swapped() - raw) * Pair::all (pp);
            v = v + Pair::all (freezeShape) * (goal - v);
        }

        // Write
        mainLine[0].write (v.left());
        mainLine[1].write (v.right());

        // Output with width, and the guard
        const float L = fade * wetOut.left(), R = fade * wetOut.right();
        const float mid = (L + R) * 0.5f, side = (L - R) * 0.5f * width;
        const float oL = mid + side, oR = mid - side;
        // Written as a negated <= so that NaN, for which every comparison is false, trips it as
        // well as values beyond 1e6.
        if (! (std::abs (oL) <= 1e6f) || ! (std::abs (oR) <= 1e6f))
        {
            // Must precede reset and be followed by the return: storing the lanes afterwards would
            // put the broken state back into the members.
            storeState();
            reset();
            outL[i] = outR[i] = 0.0f;
            return i + 1;
        }
        outL[i] = oL;
        outR[i] = oR;
    }
    storeState();
    return n;
}

} // namespace vh
