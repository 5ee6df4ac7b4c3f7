#pragma once

#include "dsp/DelayLine.h"
#include "dsp/DelayMath.h"
#include "dsp/DelayStyles.h"
#include "dsp/LazyClearLine.h"
#include "dsp/SvfSection.h"

#include <cstdint>

namespace vh
{

// What an owner hands the delay engine for one block: the delay module's parameters as plain
// values (percentages as fractions, times already tempo-synced and linked), or the riser's own.
struct DelayParams
{
    int mode = 1;             // 0 Digital, 1 Tape, 2 Analog, 3 Diffuse
    float timeLMs = 375.0f;
    float timeRMs = 375.0f;
    bool pingPong = false;
    float feedback = 0.35f;   // 0 .. 1.1
    float lowCutHz = 120.0f;
    float highCutHz = 8000.0f;
    float drive = 0.2f;
    float modDepth = 0.25f;
    float modRateHz = 0.8f;
    float flutter = 0.2f;
    float character = 0.3f;
    bool freeze = false;
    float width = 1.0f;       // 0 .. 1.5
    float feelMs = 0.0f;      // -30 .. 30
    float loFi = 0.0f;
    int pattern = 0;          // 0 Off .. 6 Build, 7 Custom
    int style = 0;            // index of kDelayStyles
    float styleAmount = 1.0f;
    float tapMain = 1.0f;
    float tapPos[8] = { 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 0.625f, 0.875f, 0.6667f };
    float tapLevel[8] = {};
    float tapPan[8] = {};     // -1 .. 1
};

// A built-in rhythm pattern: taps at fractions of the echo time, levels in dB.
struct TapPattern
{
    const char* name;
    int taps;
    float position[3];
    float levelDb[4];
};

constexpr int numTapPatterns = 7;   // the eighth choice, "Custom", uses the tap parameters
extern const TapPattern kTapPatterns[numTapPatterns];

// The stereo echo: four modes, the styles of DelayStyleStage, feedback filters, drive and lo-fi,
// ping-pong, freeze, rhythm patterns and width. process() turns the dry input into the wet signal
// only; ducking and mixing are the owner's.
//
// Threads: prepare() allocates and runs while audio is stopped; reset(), resetAux() and process()
// run on the audio thread and neither allocate nor lock. reset() is cheap (the lines are
// forgotten, not swept), so the engine's own guard and an owner's reset after a pause may call it
// there. The engine is a pure function of its input and parameters after prepare().
class DelayEngine
{
public:
    void prepare (double sampleRate);
    void reset() noexcept;
    void resetAux() noexcept;

    // Reads n samples of inL and inR (the same pointer twice for mono) and writes the wet signal
    // to outL and outR, which must not alias the inputs. n <= 0 does nothing.
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, const DelayParams& p) noexcept;

    double sampleRate = 48000.0;

    // Lines
    LazyClearLine mainLine[2];
    LazyClearLine diffuser[2][4];

    // Feedback-path and tap-path filters, one per channel (each uses its own state slot 0).
    SvfSection fbLowCut[2], fbHighCut[2], tapeLowPass[2], tapeBump[2], tapeOutBump[2];
    SvfSection bbdLowPass1[2], bbdLowPass2[2], loFiLowPass[2], tapLowCut[2], tapHighCut[2];

    // Delay time
    float curDelay[2] = { -1.0f, -1.0f }, newDelay[2] = { -1.0f, -1.0f };
    float xfadePos[2] = { 1.0f, 1.0f };
    bool xfading[2] = { false, false };
    float glideRate[2] = { 0.0f, 0.0f };
    float glideCoef = 0.0f, glideRateCoef = 0.001f;
    int xfadeLength = 2048;

