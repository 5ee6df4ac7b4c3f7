/*
 * Covers the resonance product from three sides: fixed facts and programs compared with literals,
 * the SCAN summary as a table of parameterised cases, and the reported latency while blocks are
 * processed. The table writes resonances straight into the scan session and runs the product step
 * alone, whereas the last test goes through a complete finish, so text rules and the module's
 * proposals are checked separately. Program tests load several programs into one processor in
 * turn, which makes leftovers from an earlier program visible.
 */
#include "core/ProductHooks.h"
#include "core/VHProcessor.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "tests/products/ScanStepFixture.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

// What FIRNEL adds to the shared processor: its descriptor, its one module with a depth of 60 %,
// its sixteen presets, the latency each preset's stage reports, and the SCAN summary line.
namespace
{

// Comparisons with NaN are false, so a peak with this gain can neither reach a threshold nor beat
// another peak; two rows of the table rely on that.
const float nan = std::numeric_limits<float>::quiet_NaN();

struct SummaryCase
{
    // Appears in failure messages through PrintTo. The generated test names use the row's index
    // instead, because GoogleTest allows no spaces or dots in them, and these texts contain both.
    const char* what;
    int sourceClass;
    std::vector<vh::Resonance> resonances;   // freqHz, gainDb, q
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SummaryCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const SummaryCase& c, std::ostream* os) { *os << c.what; }

class FirnelSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P (FirnelSummary, CountsRingingPeaksAndNamesTheStrongest)
{
    const auto& c = GetParam();
    vh::VHProcessor p;
    scanSessionOf (p).lastAnalysis.valid = true;
    scanSessionOf (p).lastAnalysis.sourceClass = vh::SourceClass::Value (c.sourceClass);
    scanSessionOf (p).lastAnalysis.resonances = c.resonances;
    // A marker that must be gone afterwards: if the step left the summary alone, the comparison
    // would fail on it.
    scanSessionOf (p).summary = "stale";
    scanSessionOf (p).runProductStep();
    EXPECT_EQ (scanSessionOf (p).summary, juce::String (c.expected));
    EXPECT_TRUE (scanSessionOf (p).suggestion.proposals.empty()) << "the product proposes nothing of its own";
    EXPECT_TRUE (scanSessionOf (p).suggestion.notes.isEmpty());
}

// A peak counts from 2.5 dB, so 2.5 is in and 2.49 out. The greatest gain names the strongest, and
// of two equal ones the first listed wins (4100 before 2900). The unit is chosen before rounding:
// 999.7 reads "1000 Hz", while 1000 reads "1.0 kHz". Whole hertz round halves to even, 500.5 to
// 500 and 501.5 to 502. In the first row 5000 Hz at 1 dB drops out, leaving two peaks, and 820 Hz
// leads with 6.5 dB.
INSTANTIATE_TEST_SUITE_P (Firnel, FirnelSummary, ::testing::Values (
    SummaryCase { "vocal", 1, { { 2500, 4, 8 }, { 820, 6.5f, 8 }, { 5000, 1, 8 } }, "Vocal - 2 ringing peaks, strongest 820 Hz" },
    SummaryCase { "drums", 2, { { 3240, 2.5f, 8 } }, "Drums - 1 ringing peak, strongest 3.2 kHz" },
    SummaryCase { "guitar below 2.5", 4, { { 3000, 2.49f, 8 }, { 800, 1, 4 } }, "Guitar - no ringing peaks, smoothing harshness" },
    SummaryCase { "guitar empty", 4, {}, "Guitar - no ringing peaks, smoothing harshness" },
    SummaryCase { "999.7 Hz", 1, { { 999.7f, 5, 8 } }, "Vocal - 1 ringing peak, strongest 1000 Hz" },
    SummaryCase { "1000 Hz", 1, { { 1000, 5, 8 } }, "Vocal - 1 ringing peak, strongest 1.0 kHz" },
    SummaryCase { "1050 Hz", 1, { { 1050, 5, 8 } }, "Vocal - 1 ringing peak, strongest 1.0 kHz" },
    SummaryCase { "1250 Hz", 1, { { 1250, 5, 8 } }, "Vocal - 1 ringing peak, strongest 1.2 kHz" },
    SummaryCase { "12345 Hz", 1, { { 12345, 5, 8 } }, "Vocal - 1 ringing peak, strongest 12.3 kHz" },
    SummaryCase { "500.5 Hz", 7, { { 500.5f, 5, 8 } }, "Full mix - 1 ringing peak, strongest 500 Hz" },
    SummaryCase { "501.5 Hz", 7, { { 501.5f, 5, 8 } }, "Full mix - 1 ringing peak, strongest 502 Hz" },
    SummaryCase { "equal largest", 5, { { 700, 3, 8 }, { 4100, 6, 8 }, { 2900, 6, 8 } }, "Synth - 3 ringing peaks, strongest 4.1 kHz" },
    SummaryCase { "NaN gain", 3, { { 2000, nan, 8 }, { 300, 3, 8 } }, "Bass - 1 ringing peak, strongest 300 Hz" },
    SummaryCase { "NaN only", 6, { { 2000, nan, 8 } }, "Keys - no ringing peaks, smoothing harshness" },
    SummaryCase { "40 Hz counts", 0, { { 3000, 4, 8 }, { 40, 9, 2 } }, "Audio - 2 ringing peaks, strongest 40 Hz" }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (Firnel, DescriptorChainAndParameters)
{
    vh::VHProcessor p;
    EXPECT_EQ (p.product.name, "FIRNEL");
    EXPECT_EQ (p.product.category, "Resonance Suppressor");
    EXPECT_EQ (p.product.modelCode, "VH-12");
    EXPECT_EQ (p.product.tag, "5000K");
    EXPECT_EQ (p.product.layout, 1);
    EXPECT_EQ (p.product.accent, 0xffb45cffu);
    EXPECT_EQ (p.product.editorWidth, 980);
    EXPECT_EQ (p.product.editorHeight, 600);
    EXPECT_FLOAT_EQ (p.product.scanSeconds, 10.0f);
    EXPECT_EQ (p.product.sourceHint, 0);
    EXPECT_FALSE (p.product.useDetectedTempo);
    EXPECT_TRUE (p.product.tagline.startsWith ("Takes the sting out of harsh, ringing frequencies"));
    EXPECT_TRUE (vh::kHasSidechain);
    EXPECT_FALSE (vh::kAcceptsMidi);
    ASSERT_EQ (p.getBusCount (true), 2);
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    // The sidechain exists but starts disabled, so a host has to switch it on before its channels
    // arrive.
    EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());

    // Stops the test before the first element is read from a chain that might be empty.
    ASSERT_EQ (p.chain.size(), 1u);
    auto* res = dynamic_cast<vh::ResonanceSuppressor*> (p.chain[0].module.get());
    ASSERT_NE (res, nullptr);
    EXPECT_EQ (res->id, "res");
    EXPECT_EQ (res->displayName, "Resonance");
    EXPECT_EQ (res->colourTemperature, "5000K");
    EXPECT_TRUE (res->defaultOn);
    EXPECT_FALSE (res->skipWhenOff);

    EXPECT_EQ (p.getParameters().size(), 23);
    auto* depth = p.parameters.getParameter ("res_depth");
    ASSERT_NE (depth, nullptr);
    // getDefaultValue is in the 0 to 1 range and needs converting. This checks the declared
    // default, the next line the live value: 60 has to be the default itself and not a value set
    // after construction, or "Default", which holds no pairs, could not restore it.
    EXPECT_FLOAT_EQ (depth->convertFrom0to1 (depth->getDefaultValue()), 60.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("res_depth")->load(), 60.0f);
    ASSERT_NE (p.parameters.getParameter ("res_on"), nullptr);
    EXPECT_EQ (p.parameters.getParameter ("res_on")->getName (64), "Resonance On");
}

TEST (Firnel, SixteenProgramsHolding102Pairs)
{
    vh::VHProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 16);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (10), "Live - Low Latency");
    EXPECT_EQ (p.getProgramName (15), "Rock Guitars - Fizz Control");
    EXPECT_TRUE (p.factoryPresets[0].values.empty());
    size_t pairs = 0;
    for (const auto& preset : p.factoryPresets)
    {
        pairs += preset.values.size();
        for (const auto& v : preset.values)
            EXPECT_NE (p.parameters.getParameter (v.paramId), nullptr) << preset.name << " " << v.paramId;
    }
    // Summed over the sixteen programs, so a lost or added pair shows even in a program whose
    // values no other test reads.
    EXPECT_EQ (pairs, 102u);
}

