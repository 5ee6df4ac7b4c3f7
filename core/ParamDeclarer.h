#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vh
{

class Module;
struct ChainSlot;

// Pass as the skew centre of a range that must stay linear. (-1 would skew ranges containing -1.)
inline constexpr float noSkew = -std::numeric_limits<float>::infinity();

// A module's handle to one of its parameters: raw value for the audio thread, the
// parameter object for gestures on the message thread. Both null until bound.
struct FloatParam
{
    std::atomic<float>* value = nullptr;
    juce::RangedAudioParameter* param = nullptr;
    float fallback = 0.0f;   // the default: what a NaN written by a host reads as

    float get() const noexcept
    {
        if (value == nullptr)
            return 0.0f;
        // JUCE's ranges clamp infinities into range but let NaN through to the raw value.
        const float v = value->load();
        return std::isnan (v) ? fallback : v;
    }
    bool isOn() const noexcept { return get() > 0.5f; }
};

// Declares a group of parameters (declare pass 0) or binds handles to the finished tree (bind pass 1);
// pass 2 only lists the ids and names. The same calls run in every pass, so a module writes its
// parameter list once.
class ParamDeclarer
{
public:
    ParamDeclarer (int passToRun, juce::String idPrefix, juce::String nameOfGroup,
                   juce::AudioProcessorValueTreeState::ParameterLayout* layoutToFill,
                   juce::AudioProcessorValueTreeState* tree);
    ~ParamDeclarer();

    juce::String fullId (const juce::String& key) const;

    void flt (FloatParam& out, const juce::String& key, const juce::String& name,
              float min, float max, float def, const juce::String& unit,
              float skewCentre, int decimals, float step = 0.0f);
    void choice (FloatParam& out, const juce::String& key, const juce::String& name,
                 const juce::StringArray& choices, int defaultIndex);
    void boolean (FloatParam& out, const juce::String& key, const juce::String& name, bool def);
    void finish();

    // The name a host shows: a name that another parameter of the product also has gets the
    // group's name before it, so that automation lanes can be told apart. The globals (no prefix)
    // keep theirs.
    juce::String hostName (const juce::String& name) const;

    int pass = 0;
    juce::String prefix;
    juce::String groupName;
    const juce::StringArray* repeatedNames = nullptr;   // the names more than one parameter declares
    juce::StringArray names;                            // as declared, in every pass
    juce::AudioProcessorValueTreeState::ParameterLayout* layout = nullptr;
    juce::AudioProcessorValueTreeState* state = nullptr;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> created;
    juce::StringArray ids;

private:
    void bind (FloatParam& out, const juce::String& id) const;
};

// Value-to-text rule of every float parameter.
juce::String formatParamValue (float value, const juce::String& unit, int decimals);

// The range a float parameter gets: skewed for a centre strictly inside (min, max), else linear.
juce::NormalisableRange<float> makeParamRange (float min, float max, float skewCentre, float step);

// module id + "_" + key, always.
juce::String paramId (const juce::String& moduleId, const juce::String& key);

void declareModuleParameters (ChainSlot* first, ChainSlot* last, int pass,
                              juce::AudioProcessorValueTreeState::ParameterLayout* layout,
                              juce::AudioProcessorValueTreeState* tree,
                              const juce::StringArray* repeatedNames = nullptr);

// The declared names that more than one parameter of the chain and the globals carry.
juce::StringArray repeatedParameterNames (ChainSlot* first, ChainSlot* last, const juce::StringArray& globalNames);

} // namespace vh
