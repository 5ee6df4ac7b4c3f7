#pragma once

#include "core/LoudnessMeter.h"
#include "core/Module.h"
#include "dsp/SvfSection.h"
#include "modules/synth/SatAutoGain.h"
#include "modules/synth/SatCurves.h"
#include "modules/synth/SatOversampler.h"
#include "modules/synth/SatRing.h"

#include <atomic>
#include <vector>

namespace vh
{

// The parameter handles of one saturator band.
struct SatBandParams
{
    FloatParam style, drive, tone, dynamics, mix, level, bypass;
};

// The running state of one saturator band. Two-element fields hold channel 0 (left or mid) and
// channel 1 (right or side). updateBandFilters sets the ramps, the sections, the gains and dcCoeff;
// the band processing runs the rest.
struct SatBandState
{
    static constexpr double resetEnvelope = 0.0158;   // -18 dB mean square

    float peakEnvelope = 0.0f;    // peak follower of the band before drive, linear
    float dynamicsDb = 0.0f;      // smoothed drive offset of the dynamics control
    float driveGain = 1.0f;       // drive gain at the end of the previous chunk
    float autoGain = 1.0f;        // compensation gain at the end of the previous chunk
    double envelope = resetEnvelope;   // slow mean square for the compensation lookup
    LinearRamp driveDb;           // dB, 25 ms
    LinearRamp mix;               // 0..1, 25 ms (0 when bypassed)
    LinearRamp levelGain;         // linear, 25 ms
    LinearRamp autoGainDb;        // dB, 60 ms
    SvfSection toneFilter;
    float lastToneDb = 1000.0f;   // tone the tilt was designed for; 1000 designs it on the next sub-block
    SvfSection bumpFilter;
    SvfSection dcBlock;           // 20 Hz high-pass after the head bump
    float preEmphasis[2] {}, deEmphasis[2] {};
    float coreLow[2] {};
    float hfLoss[2] {};
    float fuzzLowCut[2] {}, fuzzTone[2] {};
    float dcCoeff = 0.0f;         // pole of the 5 Hz DC blocker
    float dcIn[2] {}, dcOut[2] {};
    SatAdaa adaa[2];
    SatAdaaOddEven adaaOddEven[2];
    double wetPrev[2] {}, wetAllpass[2] {};
    float rawPrev[2] {};
    double dryAveragePrev[2] {}, dryAllpass[2] {};

    // Zeroes the curve memory, one-pole, DC-blocker and alignment states (the ramps, gains, designs
    // and envelope stay).
    void clearCurveState() noexcept;
    // Zeroes the followers, the curve state and the section states; envelope back to -18 dB.
    void reset() noexcept;
};

// Multiband saturation: one to maxBands bands split by Linkwitz-Riley crossovers at 8x or 16x
// oversampling, each driven into one of eight curves, with tone tilt, dynamics, head bump, wow,
// level compensation, delta listening and a Mid/Side mode. The bands, the sum and the output stage
// run in processBands, one sub-block of at most 32 samples at a time.
//
// The latency is the wow line's centre plus the slower oversampler's latency, whatever "hq", the
// band count or the styles say, so switching them never moves what the host compensates.
//
// Threads: prepare allocates everything (the processor's prepareToPlay); reset, process,
// updateBandFilters and updateCrossovers run on the audio thread without allocating or locking.
// The panel reads bandPeakDb and bandSquashDb, uses selectedBand and toggles soloMask bits; suggest
// runs on the message thread and reads only maxBands and the id.
class Saturator : public Module
{
public:
    static constexpr int maxBandLimit = 4;
    static constexpr int subBlockSize = 32;   // base-rate samples per processBands call, at most
    static constexpr int numCurves = 5;       // drive, mix, level, compensation, delta

