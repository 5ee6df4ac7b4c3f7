/*
 * Builds the editor's component tree, keeps it in step with the processor and takes it down again.
 * Two paths refresh it: a change message from the processor pulls preset name, A/B state, overlay
 * and layout anew, while a timer drives the SCAN button's animation. Meters and level scope get
 * lambdas that read the processor's current values when called. Construction order matters: the
 * style flag comes before the widgets, the stored scale is read before the first resize, and every
 * child the layout touches exists before a size is applied.
 */
#include "ui/VHEditor.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "ui/ChainView.h"
#include "ui/FilmClock.h"
#include "ui/ModuleRack.h"
#include "ui/Palette.h"

#include <cmath>
#include <cstdlib>

namespace vh::ui
{

namespace
{
// The style flag is process-wide and read by widgets as they are built, so it is written before
// the first member of the editor exists.
VHProcessor& setStyleFirst (VHProcessor& p)
{
    // Runs while the base class's constructor argument is evaluated, which C++ does before it
    // initialises any member, so widgets held by value see the flag too.
    alternateStyle = (p.product.style == EditorStyle::alternate);
    return p;
}

// The key parameters of the first module in the chain that follows a key (none: no key badge).
KeyParameterIds tunerKeyParameters (const VHProcessor& p)
{
    // Chain order decides: if two modules follow a key, the earlier one supplies the badge's
    // parameters.
    for (const auto& slot : p.chain)
        if (slot.module->keyParameters.isSet())
            return slot.module->keyParameters;
    return {};
}
} // namespace

VHEditor::VHEditor (VHProcessor& p)
    : juce::AudioProcessorEditor (setStyleFirst (p)),
      processorRef (p),
      overlay (p),
      tooltipWindow (this, 600)
{
    // Read before anything can resize the editor: resized() writes the scale back.
    const float storedScale = processorRef.uiScale;
    // The editor keeps its own copy because constructing another editor with a different style
    // overwrites the shared flag, while this one must go on using the layout that matches the
    // widgets it built.
    altStyle = alternateStyle;

    const auto accent = juce::Colour (processorRef.product.accent);

    applyEditorColourTable (lookAndFeel);

    // Filled in before the chain view or module rack is built, since both receive it in their
    // constructors.
    context.processor = &processorRef;
    context.state = &processorRef.parameters;
    context.accent = accent;
    context.heritage = (processorRef.product.layout == EditorLayout::hardware);
    context.compact = false;

    scanButton.setButtonText ("SCAN");
    prevButton.setButtonText ("<");
    nextButton.setButtonText (">");
    compareAButton.setButtonText ("A");
    compareBButton.setButtonText ("B");
    settingsButton.setButtonText ("...");
    undoScanButton.setButtonText ("Undo SCAN");

    // These sizes are the coordinate system of the whole layout. They stay fixed while the window
    // is resized; only the transform on `content` changes.
    baseWidth = processorRef.product.editorWidth;
    baseHeight = processorRef.product.editorHeight;
    headerHeight = altStyle ? 64 : 58;
    footerHeight = altStyle ? 86 : 66;
    railWidth = altStyle ? 48 : 0;
    backgroundCacheRailTop = -1;
    backgroundCacheScale = 0.0f;
    animPhase = 0.0f;

    setLookAndFeel (&lookAndFeel);
    lookAndFeel.defaultAccent = accent;

    addAndMakeVisible (content);
    content.setBounds (0, 0, baseWidth, baseHeight);

    // A suite with a single module in its chain falls through to the module rack, and chainView
    // then stays null. Code that uses chainView has to test it, not the product's layout.
    if (processorRef.product.layout == EditorLayout::suite && processorRef.chain.size() >= 2)
    {
        // The raw pointer is taken before ownership moves to `host`. It gives access to
        // ChainView's own members and stays valid as long as `host` holds the view.
        auto view = std::make_unique<ChainView> (processorRef, context);
        chainView = view.get();

        // Selects the first module whose id equals the variable's text. If the variable is unset
        // or empty, or no id matches, the view keeps its own initial selection.
        if (const char* select = std::getenv ("VH_SNAPSHOT_SELECT"); select != nullptr && *select != 0)
        {
            const juce::String wanted (select);
            for (size_t i = 0; i < processorRef.chain.size(); ++i)
            {
                if (processorRef.chain[i].module->id == wanted)
                {
                    chainView->selectModule ((int) i);
                    break;
                }
            }
        }
        host = std::move (view);
    }
    else
    {
        host = std::make_unique<ModuleRack> (processorRef, context);
    }
    content.addAndMakeVisible (*host);

    for (auto* b : { &scanButton, &presetButton, &prevButton, &nextButton, &compareAButton, &compareBButton,
                     &settingsButton, &undoScanButton })
    {
        content.addAndMakeVisible (*b);
        b->getProperties().set ("vh_accent", accentProperty (accent));
    }

    scanButton.setTooltip ("SCAN listens to your audio and proposes settings for it.");
    scanButton.getProperties().set ("vh_hero", true);

    scanButton.onClick = [this] { onScanClicked(); };
    presetButton.onClick = [this] { onPresetNameClicked(); };
    prevButton.onClick = [this] { onPrevPreset(); };
    nextButton.onClick = [this] { onNextPreset(); };
    compareAButton.onClick = [this] { onCompareA(); };
    compareBButton.onClick = [this] { onCompareB(); };
    settingsButton.onClick = [this] { onSettingsClicked(); };
    undoScanButton.onClick = [this] { onUndoScan(); };

    auto& tree = processorRef.parameters;
    auto* proc = &processorRef;
    inGainKnob = std::make_unique<Knob> (tree, "in_gain", "Input", false, accent, true);
    outGainKnob = std::make_unique<Knob> (tree, "out_gain", "Output", false, accent, true);
    mixKnob = std::make_unique<Knob> (tree, "mix", "Mix", false, accent, true);
    bypassToggle = std::make_unique<Toggle> (tree, "bypass", "Bypass", juce::Colour (0xffff3b30u));
    // levelsDb is ordered input left, input right, output left, output right; the rails and the
    // scope below rely on the same indices.
    inMeterL = std::make_unique<BarMeter> ([proc] { return proc->levelsDb[0].load(); }, juce::Colour (0xff7fa2ffu), false);
    inMeterR = std::make_unique<BarMeter> ([proc] { return proc->levelsDb[1].load(); }, juce::Colour (0xff7fa2ffu), false);
    outMeterL = std::make_unique<BarMeter> ([proc] { return proc->levelsDb[2].load(); }, accent, false);
    outMeterR = std::make_unique<BarMeter> ([proc] { return proc->levelsDb[3].load(); }, accent, false);

    for (juce::Component* c : { (juce::Component*) inGainKnob.get(), (juce::Component*) outGainKnob.get(),
                                (juce::Component*) mixKnob.get(), (juce::Component*) bypassToggle.get(),
                                (juce::Component*) inMeterL.get(), (juce::Component*) inMeterR.get(),
                                (juce::Component*) outMeterL.get(), (juce::Component*) outMeterR.get() })
        content.addAndMakeVisible (c);

    // Suites always run fully wet, so their Mix knob would do nothing.
    if (processorRef.product.layout == EditorLayout::suite)
        mixKnob->setVisible (false);

    // The bar meters are hidden rather than left out, and the rails show the same four levels.
    // layoutAlternate() uses both rails and the scope without a null test, so they must be created
    // here whenever altStyle is set.
    if (altStyle)
    {
        for (auto* m : { inMeterL.get(), inMeterR.get(), outMeterL.get(), outMeterR.get() })
            m->setVisible (false);

        inRail = std::make_unique<RailMeter> ([proc] { return proc->levelsDb[0].load(); },
                                              [proc] { return proc->levelsDb[1].load(); }, "IN");
        outRail = std::make_unique<RailMeter> ([proc] { return proc->levelsDb[2].load(); },
                                               [proc] { return proc->levelsDb[3].load(); }, "OUT");
        // The scope follows the louder output channel: with -12 dB on the left and -9 dB on the
        // right it gets -9.
        levelScope = std::make_unique<LevelScope> (
            [proc] { return juce::jmax (proc->levelsDb[2].load(), proc->levelsDb[3].load()); },
            [this] { return chainGainReduction(); });
        content.addAndMakeVisible (*inRail);
        content.addAndMakeVisible (*outRail);
        content.addAndMakeVisible (*levelScope);

        // The badge needs both parameters to exist in the tree. Otherwise keyBadge stays null and
        // the layout leaves its width to the level scope.
        const auto tunerIds = tunerKeyParameters (processorRef);
        if (tunerIds.isSet() && tree.getParameter (tunerIds.key) != nullptr && tree.getParameter (tunerIds.scale) != nullptr)
        {
            keyBadge = std::make_unique<KeyBadge> (processorRef, tunerIds);
            content.addAndMakeVisible (*keyBadge);
        }
        tempoBadge = std::make_unique<TempoBadge> (processorRef);
        content.addAndMakeVisible (*tempoBadge);
        if (processorRef.getBusCount (true) > 1)
        {
            beatChip = std::make_unique<BeatChip> (processorRef);
            content.addAndMakeVisible (*beatChip);
        }
    }

    // Added last, so it lies over everything in the body.
    content.addChildComponent (overlay);

    reportProblem = [this] (const juce::String& title, const juce::String& message)
    {
        showMessage (title, message, juce::MessageBoxIconType::WarningIcon);
    };

    // Registered once the children exist, because the callback uses them without null tests. The
    // destructor has to undo it.
    processorRef.uiBroadcaster.addChangeListener (this);

    setResizable (true, true);
    // Setting the limits can already resize the editor and so run resized(), which overwrites
    // uiScale. That is why the children are complete by now and the stored scale was saved at the
    // top.
    setResizeLimits ((int) (0.6f * (float) baseWidth), (int) (0.6f * (float) baseHeight),
                     2 * baseWidth, 2 * baseHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) baseWidth / (double) juce::jmax (1, baseHeight));

