/*
 * Turns one list of parameter calls into host parameters, bound handles or a plain list of names,
 * depending on the pass number. repeatedParameterNames has to run before pass 0, because its
 * result decides the host names that are fixed when a parameter is created. Pass 0 collects the
 * parameters in `created`, and finish() hands them to the layout as one group. Pass 1 needs the
 * tree built from that layout and finds each parameter there by the same id.
 */
#include "core/ParamDeclarer.h"
#include "core/Module.h"
#include <cmath>

namespace vh
{

ParamDeclarer::ParamDeclarer (int passToRun, juce::String idPrefix, juce::String nameOfGroup,
                              juce::AudioProcessorValueTreeState::ParameterLayout* layoutToFill,
                              juce::AudioProcessorValueTreeState* tree)
    : pass (passToRun), prefix (std::move (idPrefix)), groupName (std::move (nameOfGroup)),
      layout (layoutToFill), state (tree)
{
}

ParamDeclarer::~ParamDeclarer() = default;

juce::String ParamDeclarer::fullId (const juce::String& key) const
{
    return prefix.isEmpty() ? key : prefix + "_" + key;
}

juce::String ParamDeclarer::hostName (const juce::String& name) const
{
    // The comparison uses the bare declared name, so `repeatedNames` must hold names without a
    // group in front. If "Attack" is in it, the group "Comp" shows "Comp Attack".
    if (prefix.isNotEmpty() && repeatedNames != nullptr && repeatedNames->contains (name))
        return groupName + " " + name;
    return name;
}

void ParamDeclarer::bind (FloatParam& out, const juce::String& id) const
{
    if (state == nullptr)
        return;
    out.value = state->getRawParameterValue (id);
    out.param = state->getParameter (id);
    // A handle is bound completely or not at all: if either lookup fails, both pointers go back to
    // null and get() returns 0.
    if (out.value == nullptr || out.param == nullptr)
        out = {};
    else
        out.fallback = out.param->convertFrom0to1 (out.param->getDefaultValue());
}

juce::NormalisableRange<float> makeParamRange (float min, float max, float skewCentre, float step)
{
    juce::NormalisableRange<float> range (min, max, step > 0.0f ? step : 0.0f, 1.0f);
    // The centre lands at the middle of the control: with 20 to 20000 and a centre of 1000,
    // position 0.5 gives 1000. noSkew is minus infinity and fails the first comparison, so the
    // range stays linear.
    if (min < skewCentre && skewCentre < max)
        range.setSkewForCentre (skewCentre);
    return range;
}

void ParamDeclarer::flt (FloatParam& out, const juce::String& key, const juce::String& name,
                         float min, float max, float def, const juce::String& unit,
                         float skewCentre, int decimals, float step)
{
    const auto id = fullId (key);
    // Recorded in every pass, before the pass is looked at, because pass 2 does nothing else.
    ids.add (id);
    names.add (name);

    if (pass == 0)
    {
        // Captures `unit` and `decimals` by value, since the parameter outlives this call and the
        // declarer.
        auto toText = [unit, decimals] (float v, int) { return formatParamValue (v, unit, decimals); };
        created.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, hostName (name), makeParamRange (min, max, skewCentre, step), def,
            juce::AudioParameterFloatAttributes().withLabel (unit).withStringFromValueFunction (toText)));
    }
    else if (pass == 1)
    {
        bind (out, id);
    }
}

void ParamDeclarer::choice (FloatParam& out, const juce::String& key, const juce::String& name,
                            const juce::StringArray& choices, int defaultIndex)
{
    const auto id = fullId (key);
    ids.add (id);
    names.add (name);

    // The raw value of a choice is its index, so a bound handle reads 0, 1, 2 and so on.
    if (pass == 0)
        created.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, hostName (name), choices, defaultIndex));
    else if (pass == 1)
        bind (out, id);
}

void ParamDeclarer::boolean (FloatParam& out, const juce::String& key, const juce::String& name, bool def)
{
    const auto id = fullId (key);
    ids.add (id);
    names.add (name);

    if (pass == 0)
        created.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, hostName (name), def));
    else if (pass == 1)
        bind (out, id);
}

void ParamDeclarer::finish()
{
    // Needed only in pass 0; parameters still in `created` when the declarer goes away are
    // destroyed with it.
    if (pass != 0 || created.empty() || layout == nullptr)
        return;

    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (prefix.isEmpty() ? juce::String ("global") : prefix,
                                                                        groupName, "|");
    for (auto& p : created)
        group->addChild (std::move (p));
    // The moved-from pointers are null now; clearing them makes a second finish() return early.
    created.clear();
    layout->add (std::move (group));
}