    // Modulation
    float lfoPhase[2] = { 0.0f, 0.25f }, flutterPhase[2] = { 0.0f, 0.37f }, triPhase[2] = { 0.0f, 0.25f };
    float lfoInc = 0.0f, wowInc = 0.0f, flutterInc = 0.0f;
    float modDepthSamples = 0.0f, wowDepthSamples = 0.0f, flutterDepthSamples = 0.0f, minOffset = 0.0f, modCentre = 0.0f;
    SmoothRandom wowNoise[2], flutterNoise[2];

    // Mode
    int currentMode = -1;
    float modeFade = 1.0f, modeTarget = 1.0f;
    int analogDecodeCountdown[2] = { 0, 0 };
    bool analogDecodeFlag = false;
    float compEnv[2] = { 0.0625f, 0.0625f }, expEnv[2] = { 0.0625f, 0.0625f };
    float envAttack = 0.0f, envRelease = 0.0f;

    // Feedback
    float feedbackGain = 0.35f, driveGain = 1.0f, driveGainInv = 1.0f;
    float satPrevU[2] = { 0.0f, 0.0f }, satPrevT[2] = { 0.0f, 0.0f };   // previous input and its tanh
    float bbdClipDrive = 1.0f, modeHissLevel = 0.0f;
    uint32_t modeHissState[2] = { 4660u, 4667u };

    // Diffuse mode
    int diffuserLength[4] = { 0, 0, 0, 0 };
    float diffuserGain = 0.5f, diffuseOffset = 0.0f;

    // Ping-pong and freeze
    bool pingPongTarget = false;
    float pingPongFade = -1.0f, inputGain = 1.0f, freezeFade = 0.0f;

    // Lo-fi
    float loFi = 0.0f, loFiRate = 1.0f, loFiSteps = 32768.0f, loFiCutoff = -1.0f;
    float loFiHoldPhase[2] = { 1.0f, 1.0f }, loFiHeld[2] = { 0.0f, 0.0f };

    // Patterns
    int currentPattern = 0;
    float patternFade = 0.0f, patternTarget = 0.0f;
    float tapPosTarget[8] = {}, tapLevelTarget[8] = {}, tapPanTarget[8] = {}, tapMainTarget = 1.0f;
    float tapPos[8] = {}, tapLevel[8] = {}, tapPan[8] = {}, tapMain = 1.0f;
    float patternGain[3] = { 0.0f, 0.0f, 0.0f };
    float tapSmoothCoef = 0.0f;
    bool snapCustomTaps = true;

    // Styles
    DelayStyleStage styles;
    int currentStyle = 0;
    float styleFade = 0.0f, styleTarget = 0.0f;
    bool styleActive = false;

    // Output
    float wet[2] = { 0.0f, 0.0f };
    float width = 1.0f;

private:
    // What beginBlock settles for a run: the mode, the read offset the modulation centre,
    // diffusion and style add, the two delay targets and the longest read.
    struct BlockSetup
    {
        int mode = 0;
        float dp = 1.0f;
        float target[2] = { 1.0f, 1.0f };
        float maxRead = 8.0f;
    };
    // Runs the samples from `start` on with one block setup; returns where the output guard
    // stopped it (after resetting the engine), or n.
    int processRun (const float* inL, const float* inR, float* outL, float* outR, int start, int n, const DelayParams& p) noexcept;
    void beginBlock (const DelayParams& p, BlockSetup& b) noexcept;
    void designFilters (float lowCut, float highCut, float character, float bumpDb, float outBumpDb, const DelayParams& p) noexcept;

    // Sine and cosine of the Tape LFOs (full turns) and of the glides of their random sources
    // (half turns), advanced by rotation and re-set from the phases every 64 samples.
    void syncRotors() noexcept;
    delaymath::Rotor wowRotor[2], flutterRotor[2], wowNoiseRotor[2], flutterNoiseRotor[2];

    float rampStep = 0.0f, slowStep = 0.0f;
    float designKey[7] = { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    float bbdKey[2] = { -1.0f, -1.0f };
};

} // namespace vh
