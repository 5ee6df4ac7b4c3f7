#include "core/StateBlob.h"
#include "core/VHProcessor.h"

#include <algorithm>
#include <cmath>

// The processor's memory: host programs (the factory presets), the saved state, the reset to
// defaults, the A/B slots and the refresh that tells the editor about any of it.
namespace vh
{

//==============================================================================
// Programs

int VHProcessor::getNumPrograms()
{
    return juce::jmax (1, (int) factoryPresets.size());
}

int VHProcessor::getCurrentProgram()
{
    return currentPreset;
}

void VHProcessor::setCurrentProgram (int index)
{
    loadFactoryPreset (index);
}

const juce::String VHProcessor::getProgramName (int index)
{
    if (juce::isPositiveAndBelow (index, (int) factoryPresets.size()))
        return factoryPresets[(size_t) index].name;
    return "Default";
}

void VHProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// Presets

void VHProcessor::applyParamValues (const std::vector<ParamValue>& values, bool withGestures)
{
    for (const auto& pv : values)
    {
        auto* param = parameters.getParameter (pv.paramId);
        if (param == nullptr || ! std::isfinite (pv.value))
            continue;

        const float normalised = juce::jlimit (0.0f, 1.0f, param->convertTo0to1 (pv.value));
        if (withGestures)
            param->beginChangeGesture();
        param->setValueNotifyingHost (normalised);
        if (withGestures)
            param->endChangeGesture();
    }
}

void VHProcessor::resetParametersToDefaults()
{
    for (auto* p : getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (param->paramID != "bypass" && param->paramID != "scan_cmd")
                param->setValueNotifyingHost (param->getDefaultValue());
}

void VHProcessor::loadFactoryPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) factoryPresets.size()))
        return;

    // Every preset is a set of changes on top of "Default", which is a set of changes on top of
    // the declared defaults; so a preset sounds the same whatever was loaded before it. The three
    // layers are merged first and each parameter is then set once, to its final value: neither a
    // host recording automation nor the audio thread sees a value on its way.
    struct Target
    {
        juce::RangedAudioParameter* param;
        float normalised;
    };
    std::vector<Target> fromPresets;   // in the order the presets list them
    auto layer = [this, &fromPresets] (const std::vector<ParamValue>& values)
    {
        for (const auto& pv : values)
        {
            auto* param = parameters.getParameter (pv.paramId);
            if (param == nullptr || ! std::isfinite (pv.value))
                continue;
            const float normalised = juce::jlimit (0.0f, 1.0f, param->convertTo0to1 (pv.value));
            auto it = std::find_if (fromPresets.begin(), fromPresets.end(), [param] (const Target& t) { return t.param == param; });
            if (it != fromPresets.end())
                it->normalised = normalised;
            else
                fromPresets.push_back ({ param, normalised });
        }
    };
    if (index != 0)
        layer (factoryPresets.front().values);
    layer (factoryPresets[(size_t) index].values);

    // Everything the presets leave alone goes back to its default, without a gesture...
    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr || param->paramID == "bypass" || param->paramID == "scan_cmd")
            continue;
        const bool listed = std::any_of (fromPresets.begin(), fromPresets.end(), [param] (const Target& t) { return t.param == param; });
        if (! listed && param->getValue() != param->getDefaultValue())
            param->setValueNotifyingHost (param->getDefaultValue());
    }

    // ...and the preset's values are set inside change gestures.
    for (const auto& t : fromPresets)
    {
        t.param->beginChangeGesture();
        t.param->setValueNotifyingHost (t.normalised);
        t.param->endChangeGesture();
    }

    currentPreset = index;
    setCurrentPresetName (factoryPresets[(size_t) index].name);
    requestUiRefresh();
}

juce::String VHProcessor::getCurrentPresetName() const
{
    return currentPresetName.get();
}

void VHProcessor::setCurrentPresetName (const juce::String& name)
{
    currentPresetName.set (name);
}

//==============================================================================
// Saved state

void VHProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (! state.isValid())
        return;
    // A host may have written a NaN into a parameter; the saved state holds its default instead.
    sanitiseParameterValues (state, parameters);

    state.setProperty ("vh_preset", getCurrentPresetName(), nullptr);
    state.setProperty ("vh_scale", (double) uiScale.load(), nullptr);
    state.setProperty ("vh_version", VH_VERSION, nullptr);
    const auto notes = scanNotes.get();
    if (notes.isNotEmpty())
        state.setProperty ("vh_scan_notes", notes, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VHProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes, parameters.state.getType().toString());
    if (xml == nullptr)
        return;

    const auto loaded = makeLoadableState (*xml, parameters);

    setCurrentPresetName (loaded.getProperty ("vh_preset", "Default").toString());
    uiScale = readStoredScale (loaded.getProperty ("vh_scale"));
    takeLoadedState (loaded);
    requestUiRefresh();
}

void VHProcessor::takeLoadedState (const juce::ValueTree& loaded)
{
    // The notes of an earlier SCAN in this instance describe a sound that is gone; the loaded
    // state's own "vh_scan_notes" travels on in the tree.
    scanNotes.set ({});

    parameters.replaceState (loaded);

    // Only the values the load changed have told the host so far. A host that keeps its own copy
    // of each value (LV2) starts that copy at the declared defaults, so a loaded value that "Default"
    // had already set at construction would stay wrong there: tell it every value.
    for (auto* param : getParameters())
        param->sendValueChangedMessageToListeners (param->getValue());

    if (auto* cmd = parameters.getParameter ("scan_cmd"))
        cmd->setValueNotifyingHost (0.0f);

    forgetStatesBeforeLoad();
}

// A/B slots and the pre-SCAN undo point hold sounds from before the load; switching slots or
// undoing would silently bring one of them back over the state the host just restored.
void VHProcessor::forgetStatesBeforeLoad()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        loadCleanup.cancelPendingUpdate();
        loadCleanup.handleAsyncUpdate();
    }
    else
        loadCleanup.triggerAsyncUpdate();
}

void VHProcessor::LoadCleanup::handleAsyncUpdate()
{
    owner.compareStates[0] = {};
    owner.compareStates[1] = {};
    owner.preScanState = {};
}

//==============================================================================
// A/B slots

void VHProcessor::selectCompareSlot (int slot)
{
    const int active = compareSlot == 1 ? 1 : 0;
    if ((slot != 0 && slot != 1) || slot == active)
        return;

    compareStates[active] = parameters.copyState();

    if (compareStates[slot].isValid())
    {
        auto restored = compareStates[slot].createCopy();
        sanitiseParameterValues (restored, parameters);
        parameters.replaceState (restored);
    }

    compareSlot = slot;
    requestUiRefresh();
}

void VHProcessor::copyCompareSlot()
{
    compareStates[compareSlot == 1 ? 0 : 1] = parameters.copyState();
}

//==============================================================================

juce::File VHProcessor::getPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Varnhold")
        .getChildFile ("Presets")
        .getChildFile (product.name);
}

void VHProcessor::requestUiRefresh()
{
    // An asynchronous message, and only when someone listens (JUCE checks that itself).
    uiBroadcaster.sendChangeMessage();
}

} // namespace vh
