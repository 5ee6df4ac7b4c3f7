#pragma once

#include "core/Module.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// What the key badge shows, read from the tuner's parameters and a pending SCAN result.
struct KeyBadgeReading
{
    int key = -2;              // round(raw key parameter)
    int scale = -2;            // round(raw scale parameter): a position in its choices
    int tunerOn = -1;          // 0 or 1; no switch parameter reads as on
    int proposedKey = -1;      // pitch class a pending SCAN proposes, -1 none
    bool proposedMinor = false;

    bool operator== (const KeyBadgeReading& o) const noexcept
    {
        return key == o.key && scale == o.scale && tunerOn == o.tunerOn && proposedKey == o.proposedKey
               && proposedMinor == o.proposedMinor;
    }
    bool operator!= (const KeyBadgeReading& o) const noexcept { return ! (*this == o); }
};

KeyBadgeReading readKeyBadge (juce::AudioProcessorValueTreeState& tree, const KeyParameterIds& ids, bool resultShown,
                              const Suggestion& suggestion);

// The choices of the scale parameter (empty when the tree has none).
juce::StringArray tunerScaleChoices (juce::AudioProcessorValueTreeState& tree, const KeyParameterIds& ids);

// Whether a scale name plays as minor: it contains "minor" (any case), or is Dorian, Phrygian or Locrian.
bool scaleSoundsMinor (const juce::String& scaleName);

// The badge's texts for a reading.
struct KeyBadgeText
{
    juce::String status;          // right of the caption: "SCAN HEARD", "TUNER ON", "TUNER OFF"
    juce::Colour statusColour;
    juce::String main;            // "A MINOR", "CHROMATIC"
    float mainHeight = 27.0f;
    juce::String sub;             // without the menu mark
};

KeyBadgeText describeKeyBadge (const KeyBadgeReading& reading, const juce::StringArray& scales, const ScanAnalysis& analysis);

// The key menu for the shown key and scale, and the key and scale position an item stands for
// (false for ids that choose nothing, such as 0 for a dismissed menu).
juce::PopupMenu buildKeyMenu (int shownKey, int shownScale, const juce::StringArray& scales, const ScanAnalysis& analysis);
bool keyMenuChoice (int itemId, int shownKey, const juce::StringArray& scales, const ScanAnalysis& analysis,
                    int& key, int& scale);

// Sets the key and then the scale parameter, each when the tree has it, inside a change gesture;
// values outside a parameter's range are clamped by it.
void setTunerKey (juce::AudioProcessorValueTreeState& tree, const KeyParameterIds& ids, int key, int scale);

// The menu mark drawn after every sub text: two spaces and a small down triangle.
extern const juce::String keyBadgeMenuMark;

// The footer badge with the key the pitch tuner uses (or the key a pending SCAN heard); a click
// opens a menu of keys and scales that sets the tuner.
class KeyBadge : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    KeyBadge (VHProcessor& processor, KeyParameterIds tunerIds);
    ~KeyBadge() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    void setTunerKey (int key, int scale);

    // The reading on show (what the five fields below hold).
    KeyBadgeReading shown() const noexcept;
    float glowAt (double nowMs) const noexcept;

    VHProcessor* processor;
    KeyParameterIds ids;   // the tuner's key, scale and switch
    bool hovered = false;
    int shownKey = -2;
    int shownScale = -2;
    int shownTunerState = -1;
    int proposedKey = -1;
    bool proposedMinor = false;
    double changeTime = -1.0e9;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyBadge)
};

} // namespace vh::ui
