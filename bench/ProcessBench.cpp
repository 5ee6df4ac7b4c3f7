// Real-time factor of a product's processBlock: seconds of audio processed per second of CPU.
// Linked with one product definition; prints one line per sample rate and block size. Arguments
// "<parameter id>=<plain value>" measure another setting than the default preset, e.g.
//     vh_bench_MirrikDelay dly_mode=3 dly_style=15
#include "core/VHProcessor.h"
#include <ctime>
#include <cstdio>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%-10s %-8s %14s\n", "rate", "block", "realtime x");
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512 })
        {
            vh::VHProcessor p;
            for (int a = 1; a < argc; ++a)
            {
                const juce::String arg (argv[a]);
                if (auto* param = p.parameters.getParameter (arg.upToFirstOccurrenceOf ("=", false, false)))
                    param->setValueNotifyingHost (param->convertTo0to1 (arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
                else
                    std::printf ("no parameter %s\n", argv[a]);
            }
            p.prepareToPlay (sr, block);
            const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, block);
            juce::AudioBuffer<float> noise (2, block * 64);
            juce::Random rng (1);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (c, i, rng.nextFloat() * 0.5f - 0.25f);
            juce::MidiBuffer midi;
            const double seconds = 20.0;
            const int blocks = (int) (seconds * sr / block);

            const std::clock_t start = std::clock();   // CPU time, not wall time
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2 && c < channels; ++c)
                    buffer.copyFrom (c, 0, noise, c, (b % 64) * block, block);
                p.processBlock (buffer, midi);
            }
            const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
            std::printf ("%-10.0f %-8d %14.0f\n", sr, block, blocks * (double) block / sr / cpu);
        }
    return 0;
}
