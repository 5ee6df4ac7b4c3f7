/*
 * Builds VHEditor on real processors and checks its construction, layout, scaling, menus,
 * timer-driven text and painting. makeProcessor sets style and layout before the editor exists,
 * because the editor settles its header, footer and child components while it is constructed.
 * Menus are not shown: itemsOf flattens a built menu, and the tests hand result ids straight to
 * the handlers. Likewise changeListenerCallback and timerCallback are called directly, so
 * processor changes reach the editor without a message loop. Constructing an editor also sets the
 * global alternateStyle, so a StyleScope is opened first in each test.
 */
#include "ProcessorTestUtil.h"
#include "UiTestUtil.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "ui/ChainView.h"
#include "ui/HeaderMenus.h"
#include "ui/ModuleRack.h"
#include "ui/UserPresetFiles.h"
#include "ui/VHEditor.h"

#include <cstdlib>
#include <set>

using namespace vh;
using namespace vh::ui;
using vh::test::getParam;
using vh::test::setParam;
using vh::uitest::StyleScope;

namespace
{
// A processor of the test product with the descriptor fields the editor reads changed before
// the editor is built.
std::unique_ptr<VHProcessor> makeProcessor (int style, int layout = 1)
{
    // In these tests style 1 is the alternate look; layout 0 gives a heritage product, 1 a
    // single-module rack and 2 a suite with a chain view.
    auto p = std::make_unique<VHProcessor>();
    p->product.style = vh::EditorStyle::Value (style);
    p->product.layout = vh::EditorLayout::Value (layout);
    return p;
}

// A copy of the fields that matter. The menus passed to itemsOf are temporaries, and a copy stays
// valid after the menu is gone.
struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked, isSubMenu;
};

// Every item of a menu and its sub-menus, in order, without showing it.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    // The flag makes the iterator enter sub-menus; the entry that opens one is listed too, marked
    // isSubMenu.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.subMenu != nullptr });
    }
    return items;
}

// Returns the first match, or nullptr. The pointer goes into the given vector, so it is invalid
// once that vector is reassigned.
const MenuItem* find (const std::vector<MenuItem>& items, const juce::String& text)
{
    for (const auto& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

// The order is fixed because the scaling test compares bounds by index before and after a change.
// The alternate-style parts are left out, since they are null in the normal style.
std::vector<juce::Component*> layoutComponents (VHEditor& e)
{
    return { &e.scanButton, &e.presetButton, &e.prevButton, &e.nextButton, &e.compareAButton, &e.compareBButton,
             &e.settingsButton, e.host.get(), e.inGainKnob.get(), e.outGainKnob.get(), e.bypassToggle.get(), &e.overlay };
}

// Redirects user presets to a private folder for the life of the object. Declared before the
// editor, it is destroyed after it, so the redirect outlasts the editor.
struct TempFolder
{
    TempFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vh-editor-tests-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        setUserPresetFolderOverride (folder);
    }
    ~TempFolder()
    {
        // Clearing the override first means later code no longer resolves to the folder about to
        // be deleted.
        setUserPresetFolderOverride ({});
        folder.deleteRecursively();
    }
    juce::File folder;
};
} // namespace

TEST (UiEditor, TheProcessorCreatesTheEditor)
{
    StyleScope style (false);
    VHProcessor p;
    // createEditor hands over ownership. The editor refers to the processor, so it is declared
    // second and destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (dynamic_cast<VHEditor*> (editor.get()), nullptr);
}

