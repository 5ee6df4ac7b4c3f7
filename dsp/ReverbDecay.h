#pragma once

#include "dsp/ReverbParams.h"

namespace vh
{

// The reverb's frequency-dependent decay as a small analytic model: three band decay times, the loop
// gains of one recirculating delay, and the decay time at one frequency relative to the nominal one.
// The engine applies bandLoopGains to each network line; the display draws decayResponseAt. Pure
// functions: no state, no allocation, any thread.
struct BandDecay
{
    float midSeconds = 1.0f;
    float lowSeconds = 1.0f;
    float highSeconds = 1.0f;
    float dampingHz = 11000.0f;
    float bassXoverHz = 300.0f;
    bool frozen = false;
};

struct LoopGains
{
    float mid = 1.0f;
    float lowRatio = 1.0f;
    float highRatio = 1.0f;
};

BandDecay bandDecayTimes (const ReverbParams& p) noexcept;
LoopGains bandLoopGains (const BandDecay& b, double loopSeconds) noexcept;
float decayResponseAt (const ReverbParams& p, float hz, double sampleRate) noexcept;

} // namespace vh