TEST (Firnel, ProgramsStartFromTheDefaults)
{
    vh::VHProcessor p;
    auto value = [&p] (const char* id) { return p.parameters.getRawParameterValue (id)->load(); };
    struct Expect { const char* id; float value; };

    p.setCurrentProgram (1);   // "Vocal - Smooth"
    for (const auto& e : { Expect { "res_depth", 40 }, Expect { "res_lowfreq", 900 }, Expect { "res_highfreq", 10000 },
                           Expect { "res_attack", 3 }, Expect { "out_gain", 1 } })
        EXPECT_NEAR (value (e.id), e.value, 1.0e-3f) << e.id;
    // Program 1 set out_gain to 1 just before. The 0 expected here shows that loading does not
    // keep values from the previous program.
    p.setCurrentProgram (5);   // "Acoustic Guitar"
    for (const auto& e : { Expect { "res_selectivity", 50 }, Expect { "out_gain", 0 }, Expect { "res_depth", 40 },
                           Expect { "res_sharpness", 60 }, Expect { "res_lowfreq", 600 }, Expect { "res_highfreq", 8000 } })
        EXPECT_NEAR (value (e.id), e.value, 1.0e-3f) << e.id;

    p.setCurrentProgram (10);  // "Live - Low Latency"
    for (const auto& e : { Expect { "res_latency", 1 }, Expect { "res_sharpness", 55 }, Expect { "res_selectivity", 50 },
                           Expect { "res_release", 90 }, Expect { "res_depth", 40 }, Expect { "res_attack", 3 } })
        EXPECT_NEAR (value (e.id), e.value, 1.0e-3f) << e.id;

    // "Default" sets every parameter but bypass and the SCAN command to its default, depth to 60.
    std::vector<juce::RangedAudioParameter*> settable;
    // Two of the 23 parameters, bypass and scan_cmd, are left out, which gives the 21 below. That
    // count also guards the loops after it, which would pass without checking anything if the list
    // were empty.
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        if (ranged != nullptr && ranged->getParameterID() != "bypass" && ranged->getParameterID() != "scan_cmd")
            settable.push_back (ranged);
    }
    EXPECT_EQ (settable.size(), 21u);
    // Moves each parameter to the end of its range farther from its default: 0.2 goes to 1 because
    // 0.8 is above 0.5, 0.7 goes to 0, and exactly 0.5 goes to 0 as well. Each one thus moves by
    // at least half its range, so a parameter that "Default" failed to reset could not slip
    // through the tolerance.
    for (auto* ranged : settable)
        ranged->setValueNotifyingHost (1.0f - ranged->getDefaultValue() > 0.5f ? 1.0f : 0.0f);
    p.setCurrentProgram (0);
    for (auto* ranged : settable)
        EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->getParameterID();
    EXPECT_FLOAT_EQ (value ("res_depth"), 60.0f);
}