    explicit Saturator (int maxBands, juce::String moduleId = "sat", juce::String name = "Drive");
    ~Saturator() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override { return latencySamples; }
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // Rebuilds the oversampled-rate filters and the band ramps for a configuration (log2 factor 3
    // or 4, 1..maxBands bands, a style per band). Audio thread; allocates nothing.
    void updateBandFilters (int log2Factor, int bandCount, const int styles[4]) noexcept;

    // Moves the crossovers toward their parameters: at once when jumping, else by a 25 ms glide
    // in log frequency over numSamples oversampled samples.
    void updateCrossovers (bool jump, int numSamples) noexcept;

    // The compensation in dB for a band of this style at this drive and envelope, from the table.
    float autoGainLookup (int style, float driveDb, double envelope) const noexcept
    {
        return satAutoGainLookup (autoGainTable, style, driveDb, envelope);
    }

    // One sub-block (1 or 2 channels, at most 32 samples), processed in place.
    void processBands (juce::AudioBuffer<float>& subBlock) noexcept;

    // The sub-block lengths process() hands on for a block of n samples: 32, 32, ..., the rest.
    template <typename Fn>
    static void forEachSubBlock (int n, Fn&& fn)
    {
        for (int offset = 0; offset < n; offset += subBlockSize)
            fn (offset, std::min (subBlockSize, n - offset));
    }

    // The wow line's centre for a base rate: 0.35 ms rounded (halves away from zero), at least 8.
    static int wowCentreFor (double sampleRate) noexcept;

    SatBandParams bandParams[maxBandLimit];
    FloatParam bandCount;
    FloatParam stereoMode;
    FloatParam crossover[3];
    FloatParam autoGain, hq, delta;
    FloatParam headBump, wow;
    int maxBands;   // 1..4, fixed before the parameters are declared
    LoudnessCurve autoGainMeter;
    juce::uint64 autoGainSerialSeen = 0;
    int autoGainAge = 1 << 30;
    std::atomic<float> bandPeakDb[maxBandLimit];
    std::atomic<float> bandSquashDb[maxBandLimit];
    int selectedBand = 0;
    std::atomic<int> soloMask { 0 };
    double sampleRate = 48000.0;
    int maxBlock = 512;
    int numChannels = 2;
    SatOversampler os8, os16;
    int latency8 = 0, latency16 = 0;
    int latencySamples = 0;
    int activeLog2Factor = 3;
    SatRing padRing;
    float droopState[2][2] {};   // per channel: the two previous inputs of the droop correction
    int activeBands = 1;
    int activeStyles[maxBandLimit] {};
    bool midSide = false;
    float fadeGain = 1.0f;
    bool fading = false;
    int holdSamples = 0;
    SatRing dryRing;
    SatRing osAlignRing;
    SatRing wowRing;
    int wowCentreSamples = 24;
    double wowPhase[2] {};
    float wowNoise = 0.0f, wowNoiseTarget = 0.0f;
    int wowNoiseCountdown = 0;
    juce::uint64 rngState = wowSeed;
    LoudnessMeter inputLoudness, outputLoudness;
    float loudnessMatchDb = 0.0f, loudnessMatchTargetDb = 0.0f;
    float deltaMix = 0.0f;
    Lr4Crossover crossovers[3];
    SvfSection bandAllpass[3];   // band 1 at crossover 2, band 1 at crossover 3, band 2 at crossover 3
    float crossoverHz[3] = { 200.0f, 1500.0f, 6000.0f };
    SatBandState bandState[maxBandLimit];
    juce::AudioBuffer<float> bandBuffers[maxBandLimit];
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> gainCurves[numCurves];
    float autoGainTable[SatAutoGainTable::styles][SatAutoGainTable::drives][SatAutoGainTable::levels] {};
    double oversampledRate = 192000.0;

    static constexpr juce::uint64 wowSeed = 19277;

private:
    SatOversampler& oversamplerFor (int log2Factor) noexcept { return log2Factor == 4 ? os16 : os8; }
    int wantedBandCount() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (Saturator)
};

} // namespace vh
