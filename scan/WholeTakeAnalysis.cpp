/*
 * Turns a finished capture into one analysis record and publishes it under resultLock. The record
 * is a local handed through the stages, so a thread asked to exit can leave between them with the
 * previous result untouched. A take too short for the stages skips them all but is still
 * published.
 */
#include "scan/AnalysisStages.h"
#include "scan/ScanEngine.h"

namespace vh
{

void ScanEngine::analyse()
{
    ScanAnalysis r;
    r.sampleRate = sampleRate;
    // Set before the stages, so a take too short for them still carries the host's BPM.
    r.tempo = r.hostTempo = hostBpm.load();
    r.secondsAnalysed = (float) (mainTracker->playingSamples / sampleRate);

    // The captures are emptied whether the analysis completes or is abandoned; their memory stays.
    struct CaptureRelease
    {
        ScanEngine& engine;
        // The lock further down is declared later and so destroyed first: the captures are emptied
        // after resultLock is released.
        ~CaptureRelease()
        {
            engine.captureMain.resize (0);
            engine.captureSide.resize (0);
            engine.mainCount = 0;
            engine.sideCount = 0;
        }
    } release { *this };

    const FeatureTracker& main = *mainTracker;
    // At 48 kHz this needs 48000 samples, as well as four spectrum frames.
    if (main.sampleCount >= sampleRate && main.spectrumFrames >= 4.0)
    {
        r.valid = true;

        // A stop without analysis abandons the run between stages; nothing of it is published.
        measureLevels (main, r);
        ScanEngine::computeBandLevels (main.powerSum, main.spectrumFrames, sampleRate,
                                       r.bandLevelsDb, r.spectrumDb, r.spectrumHz, &r.tiltDb);
        measureSpectralShares (main, sampleRate, r);
        r.resonances = findResonances (main.powerSum, sampleRate);
        measureSibilance (main, sampleRate, r);
        summariseOnsets (main, sampleRate, r);
        summariseStereo (main, numChannels, r);
        summarisePitch (main, r);
        if (threadShouldExit())
            return;

        keyStage (r);
        if (threadShouldExit())
            return;

        classifySource (r);
        filterResonances (r);

        const FeatureTracker& side = *sidechainTracker;
        if (sidechainActive.load() && side.spectrumFrames >= 4.0)
        {
            measureBeatFeatures (side, sampleRate, r);
            if (threadShouldExit())
                return;
            beatKeyStage (r);
        }
        // Follows the optional beat key stage, which is handed the same record; a negative
        // keyAlternative makes this false.
        r.keyAmbiguous = r.keyFromMelody && r.keyAlternative >= 0;
        if (threadShouldExit())
            return;

        tempoStage (r);
        if (threadShouldExit())
            return;
    }

    const juce::ScopedLock lock (resultLock);
    result = std::move (r);
}

} // namespace vh
