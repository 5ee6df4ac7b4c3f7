// Real-time factor of the resonance suppressor alone (seconds of audio per second of CPU), stereo
// pink noise with a ringing peak, at its defaults and with the heavier settings a user may pick.
#include "modules/vocal/ResonanceSuppressor.h"
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
// Binds the module's parameters to a tree of their own so the bench can set them.
struct Holder : juce::AudioProcessor
{
    // The base class is built first, so the tree can register its parameters with this processor.
    // No undo manager is given, and the layout is moved in, which leaves the caller's copy spent.
    explicit Holder (juce::AudioProcessorValueTreeState::ParameterLayout layout) : state (*this, nullptr, "B", std::move (layout)) {}
    const juce::String getName() const override { return "bench"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    juce::AudioProcessorValueTreeState state;
};
}

int main()
{
    // Comes first so that it outlives each holder below, since the parameter tree relies on JUCE's
    // message thread services.
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("%-8s %-6s %-22s %12s\n", "rate", "block", "setting", "realtime x");
    struct Setting { const char* name; float latency; float stereo; };
    for (double sr : { 48000.0, 96000.0 })
        for (const auto& s : { Setting { "Normal, stereo", 0.0f, 0.0f }, Setting { "Normal, mid", 0.0f, 1.0f }, Setting { "Low, stereo", 1.0f, 0.0f } })
        {
            // Chain, layout and holder are rebuilt for each setting, so no parameter value or
            // signal history carries over from the run before.
            std::vector<vh::ChainSlot> chain;
            vh::appendChainSlot (chain, std::make_unique<vh::ResonanceSuppressor> (35.0f));
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            // Declaring takes two steps: this call fills the layout the tree is built from, and
            // the second call receives the finished tree. The order is fixed, because the tree
            // cannot exist before the layout is complete.
            vh::declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
            Holder holder (std::move (layout));
            vh::declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &holder.state);
            // Stores the plain value directly, without the 0 to 1 conversion and without telling
            // listeners. The lookup gives null for an unknown id, so both ids must match what the
            // module declared. Storing before prepare means the choices are in place when the
            // module sets itself up.
            holder.state.getRawParameterValue ("res_latency")->store (s.latency);
            holder.state.getRawParameterValue ("res_stereo")->store (s.stereo);

            const int block = 512;
            auto& module = *chain.front().module;
            module.prepare (sr, block, 2);

            juce::AudioBuffer<float> noise (2, block * 64);
            juce::Random rng (1);
            // Uniform noise within 0.1 of zero plus a steady 2500 Hz sine of 0.05, so the sum
            // stays within 0.15. The noise differs between channels while the sine is the same in
            // both.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (c, i, rng.nextFloat() * 0.2f - 0.1f
                                           + 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * i / sr));
            juce::AudioBuffer<float> buffer (2, block);
            const vh::ProcessContext context;
            const int blocks = (int) (20.0 * sr / block);

            const std::clock_t start = std::clock();   // CPU time, not wall time
            for (int b = 0; b < blocks; ++b)
            {
                // The module works in place, so each block needs a fresh copy or it would process
                // its own output. The 64 stored blocks repeat: block 64 reads from sample 0 again.
                // This copy is part of the measured time.
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, noise, c, (b % 64) * block, block);
                module.process (buffer, context);
            }
            const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
            // Seconds of audio over seconds of CPU: 1875 blocks of 512 at 48 kHz are 20 s, so 0.1
            // s of CPU prints 200.
            std::printf ("%-8.0f %-6d %-22s %12.0f\n", sr, block, s.name, blocks * (double) block / sr / cpu);
        }
    return 0;
}
