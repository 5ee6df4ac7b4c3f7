// Renders every factory program of a product with a fixed stereo input and prints one line per
// program: its name, a hash of the output's bits and the output level. Two builds print the same
// lines when they sound the same, so a refactoring that must not change the sound is checked by
// comparing the two prints. Rates and block sizes: 44.1 kHz in 256-sample blocks and 96 kHz in
// blocks of 1000 (a host that sends uneven blocks).
#include "core/VHProcessor.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

namespace
{
// Two seconds of input, different on each channel: noise bursts on the left, a swept sine with a
// pause on the right.
juce::AudioBuffer<float> makeInput (double sr)
{
    const int n = (int) (2.0 * sr);
    juce::AudioBuffer<float> input (2, n);
    juce::Random rng (7);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sr;
        const bool burst = std::fmod (t, 0.5) < 0.25;
        input.setSample (0, i, burst ? (rng.nextFloat() - 0.5f) * 0.8f : 0.0f);
        phase += (110.0 + 1800.0 * t) / sr;
        const bool pause = t > 1.2 && t < 1.4;
        input.setSample (1, i, pause ? 0.0f : (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * phase)));
    }
    return input;
}

void renderProgram (int program, double sr, int block)
{
    vh::VHProcessor p;
    p.setPlayConfigDetails (2, 2, sr, block);
    p.prepareToPlay (sr, block);
    p.setCurrentProgram (program);
    p.dispatchPendingUpdates();

    const auto input = makeInput (sr);
    std::uint64_t hash = 1469598103934665603ull;
    double sum = 0.0;
    std::vector<float> dump;
    juce::AudioBuffer<float> io (p.getTotalNumInputChannels(), block);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const int n = std::min (block, input.getNumSamples() - start);
        io.setSize (io.getNumChannels(), n, false, false, true);
        io.clear();
        for (int c = 0; c < 2; ++c)
            io.copyFrom (c, 0, input, c, start, n);
        p.processBlock (io, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float v = io.getSample (c, i);
                std::uint32_t bits;
                std::memcpy (&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
                sum += (double) v * v;
                dump.push_back (v);
            }
    }
    if (const char* dir = std::getenv ("VH_DUMP"))
    {
        char name[512];
        std::snprintf (name, sizeof name, "%s/%d_%d.f32", dir, (int) sr, program);
        if (FILE* f = std::fopen (name, "wb")) { std::fwrite (dump.data(), 4, dump.size(), f); std::fclose (f); }
    }
    const double rmsDb = 10.0 * std::log10 (sum / (2.0 * input.getNumSamples()) + 1e-30);
    std::printf ("%6.0f %5d  %-32s %016llx %8.2f dB\n", sr, block, p.getProgramName (program).toRawUTF8(),
                 (unsigned long long) hash, rmsDb);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int programs = vh::VHProcessor().getNumPrograms();
    for (const auto& [sr, block] : { std::pair { 44100.0, 256 }, std::pair { 96000.0, 1000 } })
        for (int i = 0; i < programs; ++i)
            renderProgram (i, sr, block);
    return 0;
}