    // Restores the saved zoom: a base of 860 × 520 at scale 1.25 opens at 1075 × 650, and
    // resized() then writes 1075 / 860 = 1.25 back.
    setSize ((int) ((float) baseWidth * storedScale), (int) ((float) baseHeight * storedScale));

    // Set before the first refresh, so that opening the editor on a preset already named "SCAN:
    // ..." does not count as a new scan and set off the flash.
    lastPresetName = processorRef.getCurrentPresetName();
    changeListenerCallback (nullptr);

    // Milliseconds: about 30 ticks a second for the alternate style, 20 for the normal one.
    startTimer (altStyle ? 33 : 50);
}

VHEditor::~VHEditor()
{
    // Both callbacks are cut off first, so neither can reach widgets that are being torn down.
    stopTimer();
    processorRef.uiBroadcaster.removeChangeListener (this);

    // Dialogs draw with this editor's look-and-feel; none may outlive it.
    for (auto& d : openDialogs)
        if (auto* w = d.getComponent())
            delete w;
    openDialogs.clear();

    // The look-and-feel is a member and is destroyed before the Component base class, which must
    // not be left pointing at it.
    setLookAndFeel (nullptr);
}

int VHEditor::latencySum() const
{
    // The audio thread's own figure: the modules' latencies are theirs to read, not this thread's.
    return juce::jmax (0, processorRef.latencySamples.load());
}

