// Real-time factor of the riser alone (seconds of audio per second of CPU time of its thread), stereo
// noise, 48 kHz, 512-sample blocks: at rest (Rise 0, the defaults: only the 16x pass), and at full
// rise with every amount at 100. Also the 16x pass on its own, and the time of one reset after a
// loud render (the engines' lines hold about 5.8 MB at 48 kHz). Each figure is the best of five passes.
#include "tests/unit/TreeHolder.h"
#include "modules/vocal_extra/Riser.h"
#include "core/ParamDeclarer.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>

namespace
{
// CPU time of this thread: on a machine shared with builds, waiting for a core does not count.
struct Clock
{
    using time_point = double;
    static double now()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    }
};
using Holder = vh::test::TreeHolder;   // the parameters in a tree of their own, as the processor holds them
volatile float sink = 0.0f;

double seconds (Clock::time_point start) { return Clock::now() - start; }

struct Hosted
{
    explicit Hosted (float rise, float amounts)
    {
        vh::appendChainSlot (chain, std::make_unique<vh::Riser>());
        riser = static_cast<vh::Riser*> (chain[0].module.get());
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        vh::declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        holder = std::make_unique<Holder> (std::move (layout));
        vh::declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &holder->state);
        set ("rise", rise);
        if (amounts >= 0.0f)
            for (const char* key : { "curve", "filter", "space", "echo", "phaser", "drive", "width", "noise" })
                set (key, amounts);
    }

    void set (const char* key, float value)
    {
        if (auto* p = holder->state.getParameter (vh::paramId ("rise", key)))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::vector<vh::ChainSlot> chain;
    vh::Riser* riser = nullptr;
    std::unique_ptr<Holder> holder;
};

juce::AudioBuffer<float> makeNoise (int samples)
{
    juce::AudioBuffer<float> noise (2, samples);
    juce::Random rng (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            noise.setSample (c, i, rng.nextFloat() * 0.5f - 0.25f);
    return noise;
}

void benchModule (const char* label, float rise, float amounts, float drive = -1.0f)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 5;
    Hosted hosted (rise, amounts);
    if (drive >= 0.0f)
        hosted.set ("drive", drive);
    hosted.riser->prepare (fs, block, 2);
    const auto noise = makeNoise (block * 64);
    juce::AudioBuffer<float> buffer (2, block);
    vh::ProcessContext context;
    const int blocks = (int) (totalSeconds * fs / block);
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double busy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise, c, (b % 64) * block, block);
            const auto start = Clock::now();
            hosted.riser->process (buffer, context);
            busy += seconds (start);
        }
        best = std::min (best, busy);
    }
    sink = sink + buffer.getSample (0, 0);
    std::printf ("Riser %-36s 48 kHz / 512: %8.1f x real time (%.1f us per block)\n", label, totalSeconds / best,
                 1e6 * best / blocks);
}

void benchPass()
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 5;
    using OS = juce::dsp::Oversampling<float>;
    OS oversampler (2, 4, OS::filterHalfBandFIREquiripple, true, false);
    oversampler.initProcessing (block);
    auto buffer = makeNoise (block);
    const int blocks = (int) (totalSeconds * fs / block);
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        const auto start = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            juce::dsp::AudioBlock<float> audio (buffer);
            oversampler.processSamplesUp (audio);
            oversampler.processSamplesDown (audio);
        }
        best = std::min (best, seconds (start));
    }
    sink = sink + buffer.getSample (0, 0);
    std::printf ("16x pass alone (up and down, stereo)       48 kHz / 512: %8.1f x real time\n", totalSeconds / best);
}

// The hall engine alone, fed the riser's full-rise settings (space 100): its share of full rise.
void benchHall()
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 5;
    vh::ReverbEngine hall;
    hall.prepare (fs);
    const auto noise = makeNoise (block);
    juce::AudioBuffer<float> out (2, block);
    const auto p = vh::Riser::spaceParams (1.0f, 1.0f);
    const int blocks = (int) (totalSeconds * fs / block);
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        const auto start = Clock::now();
        for (int b = 0; b < blocks; ++b)
            hall.process (noise.getReadPointer (0), noise.getReadPointer (1), out.getWritePointer (0), out.getWritePointer (1), block, p);
        best = std::min (best, seconds (start));
    }
    sink = sink + out.getSample (0, 0);
    std::printf ("hall engine alone, full-rise settings         48 kHz / 512: %8.1f x real time (%.1f us per block)\n",
                 totalSeconds / best, 1e6 * best / blocks);
}

void benchReset (double fs)
{
    Hosted hosted (100.0f, 100.0f);
    hosted.riser->prepare (fs, 512, 2);
    const auto noise = makeNoise (512);
    vh::ProcessContext context;
    double best = 1e9;
    for (int k = 0; k < 20; ++k)
    {
        for (int b = 0; b < 20; ++b)   // fill the lines with sound first
        {
            auto buffer = noise;
            hosted.riser->process (buffer, context);
        }
        const auto start = Clock::now();
        hosted.riser->reset();
        best = std::min (best, seconds (start));
    }
    std::printf ("Riser reset at %.0f kHz: %.2f us\n", fs / 1000.0, 1e6 * best);
}
} // namespace

int main()
{
    benchPass();
    benchModule ("at rest (Rise 0, defaults)", 0.0f, -1.0f);
    benchModule ("full rise, every amount 100", 100.0f, 100.0f);
    benchModule ("full rise, defaults", 100.0f, -1.0f);
    benchModule ("full rise, every amount 0", 100.0f, 0.0f);
    benchModule ("full rise, amounts 0 but Drive 100", 100.0f, 0.0f, 100.0f);
    benchHall();
    benchReset (48000.0);
    benchReset (192000.0);
    return 0;
}