namespace
{
    juce::String fixed (double value, int decimals)
    {
        return juce::String (value, decimals);
    }

    juce::String roundedInteger (double value)
    {
        // Halves go to the even neighbour.
        return juce::String ((juce::int64) std::nearbyint (value));
    }
}

juce::String formatParamValue (float valueIn, const juce::String& unit, int decimals)
{
    double value = valueIn;
    // Without the cut to zero, small negative values would print as "-0.0". With one decimal the
    // limit is 0.05, so -0.04 dB reads "0.0 dB"; with two decimals it is 0.005.
    const int d = decimals >= 2 ? decimals : 1;
    if (std::abs (value) < 0.5 * std::pow (10.0, -d))
        value = 0.0;

    if (unit == "Hz")
    {
        // The largest limit is tested first: 12345 gives "12.3 kHz", 1234 gives "1.23 kHz" and 440
        // gives "440 Hz". The limits apply before rounding, so 999.7 reads "1000 Hz".
        if (value >= 10000.0) return fixed (value / 1000.0, 1) + " kHz";
        if (value >= 1000.0)  return fixed (value / 1000.0, 2) + " kHz";
        if (value >= 100.0)   return roundedInteger (value) + " Hz";
        return fixed (value, 1) + " Hz";
    }
    if (unit == "ms")
    {
        if (value >= 1000.0) return fixed (value / 1000.0, 2) + " s";
        if (value >= 100.0)  return roundedInteger (value) + " ms";
        if (value >= 10.0)   return fixed (value, 1) + " ms";
        return fixed (value, 2) + " ms";
    }
    if (unit == "%")
        return roundedInteger (value) + " %";
    // The sign is chosen after the cut to zero, so a tiny positive gain gets no plus.
    if (unit == "dB")
        return (value > 0.0 ? "+" : "") + fixed (value, d) + " dB";
    if (unit == ":1")
        return value < 10.0 ? fixed (value, 1) + ":1" : roundedInteger (value) + ":1";

    auto text = decimals <= 0 ? roundedInteger (value) : fixed (value, decimals);
    return unit.isEmpty() ? text : text + " " + unit;
}

juce::String paramId (const juce::String& moduleId, const juce::String& key)
{
    // An empty module id gives "_key" here, whereas fullId() leaves the underscore out.
    return moduleId + "_" + key;
}

void declareModuleParameters (ChainSlot* first, ChainSlot* last, int pass,
                              juce::AudioProcessorValueTreeState::ParameterLayout* layout,
                              juce::AudioProcessorValueTreeState* tree,
                              const juce::StringArray* repeatedNames)
{
    for (auto* slot = first; slot != last; ++slot)
    {
        auto& m = *slot->module;
        ParamDeclarer declarer (pass, m.id, m.displayName, layout, tree);
        declarer.repeatedNames = repeatedNames;
        // The switch is declared here rather than by the module, so each one has an "on"
        // parameter, first in its list.
        declarer.boolean (m.onParam, "on", m.displayName + " On", m.defaultOn);
        m.addParameters (declarer);
        declarer.finish();
        // The ids are the same in every pass, so storing them once is enough.
        if (pass == 0)
            m.paramIds = declarer.ids;
    }
}

juce::StringArray repeatedParameterNames (ChainSlot* first, ChainSlot* last, const juce::StringArray& globalNames)
{
    juce::StringArray all (globalNames);
    for (auto* slot = first; slot != last; ++slot)
    {
        auto& m = *slot->module;
        // Pass 2 creates and binds nothing, so the null layout and tree are never used and the
        // module's handles stay as they are.
        ParamDeclarer lister (2, m.id, m.displayName, nullptr, nullptr);
        FloatParam unused;
        lister.boolean (unused, "on", m.displayName + " On", m.defaultOn);
        m.addParameters (lister);
        all.addArray (lister.names);
    }
    juce::StringArray seen, repeated;
    for (const auto& name : all)
    {
        // A name is added to `repeated` at its second appearance and not again at a third. The
        // globals come first in `all`, so a module name that equals a global one counts as
        // repeated.
        if (seen.contains (name))
            repeated.addIfNotAlreadyThere (name);
        seen.add (name);
    }
    return repeated;
}

} // namespace vh