TEST (UiEditor, ConstructsInBothStyles)
{
    StyleScope restore (false);

    for (int style : { 0, 1 })
    {
        SCOPED_TRACE (style == 1 ? "alternate style" : "normal style");
        auto p = makeProcessor (style);
        VHEditor e (*p);
        const bool alt = style == 1;

        // The scope started with the style off, so a true value here for style 1 was set by the
        // editor's constructor.
        EXPECT_EQ (alternateStyle, alt);
        EXPECT_EQ (e.altStyle, alt);
        EXPECT_EQ (e.getWidth(), 860);
        EXPECT_EQ (e.getHeight(), 520);
        EXPECT_EQ (e.headerHeight, alt ? 64 : 58);
        EXPECT_EQ (e.footerHeight, alt ? 86 : 66);
        EXPECT_EQ (e.railWidth, alt ? 48 : 0);
        EXPECT_EQ (e.content.getBounds(), juce::Rectangle<int> (0, 0, 860, 520));

        EXPECT_EQ (e.scanButton.getButtonText(), "SCAN");
        EXPECT_EQ (e.presetButton.getButtonText(), "Default");
        EXPECT_EQ (e.undoScanButton.getButtonText(), "Undo SCAN");
        EXPECT_FALSE (e.undoScanButton.isVisible()) << "no SCAN applied yet";
        EXPECT_TRUE ((bool) e.scanButton.getProperties()["vh_hero"]);
        EXPECT_EQ (e.settingsButton.getProperties()["vh_accent"].toString(), "ff3d6bff");
        EXPECT_TRUE (e.compareAButton.getToggleState());
        EXPECT_FALSE (e.compareBButton.getToggleState());
        EXPECT_NE (dynamic_cast<ModuleRack*> (e.host.get()), nullptr) << "a single-module layout shows a rack";
        EXPECT_EQ (e.chainView, nullptr);
        EXPECT_FALSE (e.overlay.isVisible());
        EXPECT_EQ (e.overlay.getParentComponent(), &e.content);
        EXPECT_EQ (e.content.getIndexOfChildComponent (&e.overlay), e.content.getNumChildComponents() - 1)
            << "the overlay lies over everything";

        EXPECT_EQ (e.inMeterL->isVisible(), ! alt);
        EXPECT_EQ (e.outMeterR->isVisible(), ! alt);
        EXPECT_EQ (e.inRail != nullptr, alt);
        EXPECT_EQ (e.outRail != nullptr, alt);
        EXPECT_EQ (e.levelScope != nullptr, alt);
        EXPECT_EQ (e.tempoBadge != nullptr, alt);
        EXPECT_EQ (e.beatChip != nullptr, alt) << "the test product has a sidechain";
        EXPECT_EQ (e.keyBadge, nullptr) << "no tuner parameters";
        EXPECT_TRUE (e.mixKnob->isVisible());
        if (alt)
        {
            // The knob stays visible and simply gets no area, so visibility alone does not tell
            // whether it is shown.
            EXPECT_TRUE (e.mixKnob->getBounds().isEmpty()) << "no Mix knob in the alternate footer";
            EXPECT_EQ (e.levelScope->caption, e.scopeCaption());
        }
    }
}

TEST (UiEditor, SuitesShowAChainViewWithoutMix)
{
    StyleScope restore (false);
    auto p = makeProcessor (0, 2);

    ::setenv ("VH_SNAPSHOT_SELECT", "eq", 1);
    {
        // The variable is read during construction, so it is set before the editor and each case
        // builds its own.
        VHEditor e (*p);
        ASSERT_NE (e.chainView, nullptr);
        EXPECT_EQ (e.host.get(), (juce::Component*) e.chainView);
        EXPECT_FALSE (e.mixKnob->isVisible());
        EXPECT_EQ (e.chainView->selected, 4) << "VH_SNAPSHOT_SELECT opens the named module";
        // 4 px of air above and below the body: y = 58 + 4 = 62, height = 520 - 58 - 66 - 8 = 388.
        EXPECT_EQ (e.host->getBounds(), juce::Rectangle<int> (0, 58 + 4, 860, 520 - 58 - 66 - 8));
    }
    ::setenv ("VH_SNAPSHOT_SELECT", "nope", 1);
    {
        VHEditor e (*p);
        EXPECT_EQ (e.chainView->selected, 0) << "an unknown id keeps the first enabled module";
    }
    ::unsetenv ("VH_SNAPSHOT_SELECT");
}

