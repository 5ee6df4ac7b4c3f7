#pragma once

#include "core/BandParamId.h"
#include "core/GuardedString.h"
#include "core/LoudnessMeter.h"
#include "core/Module.h"
#include "dsp/BandFilter.h"
#include "dsp/SvfSection.h"
#include "modules/dynamics_eq/DynEQLinearPhase.h"
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace vh
{

// The 14 parameter handles of one band, switches first, then choices, then continuous values.
struct BandParams
{
    FloatParam use, on, autoThr, sc, type, slope, place, freq, gain, q, dyn, thr, att, rel;
};

// Where a band acts in a stereo signal (the choice index of its "place" parameter).
struct BandPlacement
{
    enum : int
    {
        stereo = 0,
        left = 1,
        right = 2,
        mid = 3,
        side = 4
    };
};

// The running state of one band (24 in every instance, whatever its band count).
struct BandSlot
{
    FilterCascade cascade;
    bool initialised = false;                  // the smoothed values below are valid
    double lnFreq = 6.9, gainDb = 0.0, lnQ = 0.0;
    int type = -1, slope = -1, placement = -1; // the settings the slot has adopted
    float fade = 0.0f;                         // band crossfade position 0..1
    CascadeSection detector;
    double envelope = 0.0, envelope2 = 0.0;    // linear amplitude, detector channels 0 and 1
    double autoThresholdDb = -60.0;
    float dynGainDb = 0.0f;
    double lastLnFreq = -1.0, lastGainDb = 1e9, lastLnQ = -1.0;   // what the cascade was designed from
    int detectorKind = -1;                     // -1 none, 0 bell, 1 low shelf, 2 other gain types
    double detectorFreq = -1.0, detectorQ = -1.0;
};

// One band's parameters as read once per block.
struct BandSnapshot
{
    bool active = false, autoThr = false, useSidechain = false, linearStatic = false;
    int type = 0, slope = 3, place = 0;
    double lnFreq = 0.0, gainDb = 0.0, lnQ = 0.0, dynDb = 0.0, thrDb = -30.0;
    double attackCoef = 0.0, releaseCoef = 0.0;
    // The raw values the logs and coefficients above were computed from (NaN: compute again).
    float rawFreq = std::numeric_limits<float>::quiet_NaN(), rawQ = std::numeric_limits<float>::quiet_NaN();
    float rawAtt = std::numeric_limits<float>::quiet_NaN(), rawRel = std::numeric_limits<float>::quiet_NaN();
};

// Dynamic gain law of a band: the overshoot of the detector level above the threshold through a 6 dB
// soft knee, 0.85 dB per dB of overshoot, at most |dynDb|; positive when dynDb > 0, else a cut.
float dynamicGainDb (double levelDb, double thresholdDb, double dynDb) noexcept;

// Default frequency of band index (0-based) of a module with bandCount bands: spread evenly on a log
// scale between 50 Hz and 12 kHz, rounded to two significant digits.
float defaultBandFrequency (int bandIndex0, int bandCount) noexcept;

// The dynamic equaliser (module id "eq"): up to 24 bands, each a static EQ band that can also move
// with its own detector (internal or external sidechain), optional automatic gain, and a linear-phase
// mode that renders the static stereo bands as one zero-phase impulse response.
//
// Threads: prepare/reset/process on the audio thread (prepare may come from the message thread while
// the audio thread is stopped); suggest and the panel on the message thread; the impulse-response
// builder on its own thread (IrThread). The audio thread never locks and never allocates; every
// buffer and FFT engine it uses is made in prepare. The panel writes only soloBand, rangeMode,
// showInputSpectrum, showOutputSpectrum and selectedBand; the audio thread publishes bandGainDb,
// bandLevelDb, bandThresholdDb and shownAutoGainDb with atomic stores.
class DynEQ : public Module
{
public:
    static constexpr int maxBands = 24;

    DynEQ (int bandCount, juce::String displayName);
    ~DynEQ() override;

    void addParameters (ParamDeclarer& declarer) override;
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override;
    int getLatencySamples() const override;
    int getMaxLatencySamples() const override;
    void suggest (const ScanAnalysis& analysis, Suggestion& out) override;
    std::unique_ptr<juce::Component> createPanel (ModuleUIContext& context) override;
    juce::Point<int> getPanelSize (bool compact) const override;

    // Rebuilds the linear-phase response when the static settings changed (always when forced) and
    // hands it to the convolver. Returns false at once, doing nothing, when another build is running.
    // The background thread and prepare build with fromAudioThread false; an offline block builds with
    // it true (then the response may replace one the audio thread has not taken yet).
    bool buildLinearPhaseIr (bool force, bool fromAudioThread = false);

    // Runs estimateAutoGain's rule: the gain that compensates the weighted average power of the static
    // EQ curve (cuts counted no deeper than -12 dB), limited to -24..+24 dB.
    void estimateAutoGain() noexcept;

    // How long an offline block waits for a running build (steps of 1 ms) before it plays the
    // response already active, and how long prepare and the destructor wait for the builder thread.
    static constexpr int offlineWaitSteps = 400;
    static constexpr int offlineWaitStepMs = 1;
    static constexpr int prepareStopMs = 20000;
    static constexpr int destructorStopMs = 1000;

    class IrThread : public juce::Thread
    {
    public:
        explicit IrThread (DynEQ& ownerToUse);
        void run() override;

    private:
        DynEQ& owner;
    };

    // Own fields, shared with the panel and the graph.
    int serialNumber = 0;
    GuardedString trackName;   // the host track name; the graph writes it, other instances' graphs read it
    std::vector<BandParams> bandParams;
    FloatParam autoGainParam, deltaParam, linearParam, linresParam;
    int bandCount = 4;
    std::array<std::atomic<float>, maxBands> bandGainDb;
    std::array<std::atomic<float>, maxBands> bandLevelDb;
    std::array<std::atomic<float>, maxBands> bandThresholdDb;
    std::atomic<float> shownAutoGainDb { 0.0f };
    std::atomic<int> soloBand { -1 };
    int rangeMode = 1;

    // Another module's loudness curve that this EQ stages its input into, block by block (not
    // owned; null: nothing is staged). Set by a chain builder only; read and written on the audio
    // thread, before the owner of the curve runs in the same chain.
    LoudnessCurve* loudnessFeed = nullptr;
    bool showInputSpectrum = true;
    bool showOutputSpectrum = true;
    int selectedBand = -1;

    // Audio state.
    std::array<BandSlot, maxBands> slots;
    FilterCascade soloCascade;
    float soloFade = 0.0f;
    int soloCachedBand = -1;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    juce::AudioBuffer<float> dryCopy, delayedDry;
    float deltaFade = 0.0f;
    float autoGainEstimateDb = 0.0f;
    LinearRamp autoGainRamp;
    float autoGainSignature = 0.0f;
    bool autoGainDirty = true;

    // Linear phase.
    PartitionedConvolver convolver;
    LinearPhaseBuilder irBuilder;
    std::atomic<int> irLength { 4096 };
    int halfIrLength = 2048;
    int hop = 0;
    int maxIrLength = 32768;
    int cachedResolution = -1;
    std::atomic<bool> linearActive { false };
    bool rebuildRequest = false;
    float gate = 1.0f;
    int muteCountdown = 0;
    std::vector<float> dryRing[2];
    int dryRingSize = 0, dryRingMask = 0, dryRingWrite = 0;
    std::atomic<bool> irBusy { false };
    float irSignature = -1.0f;
    double irSampleRate = 0.0;
    std::atomic<bool> irAbort { false };
    std::unique_ptr<IrThread> irThread;

protected:
    // One pass of the builder thread: a build when linear phase is on or still active. (A test
    // stands in a builder that never finishes here.)
    virtual void runBuilderPass();

private:
    void takeSnapshots (int numChannels, bool haveSidechain) noexcept;
    void runBand (int k, int n, const juce::AudioBuffer<float>* sidechain, int numChannels) noexcept;
    float runDetector (int k, int start, int m, const juce::AudioBuffer<float>* sidechain, int numChannels) noexcept;
    void checkLinearConfiguration() noexcept;
    void runConvolution (juce::AudioBuffer<float>& block, int numChannels, bool offline) noexcept;
    void runSolo (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& reference, int numChannels, int soloIndex) noexcept;
    void runGate (juce::AudioBuffer<float>& block, int numChannels) noexcept;
    void stopIrThread (int timeoutMs);
    void prepareLinearPhase();
    void processChunk (juce::AudioBuffer<float>& block, const ProcessContext& context) noexcept;
    void stageLoudnessFeed (const juce::AudioBuffer<float>& block) noexcept;
    void guardOutput (juce::AudioBuffer<float>& block, int numChannels) noexcept;
    void clearLinearStreams() noexcept;
    int resolutionIndex() const noexcept;

    std::array<BandSnapshot, maxBands> snapshots;
    std::vector<double> running;   // the block as interleaved double pairs while the bands run
    double smoothingAlpha = 0.0;
    int soloCacheType = -1;
    double soloCacheFreq = -1.0, soloCacheQ = -1.0;
};

// The live instances of the process. Readers hold lock() while they look at the list or its members.
struct DynEQRegistry
{
    static juce::CriticalSection& lock();
    static std::vector<DynEQ*>& instances();
};

} // namespace vh
