/*
 * Turns the amp's knob values into filter designs and hands them to the running filters.
 * updateToneStack() compares the current values with those last applied and redesigns just the
 * group that changed, the three tone filters or the five cabinet filters. The tone stack is
 * designed for the oversampled rate and the cabinet for the plain one. designCabinet() keeps no
 * state, so the panel's curve uses it too.
 */
#include "modules/amp_space/Amp.h"

#include <cmath>

namespace vh
{

namespace
{
struct CabinetRow
{
    float lowCutHz, lowCutQ, resonanceHz, resonanceDb, resonanceQ, midHz, midDb, midQ, presenceHz, presenceDb, highCutHz;
};

constexpr CabinetRow cabinetRows[3] {
    { 75.0f, 0.75f, 110.0f, 2.0f, 1.0f, 2200.0f, 3.0f, 1.2f, 4200.0f, -4.0f, 5800.0f },   // "1x12 Open"
    { 90.0f, 1.1f, 120.0f, 3.0f, 1.4f, 1800.0f, 2.0f, 1.0f, 3500.0f, -3.0f, 5200.0f },    // "2x12 Closed"
    { 80.0f, 1.3f, 100.0f, 4.0f, 1.6f, 2600.0f, 4.0f, 1.5f, 5000.0f, -6.0f, 4800.0f },    // "4x12 Vintage"
};

// force: jump with cleared states whatever the section counts; otherwise ramp over 64 ticks.
void apply (FilterCascade& cascade, const BandDesign& design, bool force) noexcept
{
    if (force)
    {
        cascade.count = -1;   // a count that never matches makes setDesign jump and clear
        cascade.setDesign (design, 1);
    }
    else
        cascade.setDesign (design, 64);
}
} // namespace

// Returns false and leaves designs untouched for an index without a table row, so callers must
// check the result before reading them.
bool designCabinet (int cabinetIndex, BandDesign designs[5], float micPercent, double rate) noexcept
{
    if (cabinetIndex < 0 || cabinetIndex > 2)
        return false;
    const auto& r = cabinetRows[cabinetIndex];
    // The mic position darkens the cabinet. For row 0, going from 0 to 100 moves the mid bell from
    // 2200 Hz at +5 dB to 1870 Hz at 0 dB, and the high cut from 7250 to 4350 Hz.
    const float m = 0.01f * micPercent;
    designBandFilter (designs[0], BandType::lowCut, 1, (double) r.lowCutHz, 0.0, (double) r.lowCutQ, rate);
    designBandFilter (designs[1], BandType::bell, 0, (double) r.resonanceHz, (double) (r.resonanceDb + 1.5f * m),
                      (double) r.resonanceQ, rate);
    designBandFilter (designs[2], BandType::bell, 0, (double) (r.midHz * (1.0f - 0.15f * m)),
                      (double) (r.midDb + 2.0f - 5.0f * m), (double) r.midQ, rate);
    designBandFilter (designs[3], BandType::bell, 0, (double) r.presenceHz, (double) r.presenceDb, 2.0, rate);
    designBandFilter (designs[4], BandType::highCut, 3, (double) (r.highCutHz * (1.25f - 0.5f * m)), 0.0, 0.75, rate);
    return true;
}

void AmpCab::updateToneStack (bool force)
{
    const float model = (float) std::lround (amp.get());
    const float tone[4] { model, bass.get(), mid.get(), treble.get() };
    const int cabinetIndex = (int) std::lround (cab.get());
    const float micValue = mic.get();

    bool toneChanged = false;
    // Written as a negated <= so that a NaN counts as a change.
    for (int i = 0; i < 4; ++i)
        toneChanged = toneChanged || ! (std::abs (tone[i] - lastTone[i]) <= 0.0001f);
    const bool cabinetChanged = force || cabinetIndex != lastCab || std::abs (micValue - lastMic) > 0.05f;

    if (force || toneChanged)
    {
        const float b = (tone[1] - 5.0f) / 5.0f, m = (tone[2] - 5.0f) / 5.0f, t = (tone[3] - 5.0f) / 5.0f;
        BandDesign d;
        designBandFilter (d, BandType::lowShelf, 0, 110.0, (double) (12.0f * b), 0.6, oversampledRate);
        apply (toneStack[0], d, force);
        designBandFilter (d, BandType::bell, 0, model == 2.0f ? 750.0 : 600.0,
                          (double) (10.0f * m - (std::max (b, 0.0f) + std::max (t, 0.0f))), 0.7, oversampledRate);
        apply (toneStack[1], d, force);
        designBandFilter (d, BandType::highShelf, 0, 2800.0, (double) (12.0f * t), 0.6, oversampledRate);
        apply (toneStack[2], d, force);
        // Stored only after a redesign, so slow drift adds up until it passes the threshold.
        for (int i = 0; i < 4; ++i)
            lastTone[i] = tone[i];
    }

    if (cabinetChanged)
    {
        BandDesign designs[5];
        if (designCabinet (cabinetIndex, designs, micValue, sampleRate))
            for (int s = 0; s < 5; ++s)
                apply (cabinet[s], designs[s], force);
        // Recorded even when the index has no built-in design, so that returning to a built-in
        // cabinet counts as a change.
        lastCab = cabinetIndex;
        lastMic = micValue;
    }
}

} // namespace vh