TEST (UiEditor, ScalesWithAFixedAspectRatioAndStoresTheScale)
{
    StyleScope restore (false);

    for (int style : { 0, 1 })
    {
        SCOPED_TRACE (style == 1 ? "alternate style" : "normal style");
        auto p = makeProcessor (style);
        VHEditor e (*p);

        std::vector<juce::Rectangle<int>> at100;
        for (auto* c : layoutComponents (e))
            at100.push_back (c->getBounds());

        auto* constrainer = e.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        // The limits are 0.6 and 2 times the base size: 860 * 0.6 = 516 and 520 * 0.6 = 312.
        EXPECT_EQ (constrainer->getMinimumWidth(), 516);
        EXPECT_EQ (constrainer->getMinimumHeight(), 312);
        EXPECT_EQ (constrainer->getMaximumWidth(), 1720);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1040);
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 860.0 / 520.0);

        for (int percent : { 75, 200 })
        {
            // A size entry's menu id is the percentage itself: 75 gives 645 by 390 and a stored
            // scale of 0.75.
            e.onSettingsMenuResult (percent);
            const float scale = (float) percent / 100.0f;
            EXPECT_EQ (e.getWidth(), (int) (860 * scale));
            EXPECT_EQ (e.getHeight(), (int) (520 * scale));
            EXPECT_FLOAT_EQ (p->uiScale, scale);
            EXPECT_TRUE (e.content.getTransform() == juce::AffineTransform::scale (scale));

            // The layout lives in base coordinates: only the transform changes.
            const auto now = layoutComponents (e);
            for (size_t i = 0; i < now.size(); ++i)
                EXPECT_EQ (now[i]->getBounds(), at100[i]) << "component " << i << " at " << percent << " %";
        }

        // A host resize is held to the aspect ratio and the limits; the new scale is stored.
        e.setBoundsConstrained ({ 0, 0, 1000, 900 });
        // 1000 by 900 does not have the 860:520 ratio, so one side must give way. The tolerance of
        // 0.01 allows for whole pixels.
        EXPECT_NEAR ((double) e.getWidth() / e.getHeight(), 860.0 / 520.0, 0.01);
        EXPECT_FLOAT_EQ (p->uiScale, (float) e.getWidth() / 860.0f);
        e.setBoundsConstrained ({ 0, 0, 5000, 5000 });
        EXPECT_LE (e.getWidth(), 1720);
        // setSize bypasses the constrainer, so the scale has to be taken from the size itself: 645
        // / 860 = 0.75.
        e.setSize (645, 390);
        EXPECT_FLOAT_EQ (p->uiScale, 0.75f) << "resizing to width 645 stores 0.75";
    }
}

TEST (UiEditor, ReopensAtTheStoredScaleWithLimitsFromItsBaseSize)
{
    StyleScope restore (false);
    auto p = makeProcessor (0);
    p->product.editorWidth = 1160;
    p->product.editorHeight = 720;
    // Set before construction, as a restored session would. The editor must open at 1160 * 1.5 =
    // 1740 and not write 1.0 back over the stored scale.
    p->uiScale = 1.5f;

    VHEditor e (*p);
    EXPECT_EQ (e.getWidth(), 1740);
    EXPECT_EQ (e.getHeight(), 1080);
    EXPECT_FLOAT_EQ (p->uiScale, 1.5f);
    auto* constrainer = e.getConstrainer();
    EXPECT_EQ (constrainer->getMinimumWidth(), 696);
    EXPECT_EQ (constrainer->getMinimumHeight(), 432);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2320);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1440);
}

