#include "modules/bass/Maximizer.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{

using Hosted = vh::test::HostedModule<vh::Maximizer>;
constexpr double step16 = 1.0 / 32768.0;
constexpr double step24 = 1.0 / 8388608.0;

std::unique_ptr<Hosted> hosted (double rate, int ditherMode)
{
    auto m = std::make_unique<Hosted> (std::make_unique<vh::Maximizer> ("max", "Maximizer"));
    m->set ("dither", (float) ditherMode);
    m->module->prepare (rate, 512, 2);
    return m;
}

// Different signals left and right: two sines under the ceiling.
juce::AudioBuffer<float> music (int n, double rate)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
        b.setSample (1, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * i / rate + 1.0));
    }
    return b;
}

// Noise power of the channel's samples below `hz` (Hann-windowed 4096-point spectra, averaged).
double powerBelow (const juce::AudioBuffer<float>& b, int ch, double rate, double hz)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame ((size_t) size * 2);
    double sum = 0.0;
    const int last = (int) std::floor (hz / rate * size);
    for (int start = 0; start + size <= b.getNumSamples(); start += size)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = b.getSample (ch, start + i)
                                * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 1; k <= last; ++k)
            sum += (double) frame[(size_t) k] * frame[(size_t) k];
    }
    return sum;
}

TEST (MaximizerDither, OffIsBitIdenticalAndTheStepsAreTheResolution)
{
    constexpr double rate = 48000.0;
    const int n = 24000;

    // Off: a Transparent, unlimited signal comes out as it went in, 336 samples late, to the bit;
    // also after a stretch of 16-bit dither.
    {
        auto plain = hosted (rate, 0);
        auto switched = hosted (rate, 3);
        auto input = music (n, rate);
        auto a = input, b = input;
        juce::AudioBuffer<float> firstHalf (b.getArrayOfWritePointers(), 2, 0, n / 2);
        switched->run (firstHalf, 512);
        switched->set ("dither", 0.0f);
        juce::AudioBuffer<float> secondHalf (b.getArrayOfWritePointers(), 2, n / 2, n / 2);
        switched->run (secondHalf, 512);
        plain->run (a, 512);
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 336; i < n; ++i)
                ASSERT_EQ (a.getSample (ch, i), input.getSample (ch, i - 336)) << ch << " " << i;
            for (int i = n / 2; i < n; ++i)
                ASSERT_EQ (b.getSample (ch, i), a.getSample (ch, i)) << ch << " " << i;
        }
    }

    // On silence, plain TPDF dither moves at most one step either way, and uses all three values.
    struct Case
    {
        int mode;
        double step;
    };
    for (const auto c : { Case { 3, step16 }, Case { 1, step24 } })
    {
        auto m = hosted (rate, c.mode);
        juce::AudioBuffer<float> silence (2, n);
        silence.clear();
        m->run (silence, 480);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::set<double> seen;
            for (int i = 0; i < n; ++i)
                seen.insert ((double) silence.getSample (ch, i));
            EXPECT_EQ (seen, (std::set<double> { -c.step, 0.0, c.step })) << c.mode << " channel " << ch;
        }
        int differing = 0;   // the two channels' generators are independent
        for (int i = 0; i < n; ++i)
            differing += silence.getSample (0, i) != silence.getSample (1, i) ? 1 : 0;
        EXPECT_GT (differing, n / 3) << c.mode;
    }

    // Ceiling 0 without True Peak and a full-scale square: the top is one step under full scale, and
    // the shaped error memory stays within 4 steps although the clamp cuts every crest.
    for (const auto c : { Case { 3, step16 }, Case { 1, step24 }, Case { 4, step16 } })
    {
        auto m = std::make_unique<Hosted> (std::make_unique<vh::Maximizer> ("max", "Maximizer"));
        m->set ("dither", (float) c.mode);
        m->set ("ceiling", 0.0f);
        m->set ("tp", 0.0f);
        m->module->prepare (rate, 512, 2);
        juce::AudioBuffer<float> square (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                square.setSample (ch, i, ((i / (ch == 0 ? 50 : 70)) & 1) != 0 ? 1.0f : -1.0f);
        float worstError = 0.0f;
        for (int start = 0; start < n; start += 256)
        {
            juce::AudioBuffer<float> view (square.getArrayOfWritePointers(), 2, start, std::min (256, n - start));
            m->module->process (view, vh::ProcessContext {});
            for (const auto& channel : m->module->ditherStage.errors)
                for (float e : channel)
                    worstError = std::max (worstError, std::abs (e));
        }
        const float top = square.getMagnitude (0, n);
        EXPECT_LE (square.findMinMax (0, 0, n).getEnd(), (float) (1.0 - c.step)) << c.mode;
        EXPECT_GE (square.findMinMax (1, 0, n).getStart(), -1.0f) << c.mode;
        EXPECT_GT (top, 0.99f) << c.mode;
        EXPECT_LE (worstError, 4.0f) << c.mode;
    }
}

TEST (MaximizerDither, GeneratorsAreSeededOnceAndNeverRestart)
{
    auto fresh = std::make_unique<vh::Maximizer> ("max", "Maximizer");
    auto copy = fresh->ditherStage;
    EXPECT_NEAR (copy.uniform (0), -0.1543328f, 1e-7f);
    EXPECT_NEAR (copy.uniform (0), -0.0392507f, 1e-7f);
    EXPECT_NEAR (copy.uniform (1), -0.1908016f, 1e-7f);
    EXPECT_NEAR (copy.uniform (1), 0.3664016f, 1e-7f);

    // 100 dithered samples draw 200 numbers per channel; a reset does not take the generator back.
    auto m = hosted (48000.0, 3);
    juce::AudioBuffer<float> silence (2, 100);
    silence.clear();
    m->run (silence, 100);
    m->module->reset();
    m->module->prepare (48000.0, 512, 2);
    auto reference = vh::Maximizer ("max", "Maximizer").ditherStage;
    for (int k = 0; k < 200; ++k)
    {
        reference.uniform (0);
        reference.uniform (1);
    }
    auto after = m->module->ditherStage;
    EXPECT_EQ (after.uniform (0), reference.uniform (0));
    EXPECT_EQ (after.uniform (1), reference.uniform (1));
}

TEST (MaximizerDither, ShapingMovesTheNoiseAboveFourKilohertz)
{
    // The five-tap shaper below 50 kHz, the second-order one from there up; on silence, the noise
    // under 4 kHz against plain 16-bit dither (the filters' own responses: 16.6 dB at 48 kHz,
    // about 29 dB at 88.2 kHz and 30.3 dB at 96 kHz).
    struct Case
    {
        double rate;
        double atLeastDb;
    };
    for (const auto c : { Case { 48000.0, 12.0 }, Case { 88200.0, 25.0 }, Case { 96000.0, 25.0 } })
    {
        const int n = 1 << 17;
        double power[2] {};
        for (int k = 0; k < 2; ++k)
        {
            auto m = hosted (c.rate, k == 0 ? 3 : 4);
            juce::AudioBuffer<float> silence (2, n);
            silence.clear();
            m->run (silence, 512);
            power[k] = powerBelow (silence, 0, c.rate, 4000.0) + powerBelow (silence, 1, c.rate, 4000.0);
        }
        EXPECT_GE (10.0 * std::log10 (power[0] / power[1]), c.atLeastDb) << c.rate;
    }
}

} // namespace
