#pragma once

#include "core/LoudnessMeter.h"
#include "core/Module.h"
#include "dsp/LazyClearLine.h"
#include "dsp/ReverbEngine.h"
#include "dsp/SvfSection.h"
#include "modules/glue/GlueAnalysers.h"
#include "modules/glue/GlueLinkTable.h"
#include "modules/glue/GlueVocalParts.h"

#include <atomic>

namespace vh
{

// The vocal glue: one module in two roles, chosen by `wend_role`. In the Beat role (on the beat or
// instrumental bus) it measures the beat, publishes it into its link channel every sub-block and
// carves a small pocket into the beat's presence bands while the linked vocal is active. In the
// Vocal role it publishes the vocal's activity and presence, finds the beat (sidechain first, else
// the link channel) and shapes the vocal against it.
//
// Threads: prepare() allocates (look-ahead lines, scratch buffers, the reverb engine) while audio is
// stopped; if it runs out of memory the module passes its audio unchanged and reports no latency
// until a later prepare() succeeds. reset() and process() run on the audio thread and neither
// allocate nor lock; reset() forgets the long lines in constant time. process() cuts every block
// into sub-blocks of at most 32 samples and reads the parameters and the clock once per sub-block.
// The atomics below are written by the audio thread and polled by the panel and the product.
class WendalGlue : public Module
{
public:
    static constexpr int maxSubBlock = 32;
    static constexpr int numPocketBands = GluePresenceAnalyser::numBands;
    static constexpr float pocketDepthDb[numPocketBands] = { -2.5f, -4.0f, -5.5f, -4.5f, -3.0f };

    WendalGlue();
    ~WendalGlue() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override;
    int getMaxLatencySamples() const override { return lookAheadSamples; }
    double getTailLengthSeconds() const override { return 2.5; }

    // A sub-block: at most two processed channels (channel 0 and channel min(channels, 2) - 1) and
    // its length. `channels` is 1 for a mono block; both pointers are then the same channel.
    struct SubBlock
    {
        float* channel[2] { nullptr, nullptr };
        int channels = 0;
        int numSamples = 0;
    };

    // A sidechain sub-block: its channel 0 and its last channel.
    struct SidechainBlock
    {
        const float* first = nullptr;
        const float* last = nullptr;
        int numSamples = 0;
    };

    void processSubBlock (const SubBlock& block, const SidechainBlock* sidechain, double bpm) noexcept;

    // A band's pocket target in dB for a vocal activity (0..1), the vocal's and the beat's level in
    // that presence band, and the pocket amount (0..1): the full depth once the vocal stands 3 dB
    // above the beat, none once it is 9 dB below.
    static float pocketTargetDb (int band, float activity, float vocalDb, float beatDb, float pocket) noexcept;

    // Parameter handles, in the order the values are kept (0 while unbound).
    FloatParam roleParam, linkParam, wendParam, sitParam, rangeParam, toneParam, roomParam, glueParam,
               spaceParam, pocketParam, autoSpaceParam, lookParam;

    // Published for the panel and the product.
    std::atomic<float> vocalLufs { -70.0f };
    std::atomic<float> beatLufs { -70.0f };
    std::atomic<float> rideDb { 0.0f };
    std::atomic<float> airDb { 0.0f };
    std::atomic<float> pocketDb { 0.0f };
    std::atomic<float> spaceAmount { 0.0f };
    std::atomic<bool> linked { false };
    std::atomic<int> linkState { 0 };
    std::atomic<bool> lookAheadActive { false };

    // Analysis and filter state (two channels wherever a section holds channel state).
    double sampleRate = 48000.0;
    LoudnessMeter ownMeter, sidechainMeter;
    GlueOctaveAnalyser ownBands, sidechainBands;
    GlueEnvelopePair envelope;             // the beat's: own input (Beat), the sidechain (Vocal)
    GluePresenceAnalyser vocalPresence;    // 5 ms rise, 120 ms fall
    GluePresenceAnalyser beatPresence;     // 60 ms
    SvfSection pocketBells[numPocketBands];
    float pocketGainDb[numPocketBands] {};
    float pocketTargetsDb[numPocketBands] {};   // the last sub-block's targets (Beat role)

    // The vocal detector of the Beat role's sidechain; the Vocal role's detector shares the last three.
    double sidechainGatePower = 0.0;
    double closedTime = 10.0;
    bool gateOpen = false;
    float vocalActivity = 0.0f;

