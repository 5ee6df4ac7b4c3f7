/*
 * Estimates tempo by scoring how well the onset envelope repeats at each candidate's beat lag.
 * detectTempo() averages the capture down to a lower rate, builds the onset residual and its
 * autocorrelation, optionally adds a curve of harmonic repetition, then picks, corrects and
 * refines one candidate and compares it with the host's tempo. The stages share a TempoWork, which
 * buildOnsetResidual() must have filled before anything is scored. analyseTempo() chooses between
 * sidechain and main capture, and decideTempo() turns the estimate into the fields of the
 * ScanAnalysis.
 */
#include "scan/TempoEstimation.h"
#include "scan/ScanEngine.h"
#include "dsp/Window.h"
#include "dsp/SmallMath.h"

#include <juce_dsp/juce_dsp.h>
#include <algorithm>
#include <array>
#include <cmath>

namespace vh
{

namespace
{
// Both ends are included: 145 / 0.25 + 1 = 581.
constexpr int numCandidates = 581;   // 55 .. 200 BPM in steps of 0.25

inline float candidateBpm (int index) noexcept { return 55.0f + 0.25f * (float) index; }

bool isPowerOfTwo (int n) noexcept { return n >= 16 && (n & (n - 1)) == 0; }

// The smallest power of two that holds n: 512 gives 9.
int orderOf (int n) noexcept
{
    int order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

// Range weight of the prior: the usual tempo range is 80..160 BPM.
double rangeWeight (float bpm) noexcept
{
    if (bpm < 60.0f || bpm > 180.0f)  return 0.35;
    if (bpm < 80.0f)                  return 0.8;
    if (bpm <= 160.0f)                return 1.0;
    return 0.8;
}

// Half, equal, double, two thirds and three halves of a tempo share much of its beat grid, so they
// do not count as rivals. Against 120 BPM, 60, 80 and 180 are related, while 90 (0.75) is not.
bool isRelatedRatio (double q) noexcept
{
    return std::abs (q - 0.5) < 0.02
        || std::abs (q - 1.0) < 0.04
        || std::abs (q - 2.0) < 0.08
        || std::abs (q - 2.0 / 3.0) < 0.04 * 2.0 / 3.0
        || std::abs (q - 1.5) < 0.06;
}

// Highest mean of res over the comb of one period, over every whole-frame phase.
double bestCombMean (const std::vector<float>& res, double period)
{
    const auto n = (double) res.size();
    const auto last = (long) res.size() - 1;
    double best = 0.0;

    // Each phase shifts the comb by one frame: a period of 50 at phase 3 reads frames 3, 53, 103
    // and so on. Dividing by the count keeps phases with fewer teeth comparable. The period must
    // be positive.
    for (int phase = 0; (double) phase < period; ++phase)
    {
        double sum = 0.0;
        int count = 0;
        for (int k = 0; (double) phase + k * period < n; ++k)
        {
            // A position such as n - 0.4 rounds up to n, hence the cap at the last index.
            const auto idx = std::min (std::lround ((double) phase + k * period), last);
            sum += res[(std::size_t) idx];
            ++count;
        }
        if (count > 0)
            best = std::max (best, sum / count);
    }
    return best;
}

// The range must not be empty, since the middle element is dereferenced. For an even size this is
// the upper of the two middle values. `scratch` is reused between calls to save allocations.
float medianOfRange (const std::vector<float>& values, std::size_t begin, std::size_t end, std::vector<float>& scratch)
{
    scratch.assign (values.begin() + (std::ptrdiff_t) begin, values.begin() + (std::ptrdiff_t) end);
    const auto mid = scratch.begin() + (std::ptrdiff_t) (scratch.size() / 2);
    std::nth_element (scratch.begin(), mid, scratch.end());
    return *mid;
}
} // namespace

//==============================================================================
void EnvelopeAutocorrelation::setEnvelope (const std::vector<float>& envelope)
{
    values = envelope;
    sums.assign (values.size(), 0.0);
    // A new envelope makes the stored sums stale, so both caches are reset with it.
    known.assign (values.size(), 0);
}

double EnvelopeAutocorrelation::integerLag (std::size_t lag) const
{
    // Each lag costs a pass over the envelope, and neighbouring candidates ask for the same lags
    // again and again, so a sum is computed once and kept. The cache is filled from a const
    // method: do not share one object between threads without a lock. The caller must keep `lag`
    // below the envelope's size.
    if (! known[lag])
    {
        const auto n = values.size();
        double s = 0.0;
        for (std::size_t j = 0; j + lag < n; ++j)
            s += (double) values[j] * (double) values[j + lag];
        sums[lag] = s;
        known[lag] = 1;
    }
    return sums[lag];
}

double EnvelopeAutocorrelation::at (double lag) const
{
    const auto n = values.size();
    // The negated comparison also turns a NaN lag into 0.
    if (n < 2 || ! (lag >= 0.0))
        return 0.0;

    const double fl = std::floor (lag);
    // Interpolation needs the next whole lag too, so a lag without one inside the envelope scores
    // 0.
    if (fl + 1.0 >= (double) n)
        return 0.0;

    const auto i = (std::size_t) fl;
    const double t = lag - fl;
    // Pairs j = 0 .. n - i - 2: the full lag-i sum lacks only its last pair.
    const double atI = integerLag (i) - (double) values[n - 1 - i] * (double) values[n - 1];
    const double atNext = integerLag (i + 1);
    // Lag 43.25 takes three quarters of lag 43 and one quarter of lag 44. Dividing by the overlap
    // keeps long lags, which have fewer pairs, comparable with short ones.
    return ((1.0 - t) * atI + t * atNext) / (double) (n - i);
}

//==============================================================================
double tempoScore (const TempoWork& work, double bpm)
{
    if (! (bpm > 0.0) || work.fps <= 0.0)
        return 0.0;

    const auto& s = work.settings;
    const auto& ac = work.autocorrelation;
    // One beat in envelope frames: at 100 frames per second, 120 BPM is a lag of 50.
    const double lag = work.fps * 60.0 / bpm;

    // A real beat also repeats at two and four beats and often at a half or a quarter beat, so
    // those lags add weighted support.
    double score = ac.at (lag)
                 + s.weightDoubleLag * ac.at (2.0 * lag)
                 + s.weightHalfLag * ac.at (0.5 * lag)
                 + s.weightQuadLag * ac.at (4.0 * lag)
                 + s.weightQuarterLag * ac.at (0.25 * lag);
    // Eight beats is optional; a zero weight also saves computing those long lags.
    if (s.weightOctLag > 0.0f)
        score += s.weightOctLag * ac.at (8.0 * lag);
    return score;
}

double phaseScore (const TempoWork& work, double bpm)
{
    if (! (bpm > 0.0) || work.residual.empty() || work.residualSum <= 0.0)
        return 0.0;

    const double period = work.fps * 60.0 / bpm;
    // The combs at the beat and at the half beat are summed and divided by the residual's mean. A
    // flat residual therefore scores 2 at any tempo, and larger values mean that the energy sits
    // on the grid.
    const double e = bestCombMean (work.residual, period);
    const double f = bestCombMean (work.residual, 0.5 * period);
    return (e + f) / (work.residualSum / (double) work.residual.size());
}

double barSupport (const TempoWork& work, double bpm)
{
    const auto& curve = work.barCurve;
    if (curve.empty() || ! (bpm > 0.0))
        return 0.0;

    const auto len = (double) curve.size();
    double best = 0.0;
    // One, two and four bars of four beats; the best of them counts.
    for (double beats : { 4.0, 8.0, 16.0 })
    {
        // Position within the curve, whose index 0 is lag `barLagStart`. At 43 frames per second
        // and 120 BPM, four beats are 86 frames; with a start of 34 that is index 52.
        const double x = beats * 60.0 * work.chromaFps / bpm - work.barLagStart;
        // Lags outside the curve are skipped, and the upper limit keeps `i + 1` inside it. If none
        // fits, the support is 0.
        if (x >= 0.0 && x < len - 1.0)
        {
            const auto i = (std::size_t) x;
            const double t = x - (double) i;
            best = std::max (best, (1.0 - t) * curve[i] + t * curve[i + 1]);
        }
    }
    return best;
}

//==============================================================================
std::vector<float> blockMeans (const float* samples, std::size_t numSamples, int factor)
{
    std::vector<float> out;
    if (samples == nullptr || factor < 1)
        return out;

    // A trailing partial block is dropped: 10 samples at factor 4 give 2 means.
    const auto blocks = numSamples / (std::size_t) factor;
    out.resize (blocks);
    for (std::size_t b = 0; b < blocks; ++b)
    {
        double sum = 0.0;
        const float* block = samples + b * (std::size_t) factor;
        for (int j = 0; j < factor; ++j)
            sum += block[j];
        out[b] = (float) (sum / factor);
    }
    return out;
}

bool buildOnsetResidual (TempoWork& work, const std::vector<float>& reduced, double reducedRate)
{
    const auto& s = work.settings;
    const int size = s.frameSize;
    const int hop = s.hop;
    // Every check up to here and below returns before `work` is written, so a failed call leaves
    // it as it was.
    if (! isPowerOfTwo (size) || hop < 1 || reducedRate <= 0.0 || reduced.size() < (std::size_t) (4 * size))
        return false;

    const std::size_t numFrames = (reduced.size() - (std::size_t) size) / (std::size_t) hop + 1;
    const double fps = reducedRate / hop;
    // At least four seconds' worth of frames are needed, enough for slow tempos to repeat.
    if ((double) numFrames < 4.0 * fps)
        return false;

    juce::dsp::FFT fft (orderOf (size));
    const auto window = periodicHann (size);
    // The JUCE real-only transform works in place and needs twice the frame size for its
    // interleaved complex output.
    std::vector<float> buffer ((std::size_t) size * 2);
    const int half = size / 2;
    std::vector<float> previous ((std::size_t) half + 1, 0.0f);

    // Band of each bin: kicks and bass below 150 Hz weigh most, then the body, then the top.
    std::vector<std::uint8_t> band ((std::size_t) half + 1);
    for (int k = 1; k <= half; ++k)
    {
        const double f = k * reducedRate / size;
        band[(std::size_t) k] = f < 150.0 ? 0 : (f < 2500.0 ? 1 : 2);
    }

    std::vector<float> envelope (numFrames);
    for (std::size_t m = 0; m < numFrames; ++m)
    {
        const float* frame = reduced.data() + m * (std::size_t) hop;
        for (int i = 0; i < size; ++i)
            buffer[(std::size_t) i] = frame[i] * window[(std::size_t) i];
        // The second half still holds the last frame's spectrum and is cleared before the next
        // transform.
        std::fill (buffer.begin() + size, buffer.end(), 0.0f);
        fft.performRealOnlyForwardTransform (buffer.data(), true);

        double sums[3] = { 0.0, 0.0, 0.0 };
        for (int k = 1; k <= half; ++k)
        {
            const double re = buffer[(std::size_t) (2 * k)];
            const double im = buffer[(std::size_t) (2 * k + 1)];
            // The logarithm compresses level, so a quiet hit still shows beside a loud one.
            const float mag = std::log (1.0f + 100.0f * (float) std::sqrt (re * re + im * im));
            const float rise = mag - previous[(std::size_t) k];
            previous[(std::size_t) k] = mag;
            // Only increases count: notes that decay add nothing, which leaves the attacks.
            if (rise > 0.0f)
                sums[band[(std::size_t) k]] += rise;
        }
        // Equal rises of 1 in all three bands give 3 + 1 + 0.7 = 4.7, well over half of it from
        // the lowest band.
        envelope[m] = (float) (3.0 * sums[0] + sums[1] + 0.7 * sums[2]);
    }

    // Residual: what stands above the envelope's local mean (0.2 s either side).
    const auto n = envelope.size();
    // prefix[b] - prefix[a] is the sum of frames a to b - 1, so each local mean costs the same
    // whatever the window's width.
    std::vector<double> prefix (n + 1, 0.0);
    for (std::size_t m = 0; m < n; ++m)
        prefix[m + 1] = prefix[m] + envelope[m];

    const auto w = (std::size_t) std::max (0L, std::lround (0.2 * fps));
    std::vector<float> res (n);
    double total = 0.0;
    for (std::size_t m = 0; m < n; ++m)
    {
        // The window shrinks at both ends and the division uses its true length. At 43 frames per
        // second, w is 9 and a full window holds 19 frames.
        const std::size_t lo = m > w ? m - w : 0;
        const std::size_t hi = std::min (n, m + w + 1);
        const double mean = (prefix[hi] - prefix[lo]) / (double) (hi - lo);
        res[m] = (float) std::max (0.0, (double) envelope[m] - mean);
        total += res[m];
    }
    // Without anything above the local mean there is no beat to find, and phaseScore() would have
    // no mean to divide by.
    if (total <= 0.0)
        return false;

    // Spreading each peak over its neighbours lets beats that fall between frames still line up at
    // nearby lags. The copy is needed because `res` is overwritten as the loop runs. The end
    // frames keep their raw values, so the total is summed afresh.
    if (s.smoothEnvelope && n > 2)
    {
        const auto raw = res;
        for (std::size_t m = 1; m + 1 < n; ++m)
            res[m] = 0.25f * raw[m - 1] + 0.5f * raw[m] + 0.25f * raw[m + 1];
        total = 0.0;
        for (float v : res)
            total += v;
    }

    work.fps = fps;
    work.residual = std::move (res);
    work.residualSum = total;
    // Reads `work.residual`, since `res` has just been moved from.
    work.autocorrelation.setEnvelope (work.residual);
    return true;
}

void buildBarCurve (TempoWork& work, const float* samples, std::size_t numSamples, double sampleRate)
{
    // Reset first, so each early return leaves an empty curve, for which barSupport() gives 0.
    work.barCurve.clear();
    work.barLagStart = 0;
    work.chromaFps = 0.0;
    if (samples == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    // The small offset stops rounding from losing a whole step. 44100 Hz gives 4 and a rate of
    // 11025; 48000 Hz also gives 4 and a rate of 12000.
    const double blocks = std::floor (sampleRate / 11025.0 + 1e-6);
    // Also keeps an enormous rate from overflowing the conversion to int below.
    if (! (blocks <= (double) numSamples))
        return;
    const int factor = std::max (1, (int) blocks);
    const double rate = sampleRate / factor;
    const auto reduced = blockMeans (samples, numSamples, factor);

    constexpr int size = 2048;
    constexpr int hop = 256;
    constexpr int half = size / 2;
    const double fps2 = rate / hop;
    work.chromaFps = fps2;
    if (reduced.size() < (std::size_t) size)
        return;

    // Pitch class (0 = A) of each bin inside 100..2000 Hz, -1 outside; energy over 100..4000 Hz.
    std::array<int, half + 1> pitchClass {};
    std::array<bool, half + 1> inEnergy {};
    for (int k = 1; k <= half; ++k)
    {
        const double f = k * rate / size;
        // -1 keeps the bin out of the chroma. The narrower pitch range leaves out low bins too
        // coarse to tell semitones apart.
        pitchClass[(std::size_t) k] = -1;
        if (f > 100.0 && f < 2000.0)
        {
            // Semitones from 440 Hz, folded to one octave: 261.6 Hz is 9 below, which is class 3.
            pitchClass[(std::size_t) k] = pitchClassOf (std::lround (12.0 * std::log2 (f / 440.0)));
        }
        inEnergy[(std::size_t) k] = f > 100.0 && f < 4000.0;
    }

    const std::size_t numFrames = (reduced.size() - (std::size_t) size) / hop + 1;
    // 2 to the power 11 is 2048, so this must change together with `size`.
    juce::dsp::FFT fft (11);
    const auto window = periodicHann (size);
    std::vector<float> buffer ((std::size_t) size * 2);
    std::vector<float> chroma (numFrames * 12);
    std::vector<double> energy (numFrames);
    double maxEnergy = 0.0;

    for (std::size_t m = 0; m < numFrames; ++m)
    {
        const float* frame = reduced.data() + m * hop;
        for (int i = 0; i < size; ++i)
            buffer[(std::size_t) i] = frame[i] * window[(std::size_t) i];
        std::fill (buffer.begin() + size, buffer.end(), 0.0f);
        fft.performRealOnlyForwardTransform (buffer.data(), true);

        double classes[12] = {};
        double e = 0.0;
        for (int k = 1; k <= half; ++k)
        {
            const float re = buffer[(std::size_t) (2 * k)];
            const float im = buffer[(std::size_t) (2 * k + 1)];
            const float power = re * re + im * im;
            if (pitchClass[(std::size_t) k] >= 0)
                classes[pitchClass[(std::size_t) k]] += power;
            if (inEnergy[(std::size_t) k])
                e += power;
        }

        double total = 0.0;
        for (double c : classes)
            total += c;
        // Square roots of the shares give a vector of length 1, so the dot product of two frames
        // with the same harmony is 1 whatever their levels. The small term avoids a division by
        // zero in silence.
        const double norm = std::sqrt (total) + 1e-9;
        for (int i = 0; i < 12; ++i)
            chroma[m * 12 + (std::size_t) i] = (float) (std::sqrt (classes[i]) / norm);
        energy[m] = e;
        maxEnergy = std::max (maxEnergy, e);
    }

    std::vector<char> active (numFrames);
    // Frames at or below 1% of the loudest energy, -20 dB, are left out, as their chroma is mostly
    // noise. In pure silence the strict comparison leaves none active.
    for (std::size_t m = 0; m < numFrames; ++m)
        active[m] = energy[m] > 0.01 * maxEnergy;

    const auto n = (double) numFrames;
    // Lags run from 0.8 s to 9 s, or to 72% of the capture if that is shorter. A 10 s capture
    // stops near 7.2 s, so that the longest lag still has pairs to compare.
    const int first = (int) (0.8 * fps2);
    const int end = (int) (std::min (0.72 * n / fps2, 9.0) * fps2);
    if (first + 8 >= end)
        return;

    std::vector<float> similarity ((std::size_t) (end - first), 0.0f);
    for (int lag = first; lag < end; ++lag)
    {
        double sum = 0.0;
        int pairs = 0;
        for (std::size_t i = 0; i + (std::size_t) lag < numFrames; ++i)
        {
            const std::size_t j = i + (std::size_t) lag;
            if (! active[i] || ! active[j])
                continue;
            const float* a = chroma.data() + i * 12;
            const float* b = chroma.data() + j * 12;
            float dot = 0.0f;
            for (int c = 0; c < 12; ++c)
                dot += a[c] * b[c];
            sum += dot;
            ++pairs;
        }
        // Lags with less than a second of active pairs stay at 0, so a handful of chance matches
        // cannot form a peak.
        if ((double) pairs >= fps2)
            similarity[(std::size_t) (lag - first)] = (float) (sum / pairs);
    }

    // Remove the slow trend so that only lags that repeat better than their neighbours count.
    const auto len = similarity.size();
    const auto d = (std::size_t) (0.25 * fps2);
    std::vector<float> curve (len);
    std::vector<float> scratch;
    for (std::size_t j = 0; j < len; ++j)
    {
        const std::size_t lo = j > d ? j - d : 0;
        const std::size_t hi = std::min (len, j + d + 1);
        // A median is used because a narrow peak hardly moves it, whereas a mean would subtract
        // part of the peak from itself. The window is a quarter of a second either side, clipped
        // at the ends.
        curve[j] = similarity[j] - medianOfRange (similarity, lo, hi, scratch);
    }

    // Stored with the curve because barSupport() needs it to turn a lag into an index.
    work.barLagStart = first;
    work.barCurve = std::move (curve);
}

//==============================================================================
void detectTempo (TempoEstimate& result, const float* samples, std::size_t numSamples,
                  double sampleRate, double hostTempo, TempoSettings settings)
{
    // Reset first, so each early return hands back a default estimate.
    result = TempoEstimate();
    if (samples == nullptr || numSamples == 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate)
        || ! (settings.targetRate > 0.0))
        return;

    TempoWork work;
    work.settings = settings;

    const double blocks = std::floor (sampleRate / settings.targetRate + 1e-6);
    if (! (blocks <= (double) numSamples))
        return;
    const int factor = std::max (1, (int) blocks);
    const double reducedRate = sampleRate / factor;
    if (! buildOnsetResidual (work, blockMeans (samples, numSamples, factor), reducedRate))
        return;

    // Bar repetition: how strongly the harmony repeats at some lag.
    float barStrength = 0.0f;
    if (settings.barWeight > 0.0f)
    {
        // Gets the full-rate samples, because it reduces them to a rate of its own.
        buildBarCurve (work, samples, numSamples, sampleRate);
        for (int c = 0; c < numCandidates; ++c)
            barStrength = std::max (barStrength, (float) barSupport (work, candidateBpm (c)));
    }
    result.barStrength = barStrength;

    // Candidates over 55..200 BPM.
    std::vector<double> scores (numCandidates);
    double top = 0.0;
    for (int c = 0; c < numCandidates; ++c)
    {
        scores[(std::size_t) c] = tempoScore (work, candidateBpm (c));
        top = std::max (top, scores[(std::size_t) c]);
    }
    // `top` is a divisor from here on, so a capture without positive repetition ends here.
    if (top <= 0.0)
        return;

    // The bar terms only count when the harmony repeats noticeably.
    const bool barsCount = barStrength > 0.02;
    double barWeight = 0.0;
    if (barsCount)
    {
        // Dividing by `barStrength` scales the support to at most about 1, and `top` brings it to
        // the size of the scores. The best supported candidate thus gains `settings.barWeight *
        // top` at full strength, and half of that when the strength is half of `barReference`.
        barWeight = std::min ((double) barStrength / settings.barReference, 1.0)
                  * settings.barWeight * top / barStrength;
        for (int c = 0; c < numCandidates; ++c)
            scores[(std::size_t) c] += barWeight * barSupport (work, candidateBpm (c));
    }

    // Log-tempo prior and range weight; the first strictly largest value wins.
    std::vector<double> weighted (numCandidates);
    int bestIndex = 0;
    double best = -1.0;
    for (int c = 0; c < numCandidates; ++c)
    {
        const float bpm = candidateBpm (c);
        // Distance from the preferred tempo in units of 0.6 octave. At the centre the prior factor
        // is 1; one unit away it is about 0.82, and it does not fall below 0.55, so a strong score
        // can still win far from the centre.
        const float z = std::log2 (bpm / settings.priorCentreBpm) / 0.6f;
        const double v = (scores[(std::size_t) c] / top) * (0.55 + 0.45 * std::exp (-(double) z * z / 2.0)) * rangeWeight (bpm);
        weighted[(std::size_t) c] = v;
        if (v > best)
        {
            best = v;
            bestIndex = c;
        }
    }
    const double h = candidateBpm (bestIndex);

    // The best unrelated candidate; the confidence below measures how far the winner stands above
    // it.
    double second = 0.0;
    for (int c = 0; c < numCandidates; ++c)
        if (! isRelatedRatio (candidateBpm (c) / h))
            second = std::max (second, weighted[(std::size_t) c]);

    // The 2/3 and 3/2 relatives: accepted when their beat comb is clearly stronger.
    double tempo = h;
    if (settings.checkPhase)
    {
        // `ref` rises when an alternative is accepted, so 3/2 must also beat an accepted 2/3 by
        // 5%.
        double ref = phaseScore (work, h);
        const double barAtBest = barSupport (work, h);
        for (double factorToTry : { 2.0 / 3.0, 1.5 })
        {
            const double alt = factorToTry * h;
            if (alt < 55.0 || alt > 215.0)
                continue;
            const double score = phaseScore (work, alt);
            // When bars count, a stronger comb is not enough: the alternative must keep at least
            // 70% of the winner's bar support.
            if (score > 1.05 * ref && (! barsCount || barSupport (work, alt) >= 0.7 * barAtBest))
            {
                tempo = alt;
                ref = score;
            }
        }
    }

    // Octave folding into 60 to 180 BPM: 57 becomes 114 and 210 becomes 105.
    while (tempo < 60.0)
        tempo *= 2.0;
    while (tempo > 180.0)
        tempo *= 0.5;

    // Between 60 and 80 the double is preferred if it scores over 55% of the slower tempo: 70 can
    // become 140. The branch below mirrors this, so 170 can become 85.
    if (tempo < 80.0 && 2.0 * tempo <= 160.0)
    {
        if (tempoScore (work, 2.0 * tempo) > 0.55 * tempoScore (work, tempo))
            tempo *= 2.0;
    }
    else if (tempo > 160.0 && tempo / 2.0 >= 80.0)
    {
        if (tempoScore (work, tempo / 2.0) > 0.55 * tempoScore (work, tempo))
            tempo /= 2.0;
    }

    // Fine search within +-1 BPM.
    auto objective = [&] (double b) { return tempoScore (work, b) + barWeight * barSupport (work, b); };
    // The search leaves out the prior and range weight, so they cannot pull the result off the
    // actual peak. The strict comparison keeps the starting tempo on a tie.
    double fine = tempo;
    double fineBest = objective (tempo);
    for (int k = 0; k <= 100; ++k)
    {
        const double b = tempo - 1.0 + 0.02 * k;
        const double g = objective (b);
        if (g > fineBest)
        {
            fineBest = g;
            fine = b;
        }
    }

    // Strong harmonic repetition pins the tempo to the bar period within +-1.5 %.
    if (barsCount && barStrength >= settings.barReference && settings.refineOnBars)
    {
        // The centre is held fixed because `fine` changes inside the loop.
        const double centre = fine;
        double barBest = barSupport (work, centre);
        // The 3% span in steps of 0.02 BPM: at 120 BPM that is 180 steps, from 118.2 to 121.8.
        const int steps = (int) std::floor (0.03 * centre / 0.02 + 1e-9);
        for (int k = 0; k <= steps; ++k)
        {
            const double b = 0.985 * centre + 0.02 * k;
            const double support = barSupport (work, b);
            if (support > barBest)
            {
                barBest = support;
                fine = b;
            }
        }
    }

    // The rounded value is what gets reported; decideTempo() compares the exact one with the host.
    result.bpm = (float) std::round (fine);
    result.bpmExact = (float) fine;
    // With best 1.0 and second 0.7 this gives 0.66. A lead of about 45% or more reaches the limit
    // of 1.
    result.confidence = (float) juce::jlimit (0.0, 1.0, 2.2 * (best - second) / best);

    // Does the host tempo (or its half or double) sit on a peak of the same score?
    if (hostTempo > 30.0 && std::isfinite (hostTempo))
    {
        // Takes the highest score close to the reference, so a tempo slightly off the host's
        // figure still finds its peak.
        auto peakAt = [&] (double t)
        {
            double p = 0.0;
            for (double d : { -0.3, -0.2, -0.1, 0.0, 0.1, 0.2 })
                p = std::max (p, tempoScore (work, t + d));
            return p;
        };
        // The highest score within 6% either side, as the yardstick for whether the reference is
        // itself the local peak.
        auto windowAt = [&] (double t)
        {
            double w = 0.0;
            for (int k = 0; 0.94 * t + 0.25 * k <= 1.06 * t; ++k)
                w = std::max (w, tempoScore (work, 0.94 * t + 0.25 * k));
            return w;
        };

        double peak = 0.0, window = 0.0;
        // For a host at 174 BPM, 174 and 87 are tried, while 348 is out of range.
        for (double ref : { hostTempo, hostTempo / 2.0, hostTempo * 2.0 })
        {
            if (ref < 55.0 || ref > 200.0)
                continue;
            const double p = peakAt (ref);
            if (p > peak)
            {
                peak = p;
                // The window belongs to the strongest reference, so peak and window are compared
                // around the same tempo.
                window = windowAt (ref);
            }
        }

        result.hostPeakRatio = window > 0.0 ? (float) (peak / window) : 0.0f;
        result.hostSupport = (float) std::min (peak / top, 1.0);
        // Both tests are needed: the first asks for a local peak at the host's tempo, the second
        // for a peak that is strong against the best candidate anywhere.
        result.hostConfirmed = result.hostPeakRatio >= 0.97f && result.hostSupport >= settings.hostSupportMin;
    }
}

void decideTempo (ScanAnalysis& r, const TempoEstimate& estimate, bool fromBeat)
{
    // Compared in float, the type the confidence is stored in, so a confidence equal to the gate passes.
    const float gate = fromBeat ? 0.35f : 0.5f;
    // A NaN or infinite host tempo is treated like no host tempo.
    const double host = std::isfinite (r.hostTempo) ? r.hostTempo : 0.0;

    r.tempoDiffers = false;
    if (host > 30.0 && estimate.hostConfirmed)
    {
        // Kind 1: the host's own figure is reported in place of the estimate.
        r.tempoKind = 1;
        r.detectedBpm = (float) host;
    }
    else if (estimate.bpm <= 0.0f)
    {
        r.tempoKind = 0;
        r.detectedBpm = 0.0f;
    }
    else if (host <= 30.0 || estimate.confidence < gate)
    {
        // Reached without a usable host tempo, or with a weak estimate. A confident estimate is
        // kept as kind 2; otherwise the tempo is unknown, kind 0 with 0 BPM.
        const bool confident = estimate.confidence >= gate;
        r.tempoKind = confident ? 2 : 0;
        r.detectedBpm = confident ? estimate.bpm : 0.0f;
    }
    else
    {
        r.tempoKind = 2;
        r.detectedBpm = estimate.bpm;
        const double exact = estimate.bpmExact;
        bool near = false;
        // Half and double time count as agreement. With the host at 120, an estimate of 61.5 is
        // 2.5% from 60 and agrees, while 65 is over 8% away and differs.
        for (double x : { host, host / 2.0, host * 2.0 })
            near = near || std::abs (exact / x - 1.0) < 0.03;
        r.tempoDiffers = ! near;
    }

    r.tempoFromBeat = fromBeat;
    r.tempoConfidence = estimate.confidence;
}

void analyseTempo (ScanAnalysis& r, const float* mainCapture, std::size_t mainCount,
                   const float* sideCapture, std::size_t sideCount, bool sidechainActive, double sampleRate)
{
    // The sidechain is used only when it holds at least four seconds, 192000 samples at 48 kHz;
    // otherwise the main capture is analysed. decideTempo() then asks less confidence of a
    // sidechain estimate.
    const bool fromBeat = sidechainActive && sideCapture != nullptr && sampleRate > 0.0
                          && (double) sideCount >= 4.0 * sampleRate;

    TempoEstimate estimate;
    if (fromBeat)
        detectTempo (estimate, sideCapture, sideCount, sampleRate, r.hostTempo, TempoSettings());
    else
        detectTempo (estimate, mainCapture, mainCount, sampleRate, r.hostTempo, TempoSettings());

    decideTempo (r, estimate, fromBeat);
}

//==============================================================================
void ScanEngine::estimateTempo (TempoEstimate& result, const float* samples, std::size_t numSamples,
                                double sampleRate, double hostTempo, TempoSettings settings)
{
    detectTempo (result, samples, numSamples, sampleRate, hostTempo, settings);
}

void ScanEngine::tempoStage (ScanAnalysis& r)
{
    // The counts are capped at the buffers' sizes, so the analysis cannot read past their ends.
    analyseTempo (r, captureMain.data(), std::min (mainCount, captureMain.size()),
                  captureSide.data(), std::min (sideCount, captureSide.size()),
                  sidechainActive.load(), sampleRate);
}

} // namespace vh