TEST (UiEditor, HeaderAndFooterLayout)
{
    StyleScope restore (false);

    {
        auto p = makeProcessor (0);
        VHEditor e (*p);
        // The right group is placed from the edge inwards: 860 - 14 - 34 = 812 for settings, then
        // 812 - 8 - 112 = 692 for SCAN.
        EXPECT_EQ (e.settingsButton.getBounds(), juce::Rectangle<int> (812, 10, 34, 38));
        EXPECT_EQ (e.scanButton.getBounds(), juce::Rectangle<int> (692, 10, 112, 38));
        EXPECT_EQ (e.undoScanButton.getWidth(), 0);

        // Centre box: 384 left after the right group and the name, 360 of it used, centred.
        EXPECT_EQ (e.prevButton.getBounds(), juce::Rectangle<int> (312, 12, 28, 34));
        // The box runs from 300 to 684, so 360 px centred start at 312 and end at 672, the right
        // edge of B.
        EXPECT_EQ (e.compareBButton.getBounds(), juce::Rectangle<int> (642, 12, 30, 34));
        EXPECT_EQ (e.compareAButton.getBounds(), juce::Rectangle<int> (608, 12, 30, 34));
        EXPECT_EQ (e.nextButton.getBounds(), juce::Rectangle<int> (570, 12, 28, 34));
        EXPECT_EQ (e.presetButton.getBounds(), juce::Rectangle<int> (344, 12, 222, 34));

        EXPECT_EQ (e.host->getBounds(), juce::Rectangle<int> (12, 62, 836, 388));
        // The overlay covers the body from the header's bottom to the footer's top: 520 - 58 - 66
        // = 396.
        EXPECT_EQ (e.overlay.getBounds(), juce::Rectangle<int> (0, 58, 860, 396));
        EXPECT_EQ (e.inMeterL->getBounds(), juce::Rectangle<int> (14, 466, 5, 42));
        EXPECT_EQ (e.inGainKnob->getBounds(), juce::Rectangle<int> (34, 460, 64, 54));
        EXPECT_EQ (e.outMeterR->getBounds(), juce::Rectangle<int> (841, 466, 5, 42));
        EXPECT_EQ (e.outGainKnob->getBounds(), juce::Rectangle<int> (762, 460, 64, 54));
        EXPECT_EQ (e.mixKnob->getBounds(), juce::Rectangle<int> (694, 460, 64, 54));
        EXPECT_EQ (e.bypassToggle->getBounds(), juce::Rectangle<int> (586, 473, 96, 28));

        // An applied SCAN makes room for Undo SCAN; undoing hides it again.
        p->preScanState = p->parameters.copyState();
        // A valid preScanState is what marks a SCAN as applied, and the change message lets the
        // editor read it. The button then sits 8 px left of SCAN: 692 - 8 - 96 = 588.
        e.changeListenerCallback (nullptr);
        EXPECT_TRUE (e.undoScanButton.isVisible());
        EXPECT_EQ (e.undoScanButton.getBounds(), juce::Rectangle<int> (588, 10, 96, 38));
        e.onUndoScan();
        EXPECT_EQ (p->getCurrentPresetName(), "Before SCAN");
        e.changeListenerCallback (nullptr);
        EXPECT_FALSE (e.undoScanButton.isVisible());
        EXPECT_EQ (e.undoScanButton.getWidth(), 0);
    }
    {
        auto p = makeProcessor (1);
        VHEditor e (*p);
        EXPECT_EQ (e.settingsButton.getBounds(), juce::Rectangle<int> (808, 13, 40, 38));
        EXPECT_EQ (e.scanButton.getBounds(), juce::Rectangle<int> (618, 3, 186, 58));
        // The rails take 48 px on each side, 860 - 96 = 764, and the gap above and below shrinks
        // to 2 px: 520 - 64 - 86 - 4 = 366.
        EXPECT_EQ (e.host->getBounds(), juce::Rectangle<int> (48, 66, 764, 366));
        EXPECT_EQ (e.railTop, 64);
        EXPECT_EQ (e.inRail->getBounds(), juce::Rectangle<int> (6, 74, 36, 350));
        EXPECT_EQ (e.outRail->getBounds(), juce::Rectangle<int> (818, 74, 36, 350));
        EXPECT_EQ (e.inGainKnob->getBounds(), juce::Rectangle<int> (14, 442, 84, 70));
        EXPECT_EQ (e.outGainKnob->getBounds(), juce::Rectangle<int> (762, 442, 84, 70));
        // The footer fills from the right: the toggle ends at 628 + 124 = 752, 10 px before the
        // output knob at 762. The scope lies in the space left between the input knob and the beat
        // chip.
        EXPECT_EQ (e.bypassToggle->getBounds(), juce::Rectangle<int> (628, 458, 124, 38));
        EXPECT_EQ (e.tempoBadge->getBounds(), juce::Rectangle<int> (486, 444, 128, 66));
        EXPECT_EQ (e.beatChip->getBounds(), juce::Rectangle<int> (344, 444, 132, 66));
        EXPECT_EQ (e.levelScope->getBounds(), juce::Rectangle<int> (108, 446, 224, 62));
    }
}

