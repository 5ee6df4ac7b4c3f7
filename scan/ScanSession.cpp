/*
 * Carries one processor's SCAN from start to apply. start() drops the previous outcome and sets
 * the engine listening; when the engine reports back, finish() copies its result, adjusts it with
 * the product's hints, gathers proposals from the modules and then from the product's step, and
 * prints a report. The proposals wait in `suggestion` until apply() writes them to the parameters,
 * or until start() or cancel() clears them. `resultShown` marks that waiting period, and apply()
 * does nothing without it.
 */
#include "scan/ScanSession.h"
#include "core/ProcessorServices.h"
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanReport.h"
#include "scan/ScanStep.h"
#include <cstdlib>
#include <iostream>

namespace vh
{

void installScanSession()
{
    processorServices().makeScanPort = [] (VHProcessor& p) -> std::unique_ptr<ScanPort>
    { return std::make_unique<ScanSession> (p); };
}

namespace
{
    // A program that links this layer's objects gets a session for every processor it makes.
    const bool installed = (installScanSession(), true);
}

ScanSession::ScanSession (VHProcessor& owner) : processor (owner)
{
    // The callback captures `this`, so it must not outlive the session; shutdown() clears it.
    engine.onFinished = [this] { finish(); };
}

ScanSession::~ScanSession()
{
    shutdown();
}

void ScanSession::prepare (double sampleRate)
{
    engine.stopWithAnalysis();
    engine.prepare (sampleRate);
}

void ScanSession::pushBlock (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                             int numSamples, double hostTempo) noexcept
{
    engine.pushBlock (main, sidechain, numSamples, hostTempo);
}

void ScanSession::shutdown()
{
    // Cleared before the engine stops, so that stopping cannot call finish() on a session that is
    // going away. start() does not set it again.
    engine.onFinished = nullptr;
    engine.stopWithoutAnalysis();
}

void ScanSession::start()
{
    suggestion.clear();
    summary = {};
    resultShown = false;
    // A SCAN started here is reviewed before it is applied; the scan_cmd path re-arms its
    // auto-apply after this returns. An "Apply" left over from a cancelled SCAN must not
    // apply this one.
    processor.pendingScanCommand = 0;
    engine.startListening (processor.product.scanSeconds);
    processor.requestUiRefresh();
}

void ScanSession::cancel()
{
    engine.stopWithoutAnalysis();
    suggestion.clear();
    summary = {};
    resultShown = false;
    processor.pendingScanCommand = 0;
    processor.requestUiRefresh();
}

void ScanSession::finish()
{
    {
        // The lock covers the copy alone; the slow work below runs on `lastAnalysis`.
        const juce::ScopedLock lock (engine.resultLock);
        lastAnalysis = engine.result;
    }

    auto& a = lastAnalysis;
    const auto& product = processor.product;
    // The product's hint wins over a doubtful class, but not over a full mix. With a vocal hint,
    // guitar at 0.5 becomes vocal at 0.6, while synth at 0.8 stays.
    if (product.sourceHint != SourceClass::audio && a.sourceClass != product.sourceHint && a.sourceClass != SourceClass::fullMix
        && a.sourceConfidence < 0.75f)
    {
        a.sourceClass = product.sourceHint;
        a.sourceConfidence = 0.6f;
    }
    // Kind 2 is a tempo found in the audio, not the host's. It is set here so that the modules
    // already see it when they suggest.
    if (product.useDetectedTempo && a.tempoKind == 2 && a.detectedBpm > 30.0f)
        a.tempo = a.detectedBpm;

    suggestion.clear();
    summary = {};

    if (a.valid)
    {
        // Chain order matters: when two modules propose the same parameter, the later value
        // replaces the earlier one.
        for (auto& slot : processor.chain)
            slot.module->suggest (a, suggestion);
        runProductStep();
        if (summary.isEmpty())
        {
            summary = sourceClassName (a.sourceClass);
            if (a.key >= 0 && a.keyConfidence > 0.3f)
                summary << " - " << keyText (a);
        }
    }
    else
    {
        summary = "Not enough audio";
        suggestion.note ("SCAN needs at least 2 seconds of playing audio. Press play and try again.");
    }
    resultShown = true;

    const char* verbose = std::getenv ("VH_VERBOSE");
    for (const auto& line : formatScanReport (product.name, summary, a, suggestion,
                                              verbose != nullptr ? juce::String (verbose) : juce::String()))
        std::cout << line.toStdString() << std::endl;

    // The exchange reads and clears the command in one step, so it applies one SCAN at most. It
    // has to follow `resultShown = true`, or apply() would return at once.
    if (processor.pendingScanCommand.exchange (0) == 2)
        apply();

    processor.requestUiRefresh();
}

void ScanSession::runProductStep()
{
    ScanStep step { lastAnalysis, suggestion, summary };
    runProductScanStep (step);
}

void ScanSession::apply()
{
    if (! resultShown)
        return;

    // A take too short to analyse proposes nothing: applying it would only replace the undo
    // point and rename the preset "SCAN: Not enough audio". The result stays on show instead.
    if (! lastAnalysis.valid)
        return;

    // Taken before any parameter changes, or the undo point would hold the proposals.
    processor.preScanState = processor.parameters.copyState();

    processor.applyParamValues (suggestion.proposals, true);

    processor.scanNotes = summary + "\n" + suggestion.notes.joinIntoString ("\n");
    // A second apply() now returns early and leaves the undo point alone.
    resultShown = false;
    processor.setCurrentPresetName ("SCAN: " + summary);
    processor.requestUiRefresh();
}

ScanSession& scanSessionOf (VHProcessor& processor)
{
    jassert (dynamic_cast<ScanSession*> (processor.scanPort.get()) != nullptr);
    return static_cast<ScanSession&> (*processor.scanPort);
}

const ScanSession& scanSessionOf (const VHProcessor& processor)
{
    jassert (dynamic_cast<const ScanSession*> (processor.scanPort.get()) != nullptr);
    return static_cast<const ScanSession&> (*processor.scanPort);
}

} // namespace vh