float VHEditor::chainGainReduction() const
{
    // Adds up the meter values of modules that are switched on and report gain reduction: readings
    // of 3 and 2.5 give 5.5, and a bypassed module adds nothing. Non-finite readings are skipped,
    // as one NaN would turn the whole sum into NaN.
    float sum = 0.0f;
    for (const auto& slot : processorRef.chain)
    {
        const auto& m = *slot.module;
        if (m.onParam.value == nullptr || ! m.isOn() || ! m.reportsGainReduction)
            continue;
        const float v = m.meterValue.load();
        if (std::isfinite (v))
            sum += v;
    }
    return sum;
}

juce::String VHEditor::scopeCaption() const
{
    // One decimal is kept, so 44100 Hz reads "44.1 kHz". The separator goes through
    // CharPointer_UTF8 because juce::String expects plain ASCII from an ordinary char literal.
    return juce::String (processorRef.sampleRate / 1000.0, 1) + " kHz  "
         + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "  latency " + juce::String (latencySum()) + " smp";
}

juce::String VHEditor::footerText() const
{
    auto text = "VARNHOLD  |  " + juce::String (processorRef.sampleRate / 1000.0, 1) + " kHz  |  latency "
              + juce::String (latencySum()) + " smp";
    if (processorRef.sidechainConnected.load())
        text << "  |  sidechain";
    return text;
}