TEST (UiEditor, PresetMenuItemsAndIds)
{
    StyleScope restore (false);
    TempFolder temp;
    auto p = makeProcessor (0);
    VHEditor e (*p);

    // Ids fall into three ranges: factory presets take their index plus 1, user files start at
    // 1000 and commands at 5000. onPresetMenuResult depends on this split.
    auto items = itemsOf (e.buildPresetMenu (listUserPresetFiles (temp.folder, menuids::maxUserItems)));
    ASSERT_NE (find (items, "Default"), nullptr);
    EXPECT_EQ (find (items, "Default")->id, 1);
    EXPECT_TRUE (find (items, "Default")->ticked);
    EXPECT_EQ (find (items, "Hot")->id, 2);
    EXPECT_FALSE (find (items, "Hot")->ticked);
    EXPECT_EQ (find (items, "Half Wet")->id, 3);
    ASSERT_NE (find (items, "User"), nullptr);
    EXPECT_FALSE (find (items, "User")->enabled) << "no user files";
    EXPECT_EQ (find (items, "Save preset...")->id, 5000);
    EXPECT_EQ (find (items, "Copy current to B")->id, 5001);
    EXPECT_EQ (find (items, "Reset to default")->id, 5002);
    EXPECT_EQ (find (items, "Open presets folder")->id, 5003);

    // Created out of order, with differing case: the list is sorted without regard to case. The
    // content is no valid preset, so listing does not depend on reading the files.
    for (auto name : { "b", "A", "c" })
        temp.folder.getChildFile (juce::String (name) + ".vhpreset").replaceWithText ("x");
    items = itemsOf (e.buildPresetMenu (listUserPresetFiles (temp.folder, menuids::maxUserItems)));
    EXPECT_TRUE (find (items, "User")->enabled);
    EXPECT_EQ (find (items, "A")->id, 1000);
    EXPECT_EQ (find (items, "b")->id, 1001);
    EXPECT_EQ (find (items, "c")->id, 1002);
    EXPECT_FALSE (find (items, "A")->ticked);

    // On slot B the copy command names the other slot, A. Factory index 2 is the entry with id 3.
    p->selectCompareSlot (1);
    p->loadFactoryPreset (2);
    items = itemsOf (e.buildPresetMenu ({}));
    EXPECT_NE (find (items, "Copy current to A"), nullptr);
    EXPECT_TRUE (find (items, "Half Wet")->ticked);
    EXPECT_FALSE (find (items, "Default")->ticked);

    // However many files the folder holds, no file takes a command's id and no id repeats.
    juce::Array<juce::File> many;
    // These files need not exist, as the menu takes names from the list. Without a cap the last id
    // would be 1000 + 4499 = 5499, far into the command range.
    for (int i = 0; i < 4500; ++i)
        many.add (temp.folder.getChildFile ("p" + juce::String (i) + ".vhpreset"));
    items = itemsOf (e.buildPresetMenu (many));
    std::set<int> ids;
    int userItems = 0;
    for (const auto& item : items)
    {
        if (item.isSubMenu)
            continue;
        EXPECT_TRUE (ids.insert (item.id).second) << "id " << item.id << " used twice";
        if (item.text.startsWith ("p"))
        {
            ++userItems;
            EXPECT_GE (item.id, 1000);
            EXPECT_LT (item.id, 5000);
        }
    }
    EXPECT_EQ (userItems, menuids::maxUserItems);
}

