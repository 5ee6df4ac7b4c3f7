/*
 * Turns a finished scan analysis into settings for the dynamic EQ's bands. Four stages run in a
 * fixed order and append candidate moves and user notes to shared lists: low cut, resonance cuts,
 * low-mid and harshness control, tonal balance. The order matters, because the resonance and
 * low-mid/harshness stages skip a spot that an earlier move already covers. suggest() then ranks
 * the moves by priority, drops those that do not fit, sorts the rest by frequency and writes them
 * as parameters, with tighter static gain limits for a full mix.
 */
#include "core/FrequencyText.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/DynEQScanRules.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vh
{

namespace eqscan
{
float roundHalfAway (float x) noexcept
{
    return std::round (x);
}

float roundToHalfDb (float x) noexcept
{
    // Doubling, rounding and halving gives steps of 0.5: 1.8 becomes 3.6, then 4, then 2.0.
    return std::round (2.0f * x) / 2.0f + 0.0f;   // + 0 turns -0 into 0
}

juce::String oneDecimal (float x)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", (double) x);
    // The C locale decides the decimal separator and a host can set one that uses a comma, so a
    // comma is turned back into a point.
    for (char* c = text; *c != 0; ++c)
        if (*c == ',')
            *c = '.';
    return text;
}

bool nearExistingMove (const std::vector<EqMove>& moves, float freqHz, float octaves) noexcept
{
    // Distance is measured in octaves, so the window widens with frequency: 800 and 1000 Hz are
    // 0.32 octave apart and count as near for a limit of 1/3.
    for (const auto& m : moves)
        if (m.type != BandType::lowCut && m.type != BandType::highCut
            && std::abs (std::log2 (freqHz / m.freqHz)) < octaves)
            return true;
    return false;
}
} // namespace eqscan