// 2048 samples in Normal at 48 kHz, 512 once "Live - Low Latency" has faded out and switched;
// every other program returns to Normal.
TEST (Firnel, LatencyFollowsTheLatencyOfEachProgram)
{
    vh::VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (p.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    // Eight blocks are 4096 samples, about 85 ms, which is time for the fade and the switch. The
    // processor passes a new latency on through a pending update, so that has to be dispatched
    // before the figure is read; otherwise the old one would come back.
    auto play = [&] {
        for (int b = 0; b < 8; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
        }
        p.dispatchPendingUpdates();
        return p.getLatencySamples();
    };
    // Already correct after prepareToPlay, before any audio; the next line shows that playing
    // without a program change leaves it alone.
    EXPECT_EQ (p.getLatencySamples(), 2048);
    EXPECT_EQ (play(), 2048);
    p.setCurrentProgram (10);
    EXPECT_EQ (play(), 512);
    // A return to Normal from the short setting, so the switch is tested in both directions.
    p.setCurrentProgram (4);
    EXPECT_EQ (play(), 2048);
}

// A finished SCAN: the module's own proposals (depth between 60 and 75), then the product's summary.
TEST (Firnel, ScanFinishedGivesTheModulesProposalsAndTheSummary)
{
    // From a moderate peak to an extreme one: the last gain checks that the proposed depth stays
    // within its upper limit of 75.
    for (float gain : { 4.0f, 9.0f, 30.0f })
    {
        vh::ScanAnalysis a;
        a.valid = true;
        a.secondsAnalysed = 10.0f;
        a.sourceClass = vh::SourceClass::vocal;
        // Both peaks are above 2.5 dB, and 2600 Hz leads at each of the three gains since even 4
        // exceeds 3, so the summary stays the same throughout.
        a.resonances = { { 2600.0f, gain, 9.0f }, { 900.0f, 3.0f, 6.0f } };
        const auto p = vh::producttest::finishScan (a);
        EXPECT_EQ (scanSessionOf (*p).summary, "Vocal - 2 ringing peaks, strongest 2.6 kHz") << gain;
        // An id with another prefix would mean that something besides the resonance module had
        // proposed a value.
        for (const auto& id : vh::producttest::proposalIds (*p))
            EXPECT_TRUE (id.startsWith ("res_")) << id;
        const float depth = vh::producttest::proposal (*p, "res_depth");
        EXPECT_GE (depth, 60.0f) << gain;
        EXPECT_LE (depth, 75.0f) << gain;
    }
}

} // namespace
