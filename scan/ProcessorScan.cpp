#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanReport.h"
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace vh
{

void VHProcessor::startScan()
{
    suggestion.clear();
    scanSummary = {};
    const float seconds = product.scanSeconds;
    scanResultShown = false;
    // A SCAN started here is reviewed before it is applied; the scan_cmd path re-arms its
    // auto-apply after this returns. An "Apply" left over from a cancelled SCAN must not
    // apply this one.
    pendingScanCommand = 0;
    scan.startListening (seconds);
    requestUiRefresh();
}

void VHProcessor::cancelScan()
{
    scan.stopWithoutAnalysis();
    suggestion.clear();
    scanSummary = {};
    scanResultShown = false;
    pendingScanCommand = 0;
    requestUiRefresh();
}

void VHProcessor::onScanFinished()
{
    {
        const juce::ScopedLock lock (scan.resultLock);
        lastAnalysis = scan.result;
    }

    auto& a = lastAnalysis;
    if (product.sourceHint != 0 && a.sourceClass != product.sourceHint && a.sourceClass != 7
        && a.sourceConfidence < 0.75f)
    {
        a.sourceClass = product.sourceHint;
        a.sourceConfidence = 0.6f;
    }
    if (product.useDetectedTempo && a.tempoKind == 2 && a.detectedBpm > 30.0f)
        a.tempo = a.detectedBpm;

    suggestion.clear();
    scanSummary = {};

    if (a.valid)
    {
        for (auto& slot : chain)
            slot.module->suggest (a, suggestion);
        runProductScanStep (*this);
        if (scanSummary.isEmpty())
        {
            scanSummary = sourceClassName (a.sourceClass);
            if (a.key >= 0 && a.keyConfidence > 0.3f)
                scanSummary << " - " << keyText (a);
        }
    }
    else
    {
        scanSummary = "Not enough audio";
        suggestion.note ("SCAN needs at least 2 seconds of playing audio. Press play and try again.");
    }
    scanResultShown = true;

    const char* verbose = std::getenv ("VH_VERBOSE");
    for (const auto& line : formatScanReport (product.name, scanSummary, a, suggestion,
                                              verbose != nullptr ? juce::String (verbose) : juce::String()))
        std::cout << line.toStdString() << std::endl;

    if (pendingScanCommand.exchange (0) == 2)
        applySuggestions();

    requestUiRefresh();
}

void VHProcessor::applySuggestions()
{
    if (! scanResultShown)
        return;

    // A take too short to analyse proposes nothing: applying it would only replace the undo
    // point and rename the preset "SCAN: Not enough audio". The result stays on show instead.
    if (! lastAnalysis.valid)
        return;

    preScanState = parameters.copyState();

    applyParamValues (suggestion.proposals, true);

    scanNotes = scanSummary + "\n" + suggestion.notes.joinIntoString ("\n");
    scanResultShown = false;
    setCurrentPresetName ("SCAN: " + scanSummary);
    requestUiRefresh();
}

void VHProcessor::undoScan()
{
    if (! preScanState.isValid())
        return;
    parameters.replaceState (preScanState.createCopy());
    preScanState = {};
    setCurrentPresetName ("Before SCAN");
    requestUiRefresh();
}

} // namespace vh