namespace
{
using namespace eqscan;

EqMove makeMove (int type, float freqHz, float gainDb, float q, int slope, float dynDb, bool autoThreshold,
                 float attackMs, float releaseMs, int priority)
{
    EqMove m;
    m.type = type;
    m.freqHz = freqHz;
    m.gainDb = gainDb;
    m.q = q;
    m.slope = slope;
    m.dynDb = dynDb;
    m.autoThreshold = autoThreshold;
    m.attackMs = attackMs;
    m.releaseMs = releaseMs;
    m.priority = priority;
    return m;
}

void addLowCut (const ScanAnalysis& a, std::vector<EqMove>& moves, juce::StringArray& notes)
{
    // The 15 % raise is multiplied out unrounded, so 90 Hz becomes 103 Hz and 80 Hz 92 Hz.
    double cutoff = 30.0;
    int slope = 3;
    const char* ending = "clears low-end build-up";
    switch (a.sourceClass)
    {
        case 1:
            // A lowest pitch of 150 Hz gives 0.62 * 150 = 93 Hz. The 75..120 Hz limit is applied
            // before the raise below, so a raised cutoff can reach 138 Hz.
            cutoff = a.pitchLowHz > 40.0f ? juce::jlimit (75.0f, 120.0f, 0.62f * a.pitchLowHz) : 90.0f;
            if (a.lowRatio > -14.0f)
                cutoff *= (double) 1.15f;
            slope = 2;
            ending = "below the voice";
            break;
        case 4:
            cutoff = a.lowRatio > -14.0f ? 80.0 * (double) 1.15f : 80.0;
            slope = 2;
            break;
        case 2: cutoff = 28.0; break;
        case 3: cutoff = 28.0; ending = "subsonic rumble only"; break;
        // A lowRatio under -16 allows the higher cutoff here and in the next case; otherwise the
        // cut stays low to keep the low end.
        case 5: cutoff = a.lowRatio < -16.0f ? 45.0 : 25.0; break;
        case 6: cutoff = a.lowRatio < -16.0f ? 50.0 : 30.0; slope = 2; break;
        case 7: cutoff = 20.0; ending = "subsonic rumble only"; break;
        default: break;
    }
    const float rounded = (float) std::round (cutoff);
    // Priority 100 is above the 80, 60 and 55 used by the next two stages, so their moves cannot
    // push the low cut out when bands run short.
    moves.push_back (makeMove (BandType::lowCut, rounded, 0.0f, 0.71f, slope, 0.0f, false, 10.0f, 150.0f, 100));
    notes.add ("Low cut " + juce::String ((int) rounded) + " Hz, " + juce::String (bandSlopeDbPerOct[slope])
               + " dB/oct - " + ending);
}

void addResonanceCuts (const ScanAnalysis& a, std::vector<EqMove>& moves, juce::StringArray& notes)
{
    // Counts accepted peaks, not examined ones, so rejected resonances do not use up the limit of
    // four.
    int accepted = 0;
    for (const auto& r : a.resonances)
    {
        if (accepted == 4)
            break;
        if (r.freqHz < 150.0f || r.freqHz > 12000.0f || r.gainDb < 4.0f)
            continue;
        // Peaks accepted earlier in this loop are in moves too, so of two resonances within a
        // third of an octave the one listed first wins.
        if (nearExistingMove (moves, r.freqHz, 1.0f / 3.0f))
            continue;
        if (a.sourceClass == SourceClass::bass && r.freqHz < 400.0f)
            continue;

        const float g = r.gainDb;
        // The static part stays small: a peak of 8 dB gives 0.3 * 4 = 1.2, stored as -1.0 dB, and
        // -2 dB is the limit.
        const float cut = 0.3f * (g - 4.0f);
        const float gain = cut > 2.0f ? -2.0f : -roundToHalfDb (cut) + 0.0f;
        const float q = juce::jlimit (2.0f, 10.0f, 1.2f * r.q);
        // The dynamic part may go deeper: the same 8 dB peak gets a range of 0.75 * 8 = 6 dB. At
        // 12 dB and above it stays at -9.
        const float dyn = juce::jlimit (-9.0f, -2.0f, -roundToHalfDb (0.75f * g));
        const float freq = roundHalfAway (r.freqHz);
        // Priorities run 80, 79, 78, 77 in order of acceptance, so among these peaks the later
        // ones are dropped first.
        moves.push_back (makeMove (BandType::bell, freq, gain, q, 3, dyn, true, 4.0f, 90.0f, 80 - accepted));
        if (accepted == 0)
            notes.add ("Dynamic cut " + formatFrequency (freq) + " up to " + oneDecimal (std::abs (dyn)) + " dB - resonance "
                       + oneDecimal (g) + " dB above its neighbours");
        ++accepted;
    }
    if (accepted >= 2)
        notes.add (juce::String (accepted) + " resonant peaks handled dynamically (auto threshold)");
}

// The loudest grid point strictly between two frequencies (the lower one wins a tie).
float peakBetween (const ScanAnalysis& a, float lowHz, float highHz, float fallbackHz)
{
    // freq keeps the fallback when no grid point lies inside the range.
    float best = -1e9f, freq = fallbackHz;
    for (int j = 0; j < 64; ++j)
        if (a.spectrumHz[j] > lowHz && a.spectrumHz[j] < highHz && a.spectrumDb[j] > best)
        {
            best = a.spectrumDb[j];
            freq = a.spectrumHz[j];
        }
    return freq;
}

void addLowMidAndHarshness (const ScanAnalysis& a, std::vector<EqMove>& moves, juce::StringArray& notes)
{
    if (a.sourceClass == SourceClass::bass)
        return;

    const float lowMidThreshold = a.sourceClass == SourceClass::vocal ? 4.0f : (a.sourceClass == SourceClass::fullMix ? 6.0f : 7.0f);
    if (a.lowMidRatio > lowMidThreshold)
    {
        const float peak = peakBetween (a, 180.0f, 500.0f, 300.0f);
        if (! nearExistingMove (moves, peak, 0.4f))
        {
            // The depth starts from 2 dB at the threshold: a vocal ratio of 6.5 gives 0.8 * 2.5 +
            // 2 = 4 dB. The 6 dB limit is reached 5 dB above the threshold.
            const float depth = juce::jlimit (2.0f, 6.0f, 0.8f * (a.lowMidRatio - lowMidThreshold) + 2.0f);
            // The static gain is 0, so this band works through its dynamic range alone.
            moves.push_back (makeMove (BandType::bell, roundHalfAway (peak), 0.0f, 1.2f, 3, -roundToHalfDb (depth), true,
                                       15.0f, 140.0f, 60));
            notes.add ("Low-mid build-up at " + formatFrequency (peak) + ": up to -" + oneDecimal (depth)
                       + " dB when it gets boxy");
        }
    }

    const float harshThreshold = a.sourceClass == SourceClass::vocal ? 1.0f : (a.sourceClass == SourceClass::fullMix ? 0.0f : 2.0f);
    if (a.harshRatio > harshThreshold)
    {
        const float peak = peakBetween (a, 2300.0f, 5500.0f, 3500.0f);
        if (! nearExistingMove (moves, peak, 0.4f))
        {
            // A full mix with a ratio of 2 gives 0.7 * 2 + 2 = 3.4 dB, which half-dB rounding
            // stores as a range of 3.5 dB.
            const float depth = juce::jlimit (2.0f, 5.0f, 0.7f * (a.harshRatio - harshThreshold) + 2.0f);
            // The frequency is rounded to steps of 10 Hz, so 3467 Hz becomes 3470 Hz.
            moves.push_back (makeMove (BandType::bell, roundHalfAway (peak / 10.0f) * 10.0f, 0.0f, 1.6f, 3,
                                       -roundToHalfDb (depth), true, 3.0f, 80.0f, 55));
            notes.add ("Harshness " + formatFrequency (peak) + ": dynamic, up to -" + oneDecimal (depth)
                       + " dB on the hard notes");
        }
    }
}
} // namespace

