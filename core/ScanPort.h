#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vh
{

// The audio core's side of SCAN. The processor feeds the capture on the audio thread and passes
// on the host's and the user's commands; listening, analysing and proposing belong to the SCAN
// layer, which implements this for every processor (vh::ScanSession).
class ScanPort
{
public:
    virtual ~ScanPort() = default;

    // prepareToPlay: a listening SCAN analyses what it has, then the capture is sized for the rate.
    virtual void prepare (double sampleRate) = 0;
    // Audio thread, once per processed sub-block, after the input gain. Allocation- and lock-free.
    virtual void pushBlock (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain,
                            int numSamples, double hostTempo) noexcept = 0;
    // Message thread: start listening (a running SCAN stops without analysis first), and the
    // overlay's Cancel (stop without analysis, forget the result and any auto-apply).
    virtual void start() = 0;
    virtual void cancel() = 0;
    // Message thread, before the processor goes: stop without analysis and without notification.
    virtual void shutdown() = 0;
};

} // namespace vh
