// The optical compressor's timing as heard, keyed from the sidechain so the detector is
// feed-forward: a steady key steps on or off and the gain reduction is read sample by sample.
// With "peak" 40 the drive is +8 dB, so a key of -8 dBFS reaches the cell at 1.0: Compress then
// settles at 20 log10 (1 + 1^2) = 6.02 dB, Limit (detector x 1.6, exponent 6) at 25.0 dB.
// The cell follows a 0.3 ms peak follower with its attack (Tube 10 ms, Iron 3.5 ms); after the key
// stops, the fast half releases with 60 / 40 ms and the slow half with a time that grows with the
// memory charge (2.5 s to charge, 7 s to discharge): 450 ms plus up to (0.2 + 0.008 memory) x 5000 ms
// for Tube, 250 ms plus up to that x 2500 ms for Iron. The expected values are these equations
// stepped at 48 kHz.

#include "tests/unit/dynamics_eq/HostedModule.h"
#include "modules/vocal/OptoComp.h"

namespace vh::test
{
namespace
{
constexpr double rate = 48000.0;

struct OptoStepCase
{
    const char* what;
    int iron;
    int mode;              // 0 Compress, 1 Limit
    float memory;
    double keyOnMs;        // how long the key sounds
    bool resetBefore;      // charge 5 s, reset, then the case (a fresh cell must release as one)
    bool fromKeyOff;       // times count from the key's end (release) or its start (attack)
    std::vector<std::pair<double, double>> msAndDb;
    double tolDb;
};

class OptoStepResponse : public ::testing::TestWithParam<OptoStepCase> {};

std::vector<float> reductionTrace (HostedModule<OptoComp>& h, int keyStart, int keyLength, int total)
{
    const float keyLevel = std::pow (10.0f, -8.0f / 20.0f);
    juce::AudioBuffer<float> audio (2, 1), key (2, 1);
    std::vector<float> gr ((size_t) total);
    ProcessContext context;
    context.sidechain = &key;
    for (int i = 0; i < total; ++i)
    {
        audio.clear();
        const float k = i >= keyStart && i < keyStart + keyLength ? keyLevel : 0.0f;
        key.setSample (0, 0, k);
        key.setSample (1, 0, k);
        h.module->process (audio, context);
        gr[(size_t) i] = h.module->meterValue.load();
    }
    return gr;
}

TEST_P (OptoStepResponse, ReductionAtNamedTimes)
{
    const auto c = GetParam();
    HostedModule<OptoComp> h (std::make_unique<OptoComp> (c.iron, "Opto"));
    h.set ("peak", 40.0f);
    h.set ("mode", (float) c.mode);
    h.set ("memory", c.memory);
    h.set ("emph", 0.0f);
    h.set ("extsc", 1.0f);
    h.module->prepare (rate, 512, 2);
    if (c.resetBefore)
    {
        reductionTrace (h, 0, (int) (5.0 * rate), (int) (5.0 * rate));
        h.module->reset();
    }
    const int start = 2400;
    const int length = (int) std::lround (c.keyOnMs * rate / 1000.0);
    const auto gr = reductionTrace (h, start, length, start + length + (int) (1.2 * rate));
    for (auto [ms, db] : c.msAndDb)
    {
        const int i = start + (c.fromKeyOff ? length : 0) + (int) std::lround (ms * rate / 1000.0);
        EXPECT_NEAR (gr[(size_t) i], db, c.tolDb) << c.what << " at " << ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P (Opto, OptoStepResponse, ::testing::Values (
    OptoStepCase { "Tube Compress attack", 0, 0, 50.0f, 400.0, false, false,
                   { { 5.0, 1.152 }, { 10.0, 2.840 }, { 30.0, 5.576 }, { 300.0, 6.021 } }, 0.08 },
    OptoStepCase { "Tube Limit attack", 0, 1, 50.0f, 400.0, false, false,
                   { { 5.0, 0.406 }, { 10.0, 5.893 }, { 30.0, 22.44 }, { 300.0, 25.00 } }, 0.15 },
    OptoStepCase { "Iron Compress attack", 1, 0, 50.0f, 400.0, false, false,
                   { { 3.5, 2.680 }, { 10.0, 5.480 }, { 300.0, 6.021 } }, 0.08 },
    OptoStepCase { "Tube release after 100 ms", 0, 0, 50.0f, 100.0, false, true,
                   { { 100.0, 1.820 }, { 300.0, 0.608 }, { 1000.0, 0.050 } }, 0.05 },
    OptoStepCase { "Tube release after 5 s (memory 50)", 0, 0, 50.0f, 5000.0, false, true,
                   { { 100.0, 2.224 }, { 300.0, 1.356 }, { 1000.0, 0.841 } }, 0.05 },
    OptoStepCase { "Tube release after 5 s (memory 0)", 0, 0, 0.0f, 5000.0, false, true,
                   { { 100.0, 2.024 }, { 300.0, 0.936 }, { 1000.0, 0.225 } }, 0.05 },
    OptoStepCase { "Iron release after 5 s (memory 50)", 1, 0, 50.0f, 5000.0, false, true,
                   { { 100.0, 1.713 }, { 300.0, 1.108 }, { 1000.0, 0.433 } }, 0.05 },
    OptoStepCase { "Tube release after 100 ms, following 5 s of charge and a reset", 0, 0, 50.0f, 100.0, true, true,
                   { { 100.0, 1.820 }, { 300.0, 0.608 }, { 1000.0, 0.050 } }, 0.05 }));

// Stereo link off: each channel's reduction follows only its own key; on: both take the louder.
TEST (OptoStereo, LinkDecidesWhetherAQuietChannelFollowsTheLoudOne)
{
    for (bool linked : { false, true })
    {
        HostedModule<OptoComp> h (std::make_unique<OptoComp> (0, "Opto"));
        h.set ("peak", 40.0f);
        h.set ("emph", 0.0f);
        h.set ("color", 0.0f);
        h.set ("gain", 0.0f);
        h.set ("extsc", 1.0f);
        h.set ("link", linked ? 1.0f : 0.0f);
        h.module->prepare (rate, 512, 2);
        const int total = (int) (0.5 * rate);
        juce::AudioBuffer<float> audio (2, total), key (2, total);
        key.clear();
        for (int i = 0; i < total; ++i)
        {
            // Quiet, different tones on the two channels; the key sounds on the left only.
            audio.setSample (0, i, 0.01f * (float) std::sin (0.06 * i));
            audio.setSample (1, i, 0.02f * (float) std::sin (0.09 * i));
            key.setSample (0, i, std::pow (10.0f, -8.0f / 20.0f));
        }
        const auto input = audio;
        h.run (audio, 256, &key);
        // Settled: the left is 6.02 dB down; the right too when linked, untouched otherwise.
        const int from = (int) (0.3 * rate);
        const int len = (int) (0.1 * rate);
        const double left = dbOf (rms (audio, 0, from, len) / rms (input, 0, from - 32, len));
        const double right = dbOf (rms (audio, 1, from, len) / rms (input, 1, from - 32, len));
        EXPECT_NEAR (left, -6.02, 0.1) << "link " << linked;
        EXPECT_NEAR (right, linked ? -6.02 : 0.0, 0.1) << "link " << linked;
    }
}

} // namespace
} // namespace vh::test
