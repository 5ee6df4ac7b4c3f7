#include "tests/host/HostTestUtil.h"
#include "tests/common/BadSamples.h"
#include <cstdlib>
#include <sstream>

// Recovery from bad input whatever state the host has left behind, through the built VST3 and LV2
// bundles of every deliverable, at several rates. A seeded hostile host automates every parameter
// (the VST3 program parameter and the LV2 presets included) in random block sizes; then it sets
// every parameter to its default, or holds one random state, and plays noise; then blocks of NaN,
// infinities, huge values and denormals; then noise again. From the latency plus 50 ms (plus the
// state's tail, at most 0.5 s) on, the output is within [-12 dB, +6 dB] of a fresh instance in the
// same state that played the same noise with silence where the bad blocks were. A state that rings
// on for longer still plays what the automation fed it: it is held to no less than -40 dB of it.
//
// A failure prints the seed, the trial and the state (every automated parameter, as the host's
// normalised value and the plug-in's text) so that it can be replayed: VH_RECOVERY_SEED sets the
// base seed, VH_RECOVERY_TRIALS the trials per rate (1; the trials and rates alternate
// between the defaults and a random state).
namespace vh::hosttest
{
namespace
{
using vh::test::badSample;

constexpr double lowerBoundDb = -12.0;
constexpr double upperBoundDb = 6.0;
constexpr double ringingLowerBoundDb = -40.0;   // a state that rings on longer than the wait
constexpr double automationSeconds = 0.3;
constexpr double holdSeconds = 0.5;
constexpr double windowSeconds = 0.1;
constexpr double maxTailSeconds = 0.5;   // a longer tail is waited for this long (both have rung as long)
constexpr int announcedBlock = 512;
constexpr int badBlock = 256;

struct Case
{
    size_t row;
    Format format;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (size_t r = 0; r < conformance::rows().size(); ++r)
        for (auto f : { Format::vst3, Format::lv2 })
            cases.push_back ({ r, f });
    return cases;
}

// The rates of each format, together every rate a user may run.
const std::vector<double>& ratesOf (Format f)
{
    static const std::vector<double> vst3 { 22050.0, 48000.0, 192000.0 };
    static const std::vector<double> lv2 { 44100.0, 96000.0, 192000.0 };
    return f == Format::vst3 ? vst3 : lv2;
}

std::uint32_t envNumber (const char* name, std::uint32_t fallback)
{
    if (const char* v = std::getenv (name))
        return (std::uint32_t) std::strtoul (v, nullptr, 10);
    return fallback;
}

// A seed for one trial from the base seed and where the trial runs.
juce::int64 trialSeed (std::uint32_t base, const conformance::Row& row, Format f, double rate, int trial)
{
    auto h = (juce::uint64) juce::String (row.target).hashCode64();
    h = h * 1000003u + (juce::uint64) base;
    h = h * 1000003u + (f == Format::vst3 ? 1u : 2u);
    h = h * 1000003u + (juce::uint64) rate;
    h = h * 1000003u + (juce::uint64) trial;
    return (juce::int64) (h & 0x7fffffffffffull);
}

// Two different noises on the two channels.
void fillNoise (juce::AudioBuffer<float>& b, int start, int n, juce::Random& rng)
{
    for (int i = start; i < start + n; ++i)
    {
        const float l = 0.25f * (rng.nextFloat() - 0.5f);
        const float r = 0.15f * (rng.nextFloat() - 0.5f) + 0.05f * std::sin (0.031f * (float) i);
        b.setSample (0, i, l);
        if (b.getNumChannels() > 1)
            b.setSample (1, i, r);
        for (int c = 2; c < b.getNumChannels(); ++c)
            b.setSample (c, i, 0.0f);
    }
}

double rmsDb (const juce::AudioBuffer<float>& out, int from, int to)
{
    double sum = 0.0;
    to = juce::jmin (to, out.getNumSamples());
    for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
        for (int i = from; i < to; ++i)
        {
            const float v = out.getSample (c, i);
            sum += std::isfinite (v) ? (double) v * v : 1.0e6;
        }
    return 10.0 * std::log10 (juce::jmax (1.0e-20, sum / (2.0 * juce::jmax (1, to - from))));
}

class HostRecovery : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        row = &conformance::rows()[GetParam().row];
        format = GetParam().format;
        host = makeFormat (format, *row);
    }

