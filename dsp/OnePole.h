#pragma once

#include <cmath>

namespace vh
{

// One-pole smoother: each step moves a state a fixed fraction of the way toward a target,
//     state += (target - state) * coefficient,
// so a coefficient of 1 jumps and 0 holds. Meter and display ballistics step once per timer tick;
// envelope and gain smoothers in modules once per sample or sub-block.
//
// Free functions on the caller's value: no state of their own, no allocation, no locks. Any
// thread, on a value that thread owns; safe on the audio thread.

// Steps state toward target and returns the new state.
template <typename T>
inline T onePoleStep (T& state, T target, T coefficient) noexcept
{
    state += (target - state) * coefficient;
    return state;
}

// The coefficient whose steps reach 1 - 1/e of a jump after timeSeconds at stepsPerSecond steps:
// 1 - exp(-1 / (time * rate)). A time of zero or less, or a NaN or non-positive rate, gives 1 (a
// jump), so a bad setting never leaves the smoother stuck. Calls exp: compute once per block.
inline double onePoleCoefficient (double timeSeconds, double stepsPerSecond) noexcept
{
    const double steps = timeSeconds * stepsPerSecond;
    return steps > 0.0 ? 1.0 - std::exp (-1.0 / steps) : 1.0;
}

// The same smoother's retention, the share of the old state a step keeps: exp(-1 / (time * rate)),
// which is 1 - onePoleCoefficient. It suits the owner that steps
//     state = target + (state - target) * retention,
// so that attack and release pick their retention per step. A time of zero or less, or a NaN or
// non-positive rate, gives 0 (a jump). Calls exp: compute once per block.
inline double onePoleRetention (double timeSeconds, double stepsPerSecond) noexcept
{
    const double steps = timeSeconds * stepsPerSecond;
    return steps > 0.0 ? std::exp (-1.0 / steps) : 0.0;
}

} // namespace vh