TEST (UiEditor, PresetMenuActions)
{
    StyleScope restore (false);
    TempFolder temp;
    auto p = makeProcessor (0);
    VHEditor e (*p);
    juce::StringArray problems;
    // Collects what would be shown to the user, so that both silence and the exact number of
    // reports can be checked.
    e.reportProblem = [&] (const juce::String& title, const juce::String& message) { problems.add (title + ": " + message); };

    // Factory presets, and the arrows with wrap-around.
    e.onPresetMenuResult (2, {});
    EXPECT_EQ (p->currentPreset, 1);
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), 6.0f);
    p->loadFactoryPreset (0);
    // There are three factory presets: going back from 0 wraps to 2, and forward from 2 to 0.
    e.onPrevPreset();
    EXPECT_EQ (p->currentPreset, 2);
    e.onNextPreset();
    EXPECT_EQ (p->currentPreset, 0);
    e.onNextPreset();
    EXPECT_EQ (p->currentPreset, 1);

    // Copy current to B, then B: the sound stays.
    setParam (*p, "gain_gain", 3.0f);
    // Slot A stays active after the copy, so the edit to -4 changes A alone. Switching to B brings
    // 3 back, and returning to A shows that leaving a slot stores its state.
    e.onPresetMenuResult (5001, {});
    EXPECT_EQ (p->compareSlot, 0);
    setParam (*p, "gain_gain", -4.0f);
    e.onCompareB();
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), 3.0f);
    e.onCompareA();
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), -4.0f);

    // Save through the dialog's result, then load the file from the menu's captured list.
    e.onSavePresetDialogResult (0, "Cancelled");
    // Result 0 is Cancel: the name given with it must not create a file.
    EXPECT_TRUE (listUserPresetFiles (temp.folder, 10).isEmpty());
    // The name is trimmed, and the file holds the gain of -4 set above.
    e.onSavePresetDialogResult (1, "  Mine ");
    EXPECT_EQ (p->getCurrentPresetName(), "Mine");
    const auto files = listUserPresetFiles (temp.folder, 10);
    ASSERT_EQ (files.size(), 1);

    e.onPresetMenuResult (5002, files);
    EXPECT_EQ (p->getCurrentPresetName(), "Default");
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), 0.0f);
    const int presetIndex = p->currentPreset;

    e.onPresetMenuResult (1000, files);
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), -4.0f);
    EXPECT_EQ (p->getCurrentPresetName(), "Mine");
    EXPECT_EQ (p->currentPreset, presetIndex) << "a user file leaves the factory index alone";
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");

    // A file that went bad after the menu was built: the user is told, nothing changes.
    files[0].replaceWithText ("<NOT_A_PRESET/>");
    // The file is well-formed XML with the wrong root tag, so parsing alone does not reject it.
    // The gain of 1 shows that the failed load touches no parameter.
    setParam (*p, "gain_gain", 1.0f);
    e.onPresetMenuResult (1000, files);
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), 1.0f);
    EXPECT_EQ (p->getCurrentPresetName(), "Mine");
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].startsWith ("Preset not loaded: "));

    // A failing save is reported and keeps the name.
    temp.folder.deleteRecursively();
    // A plain file with the folder's name makes creating the folder fail, whatever rights the test
    // runs with.
    temp.folder.replaceWithText ("a file where the folder should be");
    e.onSavePresetDialogResult (1, "Elsewhere");
    EXPECT_EQ (p->getCurrentPresetName(), "Mine");
    ASSERT_EQ (problems.size(), 2);
    EXPECT_TRUE (problems[1].startsWith ("Preset not saved: "));
    temp.folder.deleteFile();

    // Results the menu cannot produce do nothing.
    for (int result : { 0, -1, 1005, 4999, 5004, 99999 })
        e.onPresetMenuResult (result, files);
    // 0 is what JUCE returns for a dismissed menu. 1005 lies in the user range but past the one
    // file in the list, and 5004 is just past the last command.
    EXPECT_FLOAT_EQ (getParam (*p, "gain_gain"), 1.0f);
    EXPECT_EQ (problems.size(), 2);
}

TEST (UiEditor, SettingsMenu)
{
    StyleScope restore (false);
    auto p = makeProcessor (0);
    VHEditor e (*p);

    auto items = itemsOf (e.buildSettingsMenu());
    for (int percent : { 75, 100, 125, 150, 200 })
    {
        const auto* item = find (items, juce::String (percent) + " %");
        ASSERT_NE (item, nullptr) << percent;
        EXPECT_EQ (item->id, percent);
        EXPECT_EQ (item->ticked, percent == 100);
    }
    ASSERT_NE (find (items, "Interface size"), nullptr);
    EXPECT_EQ (find (items, "Varnhold website")->id, 901);
    EXPECT_EQ (find (items, "About VARNHOLD TEST")->id, 902);

    // 1.245 is within half a percent of 1.25 and ticks that size; 1.1 is too far from both 100 %
    // and 125 % and ticks nothing.
    p->uiScale = 1.245f;
    items = itemsOf (e.buildSettingsMenu());
    EXPECT_TRUE (find (items, "125 %")->ticked);
    p->uiScale = 1.1f;
    for (const auto& item : itemsOf (e.buildSettingsMenu()))
        EXPECT_FALSE (item.ticked) << item.text;
}