    std::string label() const { return std::string (row->target) + " " + formatName (format); }
    bool isVst3() const { return format == Format::vst3; }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate)
    {
        auto p = loadPlugin (*host, pluginIdentifier (format, *row), rate, announcedBlock);
        if (p != nullptr)
            p->prepareToPlay (rate, announcedBlock);
        return p;
    }

    // What the fuzz moves: every declared parameter but the SCAN command.
    static std::vector<juce::AudioProcessorParameter*> automated (juce::AudioPluginInstance& plugin)
    {
        std::vector<juce::AudioProcessorParameter*> out;
        for (auto* p : declaredParameters (plugin))
            if (! paramIdOf (p).endsWith ("scan_cmd") && paramIdOf (p) != juce::String ((juce::uint32) juce::String ("scan_cmd").hashCode() & 0x7fffffffu))
                out.push_back (p);
        return out;
    }

    static juce::AudioProcessorParameter* programParameter (juce::AudioPluginInstance& plugin)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (128) == "Program")
                return p;
        return nullptr;
    }

    // One block through the plug-in, in place.
    static void play (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& signal, int start, int n)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        plugin.processBlock (view, midi);
    }

    // Plays the whole buffer in host blocks of random sizes up to the announced one.
    static void playInRandomBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& signal, juce::Random& rng,
                                    const std::function<void()>& beforeEachBlock = {})
    {
        int blocks = 0;
        for (int start = 0; start < signal.getNumSamples();)
        {
            const int n = juce::jmin (signal.getNumSamples() - start, 1 + rng.nextInt (announcedBlock));
            if (beforeEachBlock)
                beforeEachBlock();
            play (plugin, signal, start, n);
            start += n;
            if (++blocks % 32 == 0)
                pumpMessages (1);
        }
    }

    // The state a trial holds: the program (VST3: the program parameter's value; LV2: the preset
    // index, -1 for none) and every automated parameter's normalised value, by host id.
    struct HeldState
    {
        float program = -1.0f;
        std::vector<std::pair<juce::String, float>> values;
    };

    // The program first, taken in by a short block (a VST3 plug-in loads it while processing), then
    // every parameter, so that the program cannot override them.
    void applyState (juce::AudioPluginInstance& plugin, const HeldState& state)
    {
        if (state.program >= 0.0f)
        {
            if (auto* prog = programParameter (plugin))
                prog->setValueNotifyingHost (state.program);
            else if (plugin.getNumPrograms() > 0)
                plugin.setCurrentProgram ((int) state.program);
            juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 64);
            silence.clear();
            play (plugin, silence, 0, 64);
            pumpMessages (2);
        }
        for (auto* p : automated (plugin))
            for (const auto& [id, v] : state.values)
                if (paramIdOf (p) == id)
                    p->setValueNotifyingHost (v);
    }

    std::string describe (juce::AudioPluginInstance& plugin, const HeldState& state) const
    {
        std::ostringstream s;
        s << "  program " << state.program << "\n";
        for (auto* p : automated (plugin))
            for (const auto& [id, v] : state.values)
                if (paramIdOf (p) == id)
                    s << "  " << p->getName (64) << " [" << id << "] = " << v << " (" << p->getText (v, 64) << ")\n";
        return s.str();
    }

    // The state's tail as the plug-in reports it. An LV2 host is told none: there the VST3 bundle
    // of the same product is asked, in the same state (LV2 values are linear in the plain range).
    double tailOf (juce::AudioPluginInstance& plugin, const HeldState& state, double rate)
    {
        if (isVst3())
            return plugin.getTailLengthSeconds();
        if (vst3Host == nullptr)
        {
            vst3Host = makeFormat (Format::vst3, *row);
            expected = conformance::readExpectations (juce::File (row->expectations));
        }
        auto oracle = loadPlugin (*vst3Host, pluginIdentifier (Format::vst3, *row), rate, announcedBlock);
        if (oracle == nullptr)
            return 0.0;
        oracle->prepareToPlay (rate, announcedBlock);
        HeldState asVst3;
        const int numPrograms = oracle->getNumPrograms();
        if (state.program >= 0.0f && numPrograms > 1)
            asVst3.program = state.program / (float) (numPrograms - 1);
        for (const auto& [id, v] : state.values)
        {
            const auto plainId = id.fromLastOccurrenceOf (":", false, false);
            const auto* x = expected.find (plainId);
            const float plain = x != nullptr ? x->min + v * (x->max - x->min) : v;
            asVst3.values.emplace_back (juce::String ((juce::uint32) plainId.hashCode() & 0x7fffffffu),
                                        x != nullptr ? x->toNormalised (plain) : v);
        }
        applyState (*oracle, asVst3);
        juce::AudioBuffer<float> silence (juce::jmax (oracle->getTotalNumInputChannels(), oracle->getTotalNumOutputChannels()), 64);
        silence.clear();
        play (*oracle, silence, 0, 64);
        return oracle->getTailLengthSeconds();
    }

    // Where the two instances' own states disagree (they should not: both hold the same state).
    static std::string differences (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b)
    {
        std::ostringstream s;
        const auto x = stateValues (a), y = stateValues (b);
        for (const auto& [id, v] : x)
            if (y.count (id) != 0 && std::abs (y.at (id) - v) > 1.0e-4f * juce::jmax (1.0f, std::abs (v)))
                s << "  the instances differ in " << id << ": " << v << " and " << y.at (id) << "\n";
        return s.str();
    }

    const conformance::Row* row = nullptr;
    Format format = Format::vst3;
    std::unique_ptr<juce::AudioPluginFormat> host;
    std::unique_ptr<juce::AudioPluginFormat> vst3Host;   // asked for an LV2 state's tail
    conformance::Expectations expected;
};