    // The Vocal role's beat of the current sub-block (sidechain, link channel or none) and its tempo.
    GlueBeatHalf vocalBeat;
    double vocalTempoBpm = 120.0;

    // The Vocal role's level: K-weighted mean square over 50 ms and 300 ms, and the phrase average.
    GlueKWeighting vocalWeighting;
    double fastPower = 0.0, slowPower = 0.0;
    double vocalAveragePower = 0.0;

    // The vocal's learnt level and the detector's clocks (seconds).
    double vocalReferenceLufs = 0.0;
    bool vocalReferenceValid = false;
    double phraseTime = 0.0, deviationTime = 0.0, activeTime = 0.0;

    // The linked beat's average level.
    double beatAveragePower = 0.0;
    double beatTime = 0.0;
    bool beatReferenceValid = false;

    // The ride: its target and current gain in dB, and the vocal's peak followers (50 ms, 60 s).
    double rideTargetDb = 0.0, rideGainDb = 0.0;
    float peakFast = 0.0f, peakSlow = 0.0f;

    // The Vocal role's shaping state.
    SvfSection lowCut, roomBell, presenceBell, airShelf;
    LinearRamp airRamp, roomRamp, presenceRamp;
    float glueEnvelope = 0.0f, weightedReduction = 0.0f, weightedPower = 0.0f, makeupDb = 0.0f;
    GlueSaturation saturation[2];
    float spaceTarget = 0.0f, spaceSmoothed = 0.0f;
    ReverbEngine reverb;
    ReverbParams reverbParams;   // the snapshot the engine ran with last
    juce::AudioBuffer<float> reverbIn, reverbOut;
    float limiterGain = 1.0f;
    float previousGlue = 0.0f;
    bool hasPreviousGlue = false;

    // The look-ahead: two lines of at least lookAheadSamples + 64 samples and the crossfade into them.
    LazyClearLine lookAheadLines[2];
    int lookAheadSamples = 0;
    float lookAheadMix = 0.0f;
    float lookAheadStep = 0.0f;

private:
    void prepareAll (double rate, int maxBlockSize);
    void clearAnalysis() noexcept;
    void processBeat (const SubBlock& block, const SidechainBlock* sidechain, GlueLinkChannel& channel,
                      double nowMs, double bpm) noexcept;
    void processVocal (const SubBlock& block, const SidechainBlock* sidechain, GlueLinkChannel& channel,
                       double nowMs, double bpm) noexcept;
    void findBeat (const SidechainBlock* sidechain, GlueLinkChannel& channel, double nowMs, double bpm) noexcept;
    void hearSidechainVocal (const SidechainBlock& sidechain, GlueVocalHalf& vocal) noexcept;
    void carvePocket (const SubBlock& block) noexcept;
    // What the per-sample chain takes from the sub-block's decisions.
    struct VocalPlan
    {
        double ceilingDb = 0.0;        // the ride's ceiling E; +infinity when there is none
        double rideCoef = 0.0;         // per-sample smoothing of the ride (50 or 150 ms)
        float glueFrom = 0.0f, glueTo = 0.0f;
        float glueThresholdDb = 0.0f;
        bool makeupLearns = false;     // the vocal is singing (activity above one half)
    };

    void measureVocal (const SubBlock& block) noexcept;
    void detectVocal (double q, double dt) noexcept;
    void followBeatLevel (double dt) noexcept;
    VocalPlan planRide() noexcept;
    void planToneAndSpace() noexcept;
    void runVocalChain (const SubBlock& block, const VocalPlan& plan) noexcept;
    void runReverb (const SubBlock& block) noexcept;
    void protectOutput (const SubBlock& block) noexcept;
    void clearVocalState() noexcept;
    void runLookAhead (const SubBlock& block) noexcept;
    void forgetLookAhead() noexcept;

    bool ready = false;            // prepare() succeeded: the module may touch its buffers
    bool previousRoleBeat = false;
    float pocketCutCoef = 0.0f, pocketReleaseCoef = 0.0f;

    // The Vocal role's per-sample coefficients at this rate.
    double rideFastCoef = 0.0, rideCoef50 = 0.0, rideCoef150 = 0.0;
    float peakFastCoef = 0.0f, peakSlowCoef = 0.0f;
    float glueAttackCoef = 0.0f, glueReleaseCoef = 0.0f, makeupCoef = 0.0f;
    float limiterReleaseCoef = 0.0f;

    // The sub-block's state of the vocal detector.
    bool vocalActive = false, vocalAbove = false;
    double fastLufs = -120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WendalGlue)
};

} // namespace vh
