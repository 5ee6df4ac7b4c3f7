#pragma once

#include "core/ScanPort.h"
#include "scan/ScanAnalysis.h"
#include "scan/ScanEngine.h"
#include "scan/Suggestion.h"

namespace vh
{

class VHProcessor;

// One processor's SCAN: the engine that listens and analyses, the last analysis, the proposals
// and the summary, and the steps that finish and apply a SCAN. Everything here runs on the
// message thread, except what ScanEngine marks for the audio and SCAN threads.
class ScanSession : public ScanPort
{
public:
    explicit ScanSession (VHProcessor& owner);
    ~ScanSession() override;

    void prepare (double sampleRate) override;
    void pushBlock (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                    int numSamples, double hostTempo) noexcept override;
    void start() override;
    void cancel() override;
    void shutdown() override;

    // The engine's notification: the modules' proposals, the product's step, the summary, the
    // report, and the apply a host's "Apply" command asked for.
    void finish();
    // The product's own step on what the modules proposed for `lastAnalysis`.
    void runProductStep();
    // "Apply": keeps the undo point, sets every proposal inside a gesture, stores the notes and
    // names the preset after the summary.
    void apply();

    ScanEngine engine;
    ScanAnalysis lastAnalysis;
    Suggestion suggestion;
    juce::String summary;
    bool resultShown = false;

private:
    VHProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (ScanSession)
};

// Gives every processor made from now on a session (idempotent). Runs when this layer's code is
// loaded; the plug-in entry calls it too, as a bundle links only the objects it refers to.
void installScanSession();

// The processor's session: the SCAN layer gives every processor one when it is made.
ScanSession& scanSessionOf (VHProcessor& processor);
const ScanSession& scanSessionOf (const VHProcessor& processor);

} // namespace vh
