/*
 * Supplies the identity, module chain, factory programs and scan summary of a product built from
 * one DynEQ. The programs are kept as a compact table of bands, and makeFactoryPresets expands
 * each row through addEqPresetBand into flat id and value pairs such as "eq_b2_freq". The scan
 * step then describes the analysis in one line and, for some loud takes, adds a linear-phase
 * suggestion.
 */
#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/dynamics_eq/DynEQ.h"

#include <cmath>

// PELWYN EQ: one 24-band dynamic EQ with a sidechain (switched on by its vh_add_product call) that
// keys the bands set to the external sidechain and serves SCAN as a reference track.
namespace vh
{

// One extra value of a preset band: its key after "eq_b<N>_" and the plain value.
struct EqPresetPair
{
    // A bare pointer that owns nothing, so the text must outlive the pair. The table uses string
    // literals, and addEqPresetBand joins the key into a new string.
    const char* key;
    float value;
};

FactoryPreset& addEqPresetBand (FactoryPreset& preset, int band, int type, const EqPresetPair* extras, int numExtras,
                                float freq, float gain, float q);

// Appends one band of a preset: use, type, freq, gain, q, then the extra pairs in their order. The
// band number is written as one digit, so only bands 1 to 9 can be named; any other band number
// appends nothing rather than a wrong id.
FactoryPreset& addEqPresetBand (FactoryPreset& preset, int band, int type, const EqPresetPair* extras, int numExtras,
                                float freq, float gain, float q)
{
    // Tested before anything is appended, so a refused band leaves the preset as it was, never
    // half written. The EQ has 24 bands, but 10 to 24 cannot be preset through this function.
    if (band < 1 || band > 9)
        return preset;
    const juce::String prefix = "eq_b" + juce::String (band) + "_";
    auto& v = preset.values;
    v.push_back ({ prefix + "use", 1.0f });
    v.push_back ({ prefix + "type", (float) type });
    v.push_back ({ prefix + "freq", freq });
    v.push_back ({ prefix + "gain", gain });
    v.push_back ({ prefix + "q", q });
    // A null pointer or a count of zero or less adds no extras, so a plain band ends up with just
    // its five basic values.
    for (int i = 0; extras != nullptr && i < numExtras; ++i)
        v.push_back ({ prefix + extras[i].key, extras[i].value });
    // This is the caller's own preset, not a copy, so calls can be chained.
    return preset;
}

void fillProductInfo (ProductInfo& info)
{
    info.name = "PELWYN";
    info.category = "Dynamic EQ";
    info.modelCode = "VH-05";
    info.tag = "10000K";
    info.layout = EditorLayout::modern;
    info.accent = 0xff3fd0ff;
    info.editorWidth = 1080;
    info.editorHeight = 640;
    info.scanSeconds = 12.0f;
    info.scanHint = "Play a representative section. PELWYN cleans the lows, tames resonances dynamically and balances "
                    "the tone. Connect a reference to the sidechain to match it.";
    // The band count is written out in words here and passed as 24 in buildModuleChain; the two
    // have to be changed together.
    info.tagline = "Twenty-four bands that only move when the music asks them to.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<DynEQ> (24, "Dynamic EQ"));
    // Valid only after the append above, since it relies on the EQ being the last slot in the
    // chain.
    auto& m = *chain.back().module;
    m.colourTemperature = "10000K";
    m.defaultOn = true;
    m.skipWhenOff = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // These numbers are stored in the programs as the band's type value, so they are fixed codes,
    // not a free ordering. The explicit values matter: 5 and 6 are skipped, and letting the enum
    // count by itself would turn tilt into 5 and air into 6.
    enum : int { bell = 0, lowShelf = 1, highShelf = 2, lowCut = 3, highCut = 4, tilt = 7, air = 8 };

    // One band of a preset: number, type, freq, gain, q and the extra cells in the table's order.
    struct Band
    {
        // n is the band number in the id and must lie in 1 to 9. It should appear once per row,
        // because a repeat would push a second set of pairs with the same ids.
        int n, type;
        float freq, gain, q;
        std::vector<EqPresetPair> extras;
    };
    struct Row
    {
        const char* name;
        std::vector<Band> bands;
    };

    // The names give the slope in dB per octave, but the stored value is a choice number: 3, 2 and
    // 1 for 24, 18 and 12.
    const EqPresetPair slope24 { "slope", 3.0f }, slope18 { "slope", 2.0f }, slope12 { "slope", 1.0f };
    // Builds the extras of a band that moves with the signal. dynamic (-4, 15, 140) on band 2
    // becomes eq_b2_dyn -4, eq_b2_auto 1, eq_b2_att 15 and eq_b2_rel 140. Many of these bands have
    // a static gain of 0, so their change in level comes from dyn.
    const auto dynamic = [] (float dyn, float att, float rel) {
        return std::vector<EqPresetPair> { { "dyn", dyn }, { "auto", 1.0f }, { "att", att }, { "rel", rel } };
    };
    // Leaves att and rel out altogether, so the program says nothing about those two values.
    const auto dynamicAuto = [] (float dyn) { return std::vector<EqPresetPair> { { "dyn", dyn }, { "auto", 1.0f } }; };

    // Row order is the order of the finished programs. The sidechain bass row writes its extras by
    // hand because it needs a fixed "thr" and "sc", and must not get the "auto" that both helpers
    // add. Plain integers work in these braces because they are constants that fit a float; an int
    // variable would need a cast to compile.
    const Row rows[] = {
        { "Vocal - Clean & Present",
          { { 1, lowCut, 90, 0, 0.71f, { slope24 } }, { 2, bell, 300, -1, 1.2f, dynamic (-4, 15, 140) },
            { 3, bell, 3200, 1.5f, 0.9f, {} }, { 4, bell, 6800, 0, 3, dynamic (-5, 1, 60) }, { 5, air, 10000, 2.5f, 1, {} } } },
        { "Vocal - De-Harsh (Dynamic)",
          { { 1, lowCut, 80, 0, 0.71f, { slope24 } }, { 2, bell, 2800, 0, 2, dynamic (-5, 3, 80) },
            { 3, bell, 4500, 0, 2, dynamic (-5, 3, 80) }, { 4, bell, 7500, 0, 3, dynamic (-6, 1, 50) } } },
        { "Podcast Voice",
          { { 1, lowCut, 90, 0, 0.71f, { slope24 } }, { 2, bell, 200, 0, 1, dynamicAuto (-3) },
            { 3, bell, 2500, 2, 1.2f, {} }, { 4, bell, 6500, 0, 3, dynamic (-6, 1, 60) },
            { 5, highCut, 16000, 0, 0.71f, { slope12 } } } },
        { "Acoustic Guitar - Body Control",
          { { 1, lowCut, 80, 0, 0.71f, { slope18 } }, { 2, bell, 200, 0, 1, dynamicAuto (-4) },
            { 3, bell, 5000, 1.5f, 0.8f, {} }, { 4, air, 10000, 2, 1, {} } } },
        { "Drum Bus - Punch",
          { { 1, lowCut, 30, 0, 0.71f, { slope24 } }, { 2, bell, 60, 2, 1.2f, {} },
            { 3, bell, 400, 0, 1.5f, dynamic (-4, 8, 120) }, { 4, highShelf, 8000, 2, 0.71f, {} } } },
        { "Bass - Duck the Kick (Sidechain)",
          { { 1, lowCut, 28, 0, 0.71f, { slope24 } },
            { 2, bell, 60, 0, 1.4f, { { "dyn", -6 }, { "thr", -30 }, { "sc", 1 }, { "att", 1 }, { "rel", 90 } } },
            { 3, bell, 800, 1, 1, {} } } },
        { "Mix Bus - Gentle Tilt",
          { { 1, lowCut, 20, 0, 0.71f, { slope24 } }, { 2, bell, 250, 0, 0.8f, dynamic (-2, 20, 200) },
            { 3, tilt, 1000, 1.5f, 0.35f, {} }, { 4, air, 20000, 1.5f, 1, {} } } },
        { "Master - Air & Weight",
          { { 1, lowCut, 18, 0, 0.71f, { slope24 } }, { 2, lowShelf, 60, 1, 0.71f, {} },
            { 3, bell, 3000, 0, 1.5f, dynamic (-2, 10, 150) }, { 4, air, 20000, 2, 1, {} } } },
        { "Mid/Side - Mono Lows, Wide Top",
          { { 1, lowCut, 120, 0, 0.71f, { slope24, { "place", 4 } } }, { 2, highShelf, 6000, 2, 0.71f, { { "place", 4 } } },
            { 3, bell, 3000, 1, 1, { { "place", 3 } } } } },
        { "Resonance Tamer (Auto)",
          { { 1, bell, 300, 0, 4, dynamic (-6, 4, 90) }, { 2, bell, 1000, 0, 4, dynamic (-6, 4, 90) },
            { 3, bell, 2500, 0, 4, dynamic (-6, 4, 90) }, { 4, bell, 5000, 0, 4, dynamic (-6, 4, 90) } } },
        { "Reggaeton Vocal - Bright & Forward",
          { { 1, lowCut, 100, 0, 0.71f, { slope24 } }, { 2, bell, 350, 0, 1.2f, dynamic (-3, 15, 140) },
            { 3, bell, 3500, 2, 0.9f, {} }, { 4, bell, 7000, 0, 3, dynamic (-5, 1, 60) }, { 5, air, 10000, 2, 1, {} } } },
        { "Trap Vocal - Crisp",
          { { 1, lowCut, 110, 0, 0.71f, { slope24 } }, { 2, bell, 250, 0, 1.2f, dynamic (-3, 15, 140) },
            { 3, bell, 4000, 2, 1, {} }, { 4, bell, 7500, 0, 3, dynamic (-6, 1, 50) }, { 5, air, 10000, 3, 1, {} } } },
        { "Pop Vocal - Airy",
          { { 1, lowCut, 90, 0, 0.71f, { slope24 } }, { 2, bell, 300, -1, 1.2f, dynamic (-3, 15, 140) },
            { 3, bell, 2500, 1, 1, {} }, { 4, bell, 6500, 0, 3, dynamic (-5, 1, 60) }, { 5, air, 10000, 3, 1, {} } } },
        { "R&B Vocal - Warm & Smooth",
          { { 1, lowCut, 80, 0, 0.71f, { slope18 } }, { 2, bell, 180, 1, 0.8f, {} },
            { 3, bell, 3500, 0, 1.5f, dynamic (-4, 5, 100) }, { 4, bell, 6500, 0, 3, dynamic (-5, 1, 60) },
            { 5, air, 10000, 1.5f, 1, {} } } },
        { "Rock Guitars - Cut Through",
          { { 1, lowCut, 100, 0, 0.71f, { slope24 } }, { 2, bell, 400, -2, 1, {} }, { 3, bell, 2500, 2, 1, {} },
            { 4, highCut, 12000, 0, 0.71f, { slope12 } } } },
    };

    // "Default" goes in first and sets nothing; the table rows follow it.
    std::vector<FactoryPreset> presets { { "Default", {} } };
    for (const auto& row : rows)
    {
        FactoryPreset preset { row.name, {} };
        // Expands the bands in table order. "Bass - Duck the Kick (Sidechain)" gives 6 pairs for
        // its cut with a slope, 10 for the ducking band with five extras and 5 for the plain bell,
        // 21 in all.
        for (const auto& b : row.bands)
            addEqPresetBand (preset, b.n, b.type, b.extras.empty() ? nullptr : b.extras.data(), (int) b.extras.size(),
                             b.freq, b.gain, b.q);
        // out_gain belongs to the whole EQ, so it has no place in a Band and is added here. The
        // row is found by its exact name: renaming it in the table without changing this text
        // would silently drop the extra 1.0.
        if (preset.name == "Resonance Tamer (Auto)")
            preset.values.push_back ({ "out_gain", 1.0f });
        // The move empties the local preset, so anything to be added to it has to come before this
        // line.
        presets.push_back (std::move (preset));
    }
    return presets;
}

// "<source> - tilt <dB> dB/oct", then " - matched to reference" when SCAN heard a reference on the
// sidechain, else " - <n> resonances" when it found any. A take that already peaks above -3 dBTP is
// offered linear phase (a full mix gets that from the EQ's own rules).
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    juce::String summary = sourceClassName (a.sourceClass) + " - tilt " + text1 ((double) a.tiltDb, Tie::Printf) + " dB/oct";
    if (a.hasBeat)
        summary << " - matched to reference";
    else if (! a.resonances.empty())
        summary << " - " << (int) a.resonances.size() << " resonances";
    step.summary = summary;

    // The comparison is strict and uses the unrounded peak: exactly -3.0 gets no suggestion, while
    // -2.96 does, although the note then prints it as -3.0 dBTP.
    if (a.truePeakDb > -3.0f && a.sourceClass != SourceClass::fullMix)
    {
        // The setting and its explanation share one condition, so the note appears only when
        // linear phase is proposed here.
        step.suggestion.set ("eq_linear", 1.0f);
        step.suggestion.note ("Linear phase: the take already peaks at " + text1 ((double) a.truePeakDb, Tie::Printf)
                                   + " dBTP - the cuts will not push it over");
    }
}

} // namespace vh
