/*
 * Proposes broad static EQ moves, each with text for the user, that bring the analysed sound
 * closer to a target balance. With a sidechain reference the target is the reference's own
 * spectrum, compared at 64 points; otherwise it is a fixed octave-band profile chosen by source
 * class. Both paths go from wide to narrow and take the estimated effect of certain moves off the
 * remaining difference, so that later steps do not correct the same error twice. In both, a
 * positive difference means the material lacks level there and calls for a boost. Results are
 * appended to the caller's lists, and moves already in them influence where bells may go.
 */
#include "core/FrequencyText.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/DynEQScanRules.h"

#include <algorithm>
#include <cmath>

namespace vh::eqscan
{

namespace
{
// Typical octave-band balance by source class, 63 Hz .. 16 kHz (bands 1..9).
const float* typicalProfile (int sourceClass) noexcept
{
    static const float general[9] = { -4, 1, 2, 2, 1, -1, -3, -5, -10 };
    static const float vocal[9] = { -18, -4, 4, 4, 2, 0, -3, -7, -14 };
    static const float drums[9] = { 4, 2, 0, -1, -2, -2, -2, -3, -7 };
    static const float bass[9] = { 6, 6, 2, -2, -6, -10, -14, -20, -28 };
    static const float guitar[9] = { -14, -2, 3, 3, 2, 1, -1, -6, -14 };
    static const float fullMix[9] = { 3, 3, 1, 0, -1, -2.5f, -4, -6, -11 };
    static const float flat[9] = {};
    // An unknown class gets the flat profile, while classes 0, 5 and 6 share the general one. The
    // numbers must stay in step with the word table in classWord.
    switch (sourceClass)
    {
        case 0: case 5: case 6: return general;
        case 1: return vocal;
        case 2: return drums;
        case 3: return bass;
        case 4: return guitar;
        case 7: return fullMix;
        default: return flat;
    }
}

// Returns an empty word outside 0..7, so the index is never used to read past the table.
juce::String classWord (int sourceClass)
{
    static const char* words[] = { "material", "vocals", "drums", "bass", "guitars", "synths", "keys", "mixes" };
    return sourceClass >= 0 && sourceClass <= 7 ? words[sourceClass] : "";
}

// Fields not set here keep the defaults of EqMove. evaluateCandidateBand designs with slope 3 as
// well, so its prediction holds only while both agree.
EqMove staticMove (int type, float freqHz, float gainDb, float q, int priority)
{
    EqMove m;
    m.type = type;
    m.freqHz = freqHz;
    m.gainDb = gainDb;
    m.q = q;
    m.priority = priority;
    return m;   // slope 3, no dynamics, auto threshold off, 10 / 150 ms
}

// Both limits are inclusive. With no spectrum point in the range the result is 0, which the shelf
// step reads as nothing to correct.
float meanBetween (const float (&residualDb)[64], const ScanAnalysis& a, float lowHz, float highHz)
{
    float sum = 0.0f;
    int count = 0;
    for (int j = 0; j < 64; ++j)
        if (a.spectrumHz[j] >= lowHz && a.spectrumHz[j] <= highHz)
        {
            sum += residualDb[j];
            ++count;
        }
    return count > 0 ? sum / (float) count : 0.0f;
}

void matchReference (const ScanAnalysis& a, std::vector<EqMove>& moves, juce::StringArray& notes)
{
    float d[64], residual[64];
    for (int j = 0; j < 64; ++j)
        d[j] = a.beatSpectrumDb[j] - a.spectrumDb[j];
    // Repeats the end points, so the seven-point smoothing below can run to both edges of the
    // array.
    const auto at = [&d] (int j) { return d[std::clamp (j, 0, 63)]; };
    for (int j = 0; j < 64; ++j)
    {
        // Triangular weights 1-2-3-4-3-2-1 add up to 16, hence the divisor. This keeps single
        // narrow peaks from steering a move, and the limit of 9 dB stops extreme gaps from
        // dominating.
        const float s = (at (j - 3) + 2.0f * at (j - 2) + 3.0f * at (j - 1) + 4.0f * at (j) + 3.0f * at (j + 1)
                         + 2.0f * at (j + 2) + at (j + 3)) / 16.0f;
        residual[j] = juce::jlimit (-9.0f, 9.0f, s);
    }

    int made = 0;
    // Corrects 70 % of the mean difference, at most 4 dB: a mean of 3 dB asks for 2.1 dB before
    // rounding, and 6 dB asks for 4.2 and is held at 4. The shelf's response is then subtracted
    // from the residual, so the order of the calls matters: the second shelf and the bells work on
    // what is left.
    const auto shelf = [&] (int type, float lowHz, float highHz, float freqHz, int priority) {
        const float mean = meanBetween (residual, a, lowHz, highHz);
        if (std::abs (mean) <= 1.5f)
            return;
        const float gain = roundToHalfDb (juce::jlimit (-4.0f, 4.0f, 0.7f * mean));
        moves.push_back (staticMove (type, freqHz, gain, 0.71f, priority));
        evaluateCandidateBand (residual, a, type, freqHz, gain, 0.71f);
        ++made;
    };
    shelf (BandType::lowShelf, 35.0f, 100.0f, 100.0f, 45);
    shelf (BandType::highShelf, 8000.0f, 16000.0f, 8000.0f, 44);

    // Bells keep at least 0.6 octave away from these frequencies. Shelves that were in the list
    // before this function ran count too.
    std::vector<float> taken;
    for (const auto& m : moves)
        if (m.type == BandType::lowShelf || m.type == BandType::highShelf)
            taken.push_back (m.freqHz);

    // Greedy search for up to four bells: take the largest remaining difference, correct it,
    // subtract the bell's response and look again. As the pick is the largest eligible point, a
    // pick that is too small ends the search.
    for (int k = 0; k < 4; ++k)
    {
        int pick = -1;
        float largest = 0.0f;
        for (int j = 0; j < 64; ++j)
        {
            const float f = a.spectrumHz[j];
            if (f < 120.0f || f > 8000.0f)
                continue;
            bool free = true;
            for (float t : taken)
                if (std::abs (std::log2 (f / t)) < 0.6f)
                    free = false;
            if (free && std::abs (residual[j]) > largest)
            {
                largest = std::abs (residual[j]);
                pick = j;
            }
        }
        if (pick < 0 || largest < 1.5f)
            break;

        // The width is measured by walking outwards while the residual keeps the peak's sign and
        // stays above half its height. This relies on spectrumHz rising with the index.
        const float b = residual[pick], half = std::abs (b) / 2.0f;
        int lo = pick, hi = pick;
        while (lo > 0 && std::abs (residual[lo - 1]) > half && residual[lo - 1] * b > 0.0f)
            --lo;
        while (hi < 63 && std::abs (residual[hi + 1]) > half && residual[hi + 1] * b > 0.0f)
            ++hi;
        const float bw = std::max (0.5f, std::log2 (a.spectrumHz[hi] / a.spectrumHz[lo]) + 10.0f / 63.0f);
        // Converts a bandwidth in octaves to Q: 1 octave gives 1.41 and 2 octaves give 0.67.
        // Widths beyond about 3 octaves end at the lower limit of 0.4.
        float q = 1.0f / (2.0f * std::sinh (std::log (2.0f) / 2.0f * bw));
        q = q < 0.4f ? 0.4f : std::round (100.0f * std::min (q, 3.0f)) / 100.0f;
        const float gain = roundToHalfDb (juce::jlimit (-5.0f, 5.0f, 0.7f * b));
        if (std::abs (gain) < 1.0f)
            break;
        const float freq = roundHalfAway (a.spectrumHz[pick]);
        // The priority falls from 40 to 37, so earlier and larger corrections rank above later
        // ones, and all of them stay below the two shelves.
        moves.push_back (staticMove (BandType::bell, freq, gain, q, 40 - k));
        evaluateCandidateBand (residual, a, BandType::bell, freq, gain, q);
        // Only 70 % of the peak is corrected, so without this entry the same region could be
        // picked again.
        taken.push_back (freq);
        ++made;
    }

    if (made > 0)
        notes.add ("Matched to the sidechain reference: " + juce::String (made) + " broad moves at 70 %, never more than 5 dB");
    else
        notes.add ("Tonal balance already matches the sidechain reference within 1.5 dB");
}

void compareWithTypical (const ScanAnalysis& a, std::vector<EqMove>& moves, juce::StringArray& notes)
{
    const int cls = a.sourceClass;
    const float* profile = typicalProfile (cls);   // bands 1..9 at [0..8]
    // The mean leaves out the 16 kHz band, whose low profile value would otherwise pull the
    // reference level down.
    float profileMean = 0.0f;
    for (int k = 0; k < 8; ++k)
        profileMean += profile[k];
    profileMean /= 8.0f;

    const bool vocal = cls == 1, vocalOrGuitar = cls == 1 || cls == 4, fullMix = cls == 7;
    // Strong sibilance blocks boosts that would lift the s sounds: a brighter tilt, a bell boost
    // from 2 kHz up and the air band.
    const bool sibilantVocal = vocal && a.sibilanceDb > 12.0f;
    // Full mixes get half the correction for tilt, low shelf and bell; the air band has its own
    // lower limit instead.
    const float factor = fullMix ? 0.5f : 1.0f;
    const juce::String word = classWord (cls);

    int firstBand = 1;
    if (a.voicedRatio > 0.3f && a.pitchHz > 40.0f)
    {
        // Bands below the lowest voiced pitch hold little of the source and are not compared. A
        // low pitch of 100 Hz gives 90 Hz, which first fits under the 125 Hz edge, so the
        // comparison starts at band 2. Above 4 kHz it starts at band 8.
        const float p = 0.9f * (a.pitchLowHz > 30.0f ? a.pitchLowHz : 0.7f * a.pitchHz);
        const float edges[] = { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
        firstBand = 8;
        for (int e = 0; e < 7; ++e)
            if (p <= edges[e])
            {
                firstBand = e + 1;
                break;
            }
    }

    float dev[10] = {};
    for (int k = firstBand; k <= 9; ++k)
    {
        const float v = (profile[k - 1] - profileMean) - a.bandLevelsDb[k];
        // A gap of more than 10 dB is treated as no deviation, so it does not drive a correction.
        dev[k] = std::abs (v) > 10.0f ? 0.0f : v;
    }

    // Tilt.
    {
        // Least-squares line through the deviations up to band 8. Bands are an octave apart, so
        // the slope is in dB per octave, and a positive one means the material is darker than
        // typical.
        const int from = std::max (2, firstBand);
        double meanK = 0.0, meanD = 0.0;
        int count = 0;
        for (int k = from; k <= 8; ++k, ++count)
        {
            meanK += k;
            meanD += dev[k];
        }
        double slope = 0.0;
        if (count > 0)
        {
            meanK /= count;
            meanD /= count;
            double num = 0.0, den = 0.0;
            for (int k = from; k <= 8; ++k)
            {
                num += (k - meanK) * (dev[k] - meanD);
                den += (k - meanK) * (k - meanK);
            }
            slope = den != 0.0 ? num / den : 0.0;
        }
        if (cls != 3 && firstBand <= 5 && std::abs (slope) > 0.45)
        {
            const float limit = fullMix ? 2.0f : 4.0f, upper = sibilantVocal ? 0.0f : limit;
            // A slope of 0.8 dB per octave asks for 2.4 dB before rounding, or 1.2 dB on a full
            // mix.
            const float gain = roundToHalfDb (juce::jlimit (-limit, upper, 3.0f * factor * (float) slope));
            if (std::abs (gain) >= 1.0f)
            {
                moves.push_back (staticMove (BandType::tilt, 1000.0f, gain, 0.35f, 30));
                notes.add ((gain > 0.0f ? "Tilt brighter " : "Tilt darker ") + oneDecimal (std::abs (gain)) + " dB - "
                           + oneDecimal (std::abs ((float) slope)) + " dB/oct " + (slope > 0.0 ? "darker" : "brighter")
                           + " than typical " + word);
                // Takes the tilt's approximate effect off the deviations, pivoting at band 5 (1
                // kHz): a gain of 3 dB lowers band 8 by 1.5 dB and raises band 2 by the same. The
                // shelf, bell and top-octave steps then see only the rest.
                for (int k = 0; k <= 9; ++k)
                    dev[k] -= (float) (k - 5) * gain / 6.0f;
            }
        }
    }

    // Low-end shelf.
    if (firstBand <= 2)
    {
        const float lowDev = (dev[1] + dev[2]) / 2.0f;
        // Vocals and guitars are never given a low-end boost here, only a cut.
        if (std::abs (lowDev) > 2.0f && ! (lowDev > 0.0f && vocalOrGuitar))
        {
            const float gain = roundToHalfDb (juce::jlimit (-4.0f, 3.0f, 0.6f * lowDev * factor));
            moves.push_back (staticMove (BandType::lowShelf, cls == 3 ? 80.0f : 110.0f, gain, 0.71f, 28));
            notes.add ("Low end " + oneDecimal (std::abs (lowDev)) + " dB " + (lowDev > 0.0f ? "under" : "over") + " typical "
                       + word + ": shelf " + (gain > 0.0f ? "+" : "") + oneDecimal (gain) + " dB");
        }
    }

    // One wide region bell.
    if (firstBand <= 7)
    {
        int pick = -1;
        float largest = 0.0f;
        // Starts at band 3 because the shelf handles bands 1 and 2. That offset is also why
        // centres is indexed with pick - 3.
        for (int k = std::max (3, firstBand); k <= 7; ++k)
            if (std::abs (dev[k]) > largest)
            {
                largest = std::abs (dev[k]);
                pick = k;
            }
        if (pick >= 0 && largest > 2.5f)
        {
            const float centres[] = { 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
            const float f = centres[pick - 3];
            if (! nearExistingMove (moves, f, 0.5f))
            {
                // On vocals, cuts between 1 and 4 kHz stop at 1.5 dB.
                const float lower = vocal && f >= 1000.0f && f <= 4000.0f ? -1.5f : -4.0f;
                const float upper = sibilantVocal && f >= 2000.0f ? 0.0f : 3.0f;
                const float deviation = dev[pick];
                const float gain = roundToHalfDb (juce::jlimit (lower, upper, 0.5f * deviation * factor));
                moves.push_back (staticMove (BandType::bell, f, gain, 0.8f, 26));
                notes.add (formatFrequency (f) + " region " + oneDecimal (std::abs (deviation)) + " dB "
                           + (deviation > 0.0f ? "thin" : "heavy") + " for " + word + ": " + (gain > 0.0f ? "+" : "")
                           + oneDecimal (gain) + " dB, wide");
            }
        }
    }

    // Top octave.
    const float topDev = (dev[8] + 1.4f * dev[9]) / 2.4f;
    // Has to be tested before the air branch, which would otherwise boost a sibilant vocal.
    if (sibilantVocal && topDev > 2.0f)
    {
        notes.add ("Top octave left alone - the s's already stand " + juce::String ((int) std::nearbyint (a.sibilanceDb))
                   + " dB over the voice");
    }
    else if (cls != 3 && topDev > 2.0f)
    {
        const float freq = cls == 2 || fullMix ? 20000.0f : 10000.0f;
        const float limit = fullMix ? 2.0f : 4.5f;
        // Half the shortfall, but at least 1.5 dB: a topDev of 2.4 would give 1.2 and is raised to
        // 1.5.
        const float gain = 0.5f * topDev < 1.5f ? 1.5f : roundToHalfDb (std::min (limit, 0.5f * topDev));
        moves.push_back (staticMove (BandType::air, freq, gain, 1.0f, 25));
        notes.add ("Air band " + juce::String ((int) (freq / 1000.0f)) + " kHz +" + oneDecimal (gain) + " dB - top octave "
                   + oneDecimal (topDev) + " dB under typical " + word);
    }
    else if (topDev < -3.0f)
    {
        // Half the excess, held at 4 dB: a topDev of -5 gives -2.5 dB, and values below -8 give -4
        // dB.
        const float gain = 0.5f * topDev < -4.0f ? -4.0f : roundToHalfDb (std::min (-1.0f, 0.5f * topDev));
        moves.push_back (staticMove (BandType::highShelf, 9000.0f, gain, 0.6f, 25));
        notes.add ("High shelf " + oneDecimal (gain) + " dB at 9 kHz - the top is " + oneDecimal (-topDev)
                   + " dB hotter than typical " + word);
    }
}
} // namespace

// Predicts what remains after a band is applied, by subtracting its response in dB from the
// caller's array in place. The design uses a fixed 96 kHz rate, so the result does not depend on
// the session's rate. Frequencies are held just under the 48 kHz Nyquist limit, and the power
// floor of 1e-20 (-200 dB) keeps the logarithm finite.
void evaluateCandidateBand (float (&residualDb)[64], const ScanAnalysis& analysis, int type, float freqHz,
                            float gainDb, float q) noexcept
{
    BandDesign design;
    designBandFilter (design, type, 3, freqHz, gainDb, q, 96000.0);
    for (int j = 0; j < 64; ++j)
    {
        const double f = std::min ((double) analysis.spectrumHz[j], 47990.4);
        residualDb[j] = (float) ((double) residualDb[j] - 10.0 * std::log10 (std::max (designPowerAt (design, f, 96000.0), 1e-20)));
    }
}

// Exactly one of the two comparisons runs. Call it after other moves have been added if they are
// to be respected: matching keeps its bells away from existing shelves, and the typical comparison
// checks its bell against the list.
void addTonalBalanceMoves (const ScanAnalysis& analysis, std::vector<EqMove>& moves, juce::StringArray& notes)
{
    if (analysis.hasBeat)
        matchReference (analysis, moves, notes);
    else
        compareWithTypical (analysis, moves, notes);
}

} // namespace vh::eqscan
