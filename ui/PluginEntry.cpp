#include "core/ProcessorServices.h"
#include "core/VHProcessor.h"
#include "scan/ScanSession.h"
#include "ui/PluginEntry.h"
#include "ui/SnapshotHarness.h"
#include "ui/VHEditor.h"

namespace vh::ui
{

void installProcessorServices()
{
    installScanSession();
    auto& services = processorServices();
    services.makeEditor = [] (VHProcessor& p) -> juce::AudioProcessorEditor* { return new VHEditor (p); };
    services.makeSnapshotHarness = [] (VHProcessor& p) -> std::unique_ptr<juce::Timer>
    { return std::make_unique<SnapshotHarness> (p); };
}

namespace
{
    // A program that links the editor's layer (a test, a bench) gets the services before main.
    const bool installed = (installProcessorServices(), true);
}

} // namespace vh::ui

// The plug-in wrappers create the processor through this entry point. A bundle links only the
// objects it refers to, so the services are installed here by name as well.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    vh::ui::installProcessorServices();
    return new vh::VHProcessor();
}
