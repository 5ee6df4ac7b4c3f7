#pragma once

namespace vh
{

// The saturator's level compensation: for every style, drive step (0..36 dB) and level step
// (sine RMS 3 l - 36 dB, l = 0..12), the gain in dB that brings a driven and shaped sine, its DC
// removed, back to the power of the clean sine. It depends on the curves alone.
struct SatAutoGainTable
{
    static constexpr int styles = 8;
    static constexpr int drives = 37;
    static constexpr int levels = 13;

    float db[styles][drives][levels];
};

// The table, built on the first call (512 curve points per entry, a few tens of milliseconds) and
// shared by the whole process. The first call must not come from the audio thread: owners call it
// from prepare. Thread-safe.
const SatAutoGainTable& satAutoGainTable();

// One entry computed from scratch (the table's build step).
float satAutoGainEntry (int style, int driveStep, int levelStep) noexcept;

// The compensation in dB for a band: style clamped to 0..7, drive (dB, the parameter value)
// clamped to 0..36 and interpolated between whole-dB rows, and the band's mean-square envelope read
// as a level column L = (10 log10 (envelope + 1e-12) + 39) / 3, clamped to 0..12 and interpolated.
// A band at -18 dB mean square reads column 7, a silent one column 0. Non-finite inputs read as 0
// (drive) and silence (envelope). Pure, allocation-free.
float satAutoGainLookup (const float (&table)[SatAutoGainTable::styles][SatAutoGainTable::drives]
                                             [SatAutoGainTable::levels],
                         int style, float driveDb, double envelope) noexcept;

} // namespace vh