TEST (UiEditor, ChangeMessagesMirrorTheProcessor)
{
    StyleScope restore (false);
    vh::uitest::FilmClockScope clock (1000.0);
    auto p = makeProcessor (0, 2);
    p->setCurrentPresetName ("SCAN: Vocal");

    VHEditor e (*p);
    ASSERT_NE (e.chainView, nullptr);
    const double initialFlash = e.chainView->lastScanFlashMs;
    EXPECT_EQ (e.presetButton.getButtonText(), "SCAN: Vocal");
    // -1.0e9 ms lies so far in the past that no flash is in progress.
    EXPECT_EQ (initialFlash, -1.0e9) << "opening on a SCAN name does not flash";

    p->selectCompareSlot (1);
    e.changeListenerCallback (nullptr);
    EXPECT_FALSE (e.compareAButton.getToggleState());
    EXPECT_TRUE (e.compareBButton.getToggleState());
    EXPECT_EQ (e.chainView->lastScanFlashMs, initialFlash) << "an unchanged name does not flash";

    // Moving the clock gives each possible flash its own time, so the value tells which message
    // caused it.
    clock.set (2000.0);
    p->setCurrentPresetName ("SCAN: Drums");
    e.changeListenerCallback (nullptr);
    EXPECT_EQ (e.presetButton.getButtonText(), "SCAN: Drums");
    EXPECT_EQ (e.chainView->lastScanFlashMs, 2000.0);

    clock.set (3000.0);
    p->setCurrentPresetName ("Hot");
    e.changeListenerCallback (nullptr);
    EXPECT_EQ (e.chainView->lastScanFlashMs, 2000.0) << "only SCAN names flash";
}

TEST (UiEditor, AlternateScanButtonFollowsTheEngine)
{
    StyleScope restore (false);
    auto p = makeProcessor (1);
    VHEditor e (*p);

    struct Case { int state; float progress; const char* text; double shownProgress; };
    // States 1 and 2 replace the label and show progress; 3 and 0 return to SCAN, and -1 stands
    // for no progress even though state 3 reports 1.0.
    const Case cases[] { { 1, 0.25f, "SCANNING", 0.25 }, { 2, 0.9f, "ANALYSING", 0.9 }, { 3, 1.0f, "SCAN", -1.0 },
                         { 0, 0.0f, "SCAN", -1.0 } };
    for (const auto& c : cases)
    {
        scanSessionOf (*p).engine.state = c.state;
        scanSessionOf (*p).engine.progress = c.progress;
        e.timerCallback();
        EXPECT_EQ (e.scanButton.getButtonText(), c.text) << c.state;
        EXPECT_NEAR ((double) e.scanButton.getProperties()["vh_progress"], c.shownProgress, 1e-6) << c.state;
    }
    scanSessionOf (*p).engine.state = 0;
}

TEST (UiEditor, FooterTextAndChainReadings)
{
    StyleScope restore (false);
    auto p = makeProcessor (0);
    VHEditor e (*p);

    const int latency = p->getActiveLatency();
    EXPECT_EQ (latency, 64) << "the 32-sample module is off and drops out";
    EXPECT_EQ (e.latencySum(), latency);
    EXPECT_EQ (e.footerText(), "VARNHOLD  |  48.0 kHz  |  latency 64 smp");
    EXPECT_EQ (e.scopeCaption(), juce::String (juce::CharPointer_UTF8 ("48.0 kHz  \xc2\xb7  latency 64 smp")));

    // The texts are built on request, so they follow the processor's fields without a change
    // message.
    p->sampleRate = 44100.0;
    p->sidechainConnected = true;
    EXPECT_EQ (e.footerText(), "VARNHOLD  |  44.1 kHz  |  latency 64 smp  |  sidechain");

    // Gain reduction: enabled modules only.
    for (auto& slot : p->chain)
        slot.module->meterValue = 2.0f;
    // Each of the five modules reports 2, so counting the disabled ones would give 10 instead of
    // 6.
    EXPECT_FLOAT_EQ (e.chainGainReduction(), 2.0f * 3) << "gain, lat and eq are on; skip and nan are off";
}

