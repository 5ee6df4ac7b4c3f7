#include "core/VHProcessor.h"

// Placeholder bodies; the SCAN finish and apply work replaces them.
namespace vh
{

void VHProcessor::startScan()
{
    suggestion.clear();
    scanSummary = {};
    scanResultShown = false;
    scan.stopWithoutAnalysis();
    requestUiRefresh();
}

void VHProcessor::onScanFinished() {}
void VHProcessor::applySuggestions() {}
void VHProcessor::undoScan() {}

} // namespace vh