TEST_P (HostRecovery, OutputReturnsAfterBadBlocksInAnyAutomatedState)
{
    const auto base = envNumber ("VH_RECOVERY_SEED", 66);
    const int trials = (int) envNumber ("VH_RECOVERY_TRIALS", 1);

    for (int rateIndex = 0; rateIndex < (int) ratesOf (format).size(); ++rateIndex)
        for (int trial = 0; trial < trials; ++trial)
        {
            const double rate = ratesOf (format)[(size_t) rateIndex];
            const auto seed = trialSeed (base, *row, format, rate, trial);
            const bool holdDefaults = ((rateIndex + trial + (isVst3() ? 0 : 1)) % 2) == 0;
            juce::Random rng (seed);
            const std::string where = label() + " at " + std::to_string ((int) rate) + " Hz, trial " + std::to_string (trial)
                                    + (holdDefaults ? " (defaults)" : " (random state)") + ", base seed " + std::to_string (base)
                                    + ", trial seed " + std::to_string (seed);
            SCOPED_TRACE (where);

            auto plugin = load (rate);
            ASSERT_NE (plugin, nullptr);
            const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
            const auto params = automated (*plugin);
            auto* program = programParameter (*plugin);
            const int numPrograms = plugin->getNumPrograms();

            // 1. Every parameter automated at random before every block, for 0.3 s.
            juce::AudioBuffer<float> automationNoise (channels, (int) (automationSeconds * rate));
            fillNoise (automationNoise, 0, automationNoise.getNumSamples(), rng);
            {
                juce::AudioBuffer<float> signal (automationNoise);
                playInRandomBlocks (*plugin, signal, rng, [&] {
                    if (rng.nextInt (8) == 0)
                    {
                        if (program != nullptr)
                            program->setValueNotifyingHost (rng.nextFloat());
                        else if (numPrograms > 1)
                            plugin->setCurrentProgram (rng.nextInt (numPrograms));
                    }
                    for (auto* p : params)
                        p->setValueNotifyingHost (rng.nextFloat());
                });
            }

            // 2. The defaults, or one random state, held.
            HeldState state;
            if (! holdDefaults && rng.nextBool())
                state.program = program != nullptr ? rng.nextFloat() : (numPrograms > 1 ? (float) rng.nextInt (numPrograms) : -1.0f);
            else
                state.program = program != nullptr ? program->getDefaultValue() : (numPrograms > 1 ? 0.0f : -1.0f);
            for (auto* p : params)
                state.values.emplace_back (paramIdOf (p), holdDefaults ? p->getDefaultValue() : rng.nextFloat());
            applyState (*plugin, state);

            // 3. Noise in that state, 0.5 s (time for a compressor to release what the automation
            // left); 4. the bad blocks, each kind once in random order.
            const int hold = (int) (holdSeconds * rate);
            juce::AudioBuffer<float> holdNoise (channels, hold);
            fillNoise (holdNoise, 0, hold, rng);
            double beforeDb = 0.0;   // the last 50 ms before the bad blocks, for the report
            {
                juce::AudioBuffer<float> signal (holdNoise);
                playInRandomBlocks (*plugin, signal, rng);
                beforeDb = rmsDb (signal, hold - (int) (0.05 * rate), hold);
                pumpMessages (5);
            }
            {
                int kinds[] = { 0, 1, 2, 3 };
                for (int i = 3; i > 0; --i)
                    std::swap (kinds[i], kinds[rng.nextInt (i + 1)]);
                juce::AudioBuffer<float> bad (channels, badBlock);
                for (int kind : kinds)
                {
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < badBlock; ++i)
                            bad.setSample (c, i, badSample (kind, i + c));
                    play (*plugin, bad, 0, badBlock);
                }
            }

            // The fresh instance: the same state from the start, the same noise (a delay or reverb
            // holds the same past), and silence where the bad blocks were (the most a plug-in can
            // make of them).
            auto fresh = load (rate);
            ASSERT_NE (fresh, nullptr);
            applyState (*fresh, state);
            {
                const int lead = automationNoise.getNumSamples();
                juce::AudioBuffer<float> signal (channels, lead + hold + 4 * badBlock);
                signal.clear();
                for (int c = 0; c < channels; ++c)
                {
                    signal.copyFrom (c, 0, automationNoise, c, 0, lead);
                    signal.copyFrom (c, lead, holdNoise, c, 0, hold);
                }
                juce::Random blocks (seed + 1);
                playInRandomBlocks (*fresh, signal, blocks);
                pumpMessages (5);
            }

            // A state that rings longer than the wait (a delay at full feedback, a frozen loop) still
            // plays what the automation fed it, louder or softer than what the fresh one took in:
            // then the output is only held to be far from silence.
            const double reportedTail = tailOf (*fresh, state, rate);
            const bool ringsOn = reportedTail > maxTailSeconds;
            const double tail = juce::jmin (maxTailSeconds, reportedTail);
            const int latency = juce::jmax (plugin->getLatencySamples(), fresh->getLatencySamples());
            const int from = latency + (int) ((0.05 + tail) * rate);
            const int window = (int) (windowSeconds * rate);
            const int total = from + window;

            // 5. Finite noise through both.
            juce::AudioBuffer<float> recovered (channels, total), reference (channels, total);
            fillNoise (recovered, 0, total, rng);
            reference.makeCopyOf (recovered);
            {
                juce::Random blocksA (seed + 2), blocksB (seed + 2);
                playInRandomBlocks (*plugin, recovered, blocksA);
                playInRandomBlocks (*fresh, reference, blocksB);
            }

            for (int c = 0; c < plugin->getTotalNumOutputChannels(); ++c)
                for (int i = 0; i < total; ++i)
                    ASSERT_TRUE (std::isfinite (recovered.getSample (c, i))) << where << ": ch " << c << " i " << i;

            const double freshDb = rmsDb (reference, from, total);
            const double gotDb = rmsDb (recovered, from, total);
            const bool silentState = freshDb < -90.0;   // a state that is silent itself (a closed gate)
            const bool tooQuiet = ! silentState && gotDb < freshDb + (ringsOn ? ringingLowerBoundDb : lowerBoundDb);
            const bool tooLoud = ! ringsOn && gotDb > juce::jmax (freshDb, -90.0) + upperBoundDb;
            EXPECT_FALSE (tooQuiet || tooLoud)
                << where << ": after the bad blocks the output is at " << gotDb << " dB where a fresh instance plays "
                << freshDb << " dB, from " << from << " samples on (latency " << latency << ", tail " << reportedTail
                << " s); before the bad blocks it played " << beforeDb << " dB\n  replay: VH_RECOVERY_SEED=" << base
                << " vh_host_tests --gtest_filter='*HostRecovery*" << row->target << "_" << formatName (format) << "'\n"
                << "state held:\n"
                << describe (*plugin, state) << differences (*plugin, *fresh);

            fresh->releaseResources();
            plugin->releaseResources();
        }
}

INSTANTIATE_TEST_SUITE_P (Rows, HostRecovery, ::testing::ValuesIn (allCases()),
                          [] (const auto& info)
                          {
                              return conformance::rowLabel (info.param.row) + "_" + formatName (info.param.format);
                          });

} // namespace
} // namespace vh::hosttest