TEST (UiEditorPainting, DrawsInsideItsBoundsInBothStyles)
{
    StyleScope restore (false);
    for (int style : { 0, 1 })
    {
        SCOPED_TRACE (style == 1 ? "alternate style" : "normal style");
        auto p = makeProcessor (style);
        VHEditor e (*p);
        vh::uitest::expectDrawsInsideBounds (e, "the editor");

        // Scaled down, the painting follows the editor's size.
        e.onSettingsMenuResult (75);
        vh::uitest::expectDrawsInsideBounds (e, "the editor at 75 %");
    }
}

TEST (UiEditorPainting, AlternateBackgroundIsCachedPerPixelScale)
{
    StyleScope restore (false);
    auto p = makeProcessor (1);
    VHEditor e (*p);

    const auto first = vh::uitest::render (e, 1.0f, 0);
    EXPECT_EQ (e.backgroundCache.getWidth(), 860);
    EXPECT_FLOAT_EQ (e.backgroundCacheScale, 1.0f);
    EXPECT_EQ (e.backgroundCacheRailTop, e.railTop);
    // The address of the pixel data identifies one rendering: a redrawn cache would be a new image
    // with another address.
    const auto* pixels = e.backgroundCache.getPixelData();

    const auto again = vh::uitest::render (e, 1.0f, 0);
    EXPECT_EQ (e.backgroundCache.getPixelData(), pixels) << "same density: the cache is reused";
    EXPECT_TRUE (vh::uitest::sameImage (first, again));

    vh::uitest::render (e, 2.0f, 0);
    EXPECT_EQ (e.backgroundCache.getWidth(), 1720) << "twice the density renders at twice the resolution";
    EXPECT_FLOAT_EQ (e.backgroundCacheScale, 2.0f);

    // The grain has a fixed seed: a fresh rendering at the same size is identical.
    e.backgroundCache = {};
    // With the cache dropped, equal pixels can only come from repeating the same random sequence.
    const auto rerendered = vh::uitest::render (e, 1.0f, 0);
    EXPECT_TRUE (vh::uitest::sameImage (first, rerendered));
}

TEST (UiEditorPainting, HeritageProductsPaintAFaceBehindTheirModule)
{
    StyleScope restore (false);
    auto modern = makeProcessor (0, 1);
    auto heritage = makeProcessor (0, 0);
    VHEditor a (*modern), b (*heritage);

    // Render the background alone: hide the content so the module panels do not cover it.
    a.content.setVisible (false);
    b.content.setVisible (false);
    const auto imageA = vh::uitest::render (a, 1.0f, 0);
    const auto imageB = vh::uitest::render (b, 1.0f, 0);

    // The body lies well inside the area between header and footer, and the header area stops at y
    // 50, above the header's bottom edge at 58. Differences elsewhere are not counted.
    const juce::Rectangle<int> body (40, 100, 780, 300);
    const juce::Rectangle<int> header (0, 0, 860, 50);
    int bodyDiff = 0, headerDiff = 0;
    const juce::Image::BitmapData da (imageA, juce::Image::BitmapData::readOnly), db (imageB, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < imageA.getHeight(); ++y)
        for (int x = 0; x < imageA.getWidth(); ++x)
        {
            if (da.getPixelColour (x, y) == db.getPixelColour (x, y))
                continue;
            if (body.contains (x, y))
                ++bodyDiff;
            else if (header.contains (x, y))
                ++headerDiff;
        }

    EXPECT_GT (bodyDiff, body.getWidth() * body.getHeight() / 2) << "the heritage face covers the body";
    EXPECT_EQ (headerDiff, 0) << "the header is the same";
}
