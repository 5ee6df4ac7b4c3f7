/*
 * Sets up a single resonance suppressor as a product and reports what a scan found. Presets are
 * kept as a table of numbers and expanded at run time into id and value pairs, with NaN marking
 * the cells to leave out. The scan step walks the detected resonances once, counting the strong
 * ones and remembering the strongest, then words the summary from those two results. The two
 * halves share no data, but both depend on how NaN behaves in comparisons.
 */
#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/vocal/ResonanceSuppressor.h"

#include <cmath>
#include <iterator>
#include <limits>

// FIRNEL Resonance: one resonance suppressor whose depth starts at 60 %, with a stereo sidechain
// (switched on by its vh_add_product call) that can drive its detector.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "FIRNEL";
    info.category = "Resonance Suppressor";
    info.modelCode = "VH-12";
    info.tag = "5000K";
    info.layout = EditorLayout::modern;
    info.accent = 0xffb45cff;
    info.editorWidth = 980;
    info.editorHeight = 600;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play the part that sounds harsh or boxy. FIRNEL finds the ringing frequencies and sets the range and depth for them.";
    info.tagline = "Takes the sting out of harsh, ringing frequencies - only when they ring.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<ResonanceSuppressor> (60.0f));
    auto& m = *chain.back().module;
    m.colourTemperature = "5000K";
    m.defaultOn = true;
    m.skipWhenOff = false;
}

// Turns each table row into a preset holding just its filled cells. "Live - Low Latency", for
// example, ends up with five values: depth 40, attack 3, range 1000 to 10000 and latency 1.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Depth, sharpness, selectivity (%), attack, release (ms), range low and high (Hz), tilt (dB/oct),
    // latency (choice index), out_gain (dB). An empty cell leaves the parameter at its default.
    constexpr float unset = std::numeric_limits<float>::quiet_NaN();
    // The order of the fields is the order of the columns below, because the rows are filled by
    // position. A new parameter needs a field here, a cell in each row, an entry in ids and one in
    // values.
    struct Row
    {
        const char* name;
        float depth, sharpness, selectivity, attack, release, lowFreq, highFreq, tilt, latency, outGain;
    };
    const Row rows[] = {
        { "Vocal - Smooth",                  40,    55,    50,     3,    70,   900, 10000, unset, unset,     1 },
        { "Vocal - Harsh Tamer",             60,    50,    40,     2,    60,  2000,  8000,     2, unset, unset },
        { "Soft Sibilance",                  50,    40,    45,     1,    40,  4500, 12000, unset, unset, unset },
        { "Boxy Room Fix",                   50,    75,    65,    10,   200,   120,   900, -1.5f, unset, unset },
        { "Acoustic Guitar",                 40,    60, unset,     4,    90,   600,  8000, unset, unset, unset },
        { "Drum Overheads",                  45,    55, unset,  1.5f,    45,  2500, 14000, unset, unset, unset },
        { "Mix Bus Polish",                  25,    45,    40,    10,   160,  2000, 14000, unset, unset, unset },
        { "Bass Box Tamer",                  35,    65, unset, unset,   150,   150,  1200,    -1, unset, unset },
        { "Synth Fizz",                      45,    50, unset, unset, unset,  3000, 16000,  1.5f, unset, unset },
        { "Live - Low Latency",              40, unset, unset,     3, unset,  1000, 10000, unset,     1, unset },
        { "Reggaeton Vocal - Smooth Top",    55,    55,    55,     3,    70,  1500,  9000, unset, unset, unset },
        { "Trap Vocal - Bright & Clean",     60,    60,    55,     2,    60,  2000, 10000,     1, unset, unset },
        { "Pop Vocal - Polished",            50,    55,    60,     3,    80,  1000, 12000, unset, unset,     1 },
        { "R&B Vocal - Silky",               45,    50,    65,     4,   100,  2500, 12000, unset, unset, unset },
        { "Rock Guitars - Fizz Control",     55,    50, unset,     3,    70,  2500,  9000, unset, unset, unset },
    };
    // Matched by index with the values array in the loop, so both must have the same length and
    // order. A swap would compile and send numbers to the wrong parameter.
    const char* ids[] = { "res_depth", "res_sharpness", "res_selectivity", "res_attack", "res_release",
                          "res_lowfreq", "res_highfreq", "res_tilt", "res_latency", "out_gain" };

    // "Default" comes first and carries no values; the rows follow in table order.
    std::vector<FactoryPreset> presets { { "Default", {} } };
    for (const auto& row : rows)
    {
        const float values[] = { row.depth, row.sharpness, row.selectivity, row.attack, row.release,
                                 row.lowFreq, row.highFreq, row.tilt, row.latency, row.outGain };
        FactoryPreset p { row.name, {} };
        // NaN is unequal even to itself, so comparing with unset by == would never find an empty
        // cell. Using NaN as the marker leaves zero and negative numbers free as real settings,
        // such as a tilt of -1.5.
        for (size_t i = 0; i < std::size (ids); ++i)
            if (! std::isnan (values[i]))
                p.values.push_back ({ ids[i], values[i] });
        presets.push_back (std::move (p));
    }
    return presets;
}

// "<source> - N ringing peak(s), strongest <frequency>", or "<source> - no ringing peaks,
// smoothing harshness". Every peak of 2.5 dB or more counts, at any frequency; a NaN gain never
// does. The product adds no proposals of its own.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    int count = 0;
    const Resonance* strongest = nullptr;
    for (const auto& r : a.resonances)
    {
        // Written as a negated >= on purpose of NaN: that comparison is false for NaN, so the peak
        // is skipped, whereas a plain "< 2.5f" test would let it through. A gain of exactly 2.5 is
        // counted.
        if (! (r.gainDb >= 2.5f))
            continue;
        ++count;
        // Strictly greater, so of two equal peaks the earlier one is kept. The pointer refers into
        // the analysis list, which must stay unchanged until the summary is built.
        if (strongest == nullptr || r.gainDb > strongest->gainDb)
            strongest = &r;
    }

    juce::String summary = sourceClassName (a.sourceClass);
    // A null pointer here is the same as a count of zero, since both are set in the same pass.
    if (strongest == nullptr)
    {
        summary << " - no ringing peaks, smoothing harshness";
    }
    else
    {
        const float hz = strongest->freqHz;
        // From 1000 Hz up the value is divided and labelled kHz, so 3200 becomes 3.2 kHz while 640
        // stays 640 Hz. The brackets around each choice are needed because << binds tighter than
        // ?:.
        summary << " - " << juce::String (count) << (count == 1 ? " ringing peak" : " ringing peaks") << ", strongest "
                << (hz >= 1000.0f ? text1 ((double) (hz / 1000.0f), Tie::Printf) + " kHz" : textInt (hz) + " Hz");
    }
    step.summary = summary;
}

} // namespace vh
