#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace vh
{

class VHProcessor;
class ScanPort;

// What the processor takes from the layers above the audio core: the SCAN session, the editor,
// and the snapshot harness that draws it. Those layers register their makers when their code is
// loaded (before any processor exists); a program that links the audio core alone has none of
// them: SCAN never starts and a host gets JUCE's generic editor.
struct ProcessorServices
{
    std::unique_ptr<ScanPort> (*makeScanPort) (VHProcessor&) = nullptr;
    juce::AudioProcessorEditor* (*makeEditor) (VHProcessor&) = nullptr;
    // Made only when VH_SNAPSHOT is set; the processor keeps it until it goes.
    std::unique_ptr<juce::Timer> (*makeSnapshotHarness) (VHProcessor&) = nullptr;
};

ProcessorServices& processorServices() noexcept;

} // namespace vh
