#include "modules/synth/Saturator.h"

namespace vh
{

// The band processing is not built yet: the module passes its input through the dry ring, late by
// exactly the latency it reports, so a chain that holds it stays aligned.
void Saturator::processBands (juce::AudioBuffer<float>& subBlock) noexcept
{
    const int n = subBlock.getNumSamples();
    const int channels = std::min (subBlock.getNumChannels(), numChannels);
    if (dryRing.size == 0 || n <= 0)
        return;
    for (int c = 0; c < channels; ++c)
    {
        float* ring = dryRing.channel (c);
        float* audio = subBlock.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const int write = (dryRing.writePos + i) & dryRing.mask;
            ring[write] = audio[i];
            audio[i] = ring[(write - latencySamples) & dryRing.mask];
        }
    }
    dryRing.writePos = (dryRing.writePos + n) & dryRing.mask;
}

} // namespace vh