void DynEQ::suggest (const ScanAnalysis& analysis, Suggestion& out)
{
    if (! analysis.valid)
        return;

    std::vector<EqMove> moves;
    juce::StringArray notes;
    addLowCut (analysis, moves, notes);
    addResonanceCuts (analysis, moves, notes);
    addLowMidAndHarshness (analysis, moves, notes);
    eqscan::addTonalBalanceMoves (analysis, moves, notes);

    // The highest priorities win the bands; they are laid out from the lowest frequency up.
    std::stable_sort (moves.begin(), moves.end(), [] (const EqMove& x, const EqMove& y) { return x.priority > y.priority; });
    // Truncating relies on the priority order, so it has to stay between the two sorts. The stable
    // sort lets moves of equal priority keep the order in which the stages added them.
    if ((int) moves.size() > bandCount)
        moves.resize ((size_t) bandCount);
    std::stable_sort (moves.begin(), moves.end(), [] (const EqMove& x, const EqMove& y) { return x.freqHz < y.freqHz; });

    const bool fullMix = analysis.sourceClass == SourceClass::fullMix;
    for (int b = 0; b < bandCount; ++b)
    {
        const auto set = [&] (const char* key, float value) { out.set (bandParamId (*this, b, key), value); };
        if (b >= (int) moves.size())
        {
            // A band without a move is taken out of use and its dynamic range cleared; its other
            // parameters are not written.
            set ("use", 0.0f);
            set ("dyn", 0.0f);
            continue;
        }
        const auto& m = moves[(size_t) b];
        // In a full mix a static +3 dB becomes +1 dB, or 0 dB with a true peak above -1.5, and -4
        // dB becomes -2 dB. The dynamic range is not limited here.
        float gain = m.gainDb;
        if (fullMix)
        {
            // A full mix gets little static boost (none near full scale) and at most 2 dB of static cut.
            gain = std::min (analysis.truePeakDb > -1.5f ? 0.0f : 1.0f, gain);
            if (gain < -2.0f)
                gain = -2.0f;
        }
        set ("use", 1.0f);
        set ("on", 1.0f);
        set ("type", (float) m.type);
        set ("freq", m.freqHz);
        set ("gain", gain);
        set ("q", m.q);
        set ("slope", (float) m.slope);
        set ("dyn", m.dynDb);
        set ("auto", m.autoThreshold ? 1.0f : 0.0f);
        set ("thr", -30.0f);
        set ("att", m.attackMs);
        set ("rel", m.releaseMs);
        set ("place", 0.0f);
        set ("sc", 0.0f);
    }

    out.set (paramId (id, "autogain"), ! fullMix && ! (analysis.truePeakDb > -2.0f) ? 1.0f : 0.0f);
    if (fullMix)
        out.set (paramId (id, "linear"), 1.0f);

    // Notes are in stage order, so the low cut's note leads and later stages lose theirs once four
    // are taken.
    for (int i = 0; i < std::min (4, notes.size()); ++i)
        out.note (notes[i]);
}

} // namespace vh
