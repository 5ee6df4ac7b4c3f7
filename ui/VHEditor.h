#pragma once

#include "ui/KeyTempoBadges.h"
#include "ui/BarMeter.h"
#include "ui/Knob.h"
#include "ui/LevelScope.h"
#include "ui/ModuleUIContext.h"
#include "ui/RailMeter.h"
#include "ui/ScanOverlay.h"
#include "ui/Toggle.h"
#include "ui/VHLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

class ChainView;

// The one plug-in editor of every product: a header with SCAN, preset browsing, A/B and settings,
// the module rack or chain view, a footer with the global controls and meters, and the SCAN
// overlay. Everything lives in `content`, laid out in the product's base size and scaled as a
// whole by one transform; the scale is kept in the processor so that it survives in the project.
class VHEditor : public juce::AudioProcessorEditor,
                 public juce::ChangeListener,
                 public juce::Timer
{
public:
    explicit VHEditor (VHProcessor& processor);
    ~VHEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    // Header actions (the buttons' onClick handlers call these).
    void onScanClicked();
    void onPresetNameClicked();
    void onPrevPreset();
    void onNextPreset();
    void onCompareA();
    void onCompareB();
    void onSettingsClicked();
    void onUndoScan();

    // The two header menus: built from the processor's current state, then shown asynchronously.
    void showPresetMenu();
    void showSettingsMenu();
    juce::PopupMenu buildPresetMenu (const juce::Array<juce::File>& userFiles) const;
    juce::PopupMenu buildSettingsMenu() const;

    // Menu and dialog results. The preset menu's handler gets the file list the menu was built from.
    void onPresetMenuResult (int result, const juce::Array<juce::File>& userFiles);
    void onSettingsMenuResult (int result);
    void onSavePresetDialogResult (int result, const juce::String& enteredName);

    // The active latency the audio thread last saw (0 before the first prepareToPlay).
    int latencySum() const;
    // The chain's total gain reduction for the level scope (time-based effects left out).
    float chainGainReduction() const;
    // The status line of the normal style's footer.
    juce::String footerText() const;
    // The level scope's caption in the alternate style.
    juce::String scopeCaption() const;

    // Tells the user about a preset file that could not be loaded or saved. Shows a message box;
    // tests replace it to read the message.
    std::function<void (const juce::String& title, const juce::String& message)> reportProblem;

    VHProcessor& processorRef;
    VHLookAndFeel lookAndFeel;
    ModuleUIContext context;
    juce::Component content;
    std::unique_ptr<juce::Component> host;
    juce::TextButton scanButton, presetButton, prevButton, nextButton, compareAButton, compareBButton,
        settingsButton, undoScanButton;
    std::unique_ptr<Knob> inGainKnob, outGainKnob, mixKnob;
    std::unique_ptr<Toggle> bypassToggle;
    std::unique_ptr<BarMeter> inMeterL, inMeterR, outMeterL, outMeterR;
    ScanOverlay overlay;
    juce::TooltipWindow tooltipWindow;
    int baseWidth = 860, baseHeight = 520;
    float animPhase = 0.0f;
    bool altStyle = false;
    int headerHeight = 58;
    int footerHeight = 66;
    int railWidth = 0;
    int railTop = 0;
    std::unique_ptr<RailMeter> inRail, outRail;
    std::unique_ptr<LevelScope> levelScope;
    std::unique_ptr<KeyBadge> keyBadge;
    std::unique_ptr<TempoBadge> tempoBadge;
    std::unique_ptr<BeatChip> beatChip;
    ChainView* chainView = nullptr;
    juce::String lastPresetName;
    juce::Image backgroundCache;
    float backgroundCacheScale = 0.0f;
    int backgroundCacheRailTop = -1;

private:
    void layoutNormal();
    void layoutAlternate();
    void layoutPresetRow (juce::Rectangle<int> centre, int compareWidth, int arrowWidth, int gap);
    void paintNormal (juce::Graphics&);
    void paintAlternate (juce::Graphics&);
    void renderAlternateBackground (float pixelScale);

    // A message box or the save dialog in the editor's colours. Open ones are closed with the
    // editor, so none outlives the look-and-feel it draws with.
    juce::AlertWindow* openDialog (const juce::String& title, const juce::String& message,
                                   juce::MessageBoxIconType icon);
    void showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon);
    void showSaveDialog();
    void showAboutBox();
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> openDialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VHEditor)
};

} // namespace vh::ui
