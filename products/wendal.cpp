#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "modules/glue/WendalGlue.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanStep.h"

// WENDAL Vox Glue: the vocal glue alone. One instance on the beat (Role: Beat), one on the vocal
// (Role: Vocal) on the same link channel; the vocal may also hear the beat on its sidechain
// (switched on by its vh_add_product call).
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "WENDAL";
    info.category = "Vocal-to-Beat Glue";
    info.modelCode = "VH-14";
    info.tag = "LINK";
    info.layout = EditorLayout::modern;
    info.accent = 0xff2fd3b5;
    info.editorWidth = 980;
    info.editorHeight = 560;
    info.scanSeconds = 12.0f;
    info.scanHint = "Play the song with your vocal. WENDAL listens to the beat and your voice and ties them together.";
    info.tagline = "Your vocal and the beat, one record.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<WendalGlue>());
    auto& glue = *chain.back().module;
    glue.colourTemperature = "LINK";
    glue.defaultOn = true;
    glue.skipWhenOff = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    return {
        { "Default", { } },
        { "Reggaeton - Up Front", { { "wend_wend", 75.0f }, { "wend_sit", 2.5f }, { "wend_room", 70.0f }, { "wend_space", 25.0f },
              { "wend_glue", 55.0f }, { "out_gain", 1.0f } } },
        { "Trap - Tight & Dry", { { "wend_wend", 70.0f }, { "wend_sit", 2.0f }, { "wend_room", 80.0f }, { "wend_space", 12.0f },
              { "wend_glue", 65.0f }, { "out_gain", 1.0f } } },
        { "R&B - Silky", { { "wend_wend", 60.0f }, { "wend_sit", 1.0f }, { "wend_tone", 75.0f }, { "wend_space", 50.0f },
              { "wend_glue", 40.0f } } },
        { "Pop - Polished", { { "wend_wend", 65.0f }, { "wend_sit", 1.5f }, { "wend_space", 35.0f }, { "wend_glue", 50.0f },
              { "out_gain", 1.0f } } },
        { "Lo-fi - Inside the Beat", { { "wend_wend", 80.0f }, { "wend_sit", -1.0f }, { "wend_tone", 90.0f }, { "wend_space", 60.0f } } },
        { "Beat Track (Role: Beat)", { { "wend_role", 1.0f }, { "wend_pocket", 50.0f } } },
        { "Beat Track - Deep Pocket", { { "wend_role", 1.0f }, { "wend_pocket", 85.0f } } },
        { "Rock - Vocal on Top", { { "wend_wend", 55.0f }, { "wend_sit", 3.0f }, { "wend_room", 30.0f }, { "wend_space", 25.0f },
              { "wend_glue", 50.0f }, { "wend_tone", 50.0f }, { "out_gain", 1.0f } } },
        { "Drill / Rap - Dry & Loud", { { "wend_wend", 75.0f }, { "wend_sit", 2.5f }, { "wend_room", 85.0f }, { "wend_space", 8.0f },
              { "wend_glue", 70.0f }, { "out_gain", 1.0f } } },
        { "Pop Hook - Airy", { { "wend_wend", 60.0f }, { "wend_sit", 2.0f }, { "wend_tone", 70.0f }, { "wend_space", 45.0f },
              { "wend_glue", 40.0f }, { "out_gain", 1.0f } } },
        { "Mixing - Look-Ahead Rider", { { "wend_wend", 70.0f }, { "wend_look", 1.0f } } },
    };
}

// The module's proposals and notes are the whole result; the product adds only its summary: the
// beat's tempo and the key when a beat was heard, else the vocal's loudness.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    if (! a.valid)
        return;
    if (a.hasBeat)
    {
        step.summary = "Vocal on " + (a.tempo > 0.0 ? "a " + textInt (a.tempo) + " BPM beat" : juce::String ("the beat"));
        if (a.key >= 0 && a.key <= 11 && a.keyConfidence > 0.3f)
            step.summary += " - " + keyText (a);
    }
    else
    {
        step.summary = "Vocal - " + text1 (a.integratedLufs, Tie::AwayFromZero) + " LUFS";
    }
}

} // namespace vh