void VHEditor::timerCallback()
{
    if (altStyle)
    {
        // Taken from the clock, not counted per tick, so late timer calls do not slow the
        // animation. Wrapping at an hour keeps the value small enough for a float to hold fine
        // steps.
        animPhase = (float) std::fmod (juce::Time::getMillisecondCounterHiRes() / 1000.0, 3600.0);
        const int st = scanSessionOf (processorRef).engine.state.load();
        const bool active = (st == 1 || st == 2);

        scanButton.getProperties().set ("vh_phase", (double) animPhase * (active ? 2.0 : 1.0));
        // Outside states 1 and 2 the progress is -1, which keeps "no scan" apart from a scan that
        // stands at 0.
        scanButton.getProperties().set ("vh_progress", active ? (double) scanSessionOf (processorRef).engine.progress.load() : -1.0);

        const juce::String text = active ? (st == 2 ? "ANALYSING" : "SCANNING") : "SCAN";
        if (scanButton.getButtonText() != text)
            scanButton.setButtonText (text);
        scanButton.repaint();
        return;
    }

    // Only the ring around the SCAN button moves.
    animPhase += 0.18f;
    // The button's bounds are in base coordinates, but repaint() here wants the editor's own. The
    // ring is therefore grown first and transformed afterwards: at scale 1.5 its 6 units become 9
    // pixels.
    const auto ring = scanButton.getBounds().toFloat().expanded (6.0f).transformedBy (content.getTransform());
    const auto area = ring.getSmallestIntegerContainer().getIntersection (getLocalBounds());
    if (! area.isEmpty())
        repaint (area);
}

void VHEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender is ignored and everything is read afresh from the processor, so the constructor
    // can call this with a null pointer for the initial fill.
    const auto name = processorRef.getCurrentPresetName();
    if (presetButton.getButtonText() != name)
        presetButton.setButtonText (name);

    // dontSendNotification keeps the refresh from firing the buttons' click handlers, which would
    // start a compare action. A compareSlot other than 0 or 1 lights neither button.
    compareAButton.setToggleState (processorRef.compareSlot == 0, juce::dontSendNotification);
    compareBButton.setToggleState (processorRef.compareSlot == 1, juce::dontSendNotification);

    overlay.update();

    // A freshly applied SCAN names the preset "SCAN: ..."; the chain view greets it with a flash.
    if (chainView != nullptr && name != lastPresetName && name.startsWith ("SCAN:"))
        chainView->noteScanApplied();

    lastPresetName = name;

    // Layout depends on processor state as well as size: the Undo SCAN button takes up room only
    // while a pre-SCAN state exists.
    resized();
    repaint();
}

} // namespace vh::ui
