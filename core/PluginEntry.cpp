#include "core/VHProcessor.h"

// The plug-in wrappers create the processor through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vh::VHProcessor();
}
