/*
 * Turns clicks on the editor's header into calls on processorRef, either directly or by way of a
 * menu or dialog. Both menus take the same path: a build function makes the items, a show function
 * opens them without blocking, and a result function maps the chosen id back to an action. Dialogs
 * come from openDialog, which gives them the editor's look and records them in openDialogs. A menu
 * or the save dialog can finish after the editor is gone, so those callbacks hold a SafePointer
 * and test it before calling back.
 */
#include "ui/HeaderMenus.h"

#include "core/VHProcessor.h"
#include "ui/UserPresetFiles.h"
#include "ui/VHEditor.h"

#include <cmath>

// The header buttons' actions: preset browsing and the preset menu with user preset files, A/B,
// Undo SCAN, SCAN, and the settings menu with the interface sizes and the About box.
namespace vh::ui
{

namespace
{
const char* const makerWebsite = "https://varnhold.example";
const char* const makerCredit = "Varnhold - plug-ins that listen first";
} // namespace

//==============================================================================
// Buttons

void VHEditor::onScanClicked()
{
    processorRef.startScan();
}

void VHEditor::onPresetNameClicked()
{
    showPresetMenu();
}

void VHEditor::onPrevPreset()
{
    // Adding n before taking 1 away keeps the remainder from going negative at the first preset: 0
    // of 8 gives (0 + 8 - 1) % 8 = 7, the last one. The jmax keeps the divisor at 1 when the list
    // is empty.
    const int n = juce::jmax (1, (int) processorRef.factoryPresets.size());
    processorRef.loadFactoryPreset ((processorRef.currentPreset + n - 1) % n);
}

void VHEditor::onNextPreset()
{
    const int n = juce::jmax (1, (int) processorRef.factoryPresets.size());
    // Wraps from the last preset to the first: with 8 presets, (7 + 1) % 8 = 0.
    processorRef.loadFactoryPreset ((processorRef.currentPreset + 1) % n);
}

void VHEditor::onCompareA()
{
    processorRef.selectCompareSlot (0);
}

void VHEditor::onCompareB()
{
    processorRef.selectCompareSlot (1);
}

void VHEditor::onSettingsClicked()
{
    showSettingsMenu();
}

void VHEditor::onUndoScan()
{
    processorRef.undoScan();
}

//==============================================================================
// Preset menu

juce::PopupMenu VHEditor::buildPresetMenu (const juce::Array<juce::File>& userFiles) const
{
    juce::PopupMenu factory;
    // An id is the list position plus firstFactory, the offset onPresetMenuResult takes off again.
    // It starts at 1 because a dismissed popup menu reports 0.
    const int numFactory = juce::jmin ((int) processorRef.factoryPresets.size(), menuids::maxFactoryItems);
    for (int i = 0; i < numFactory; ++i)
        factory.addItem (menuids::firstFactory + i, processorRef.factoryPresets[(size_t) i].name, true,
                         i == processorRef.currentPreset);

    juce::PopupMenu user;
    const int numUser = juce::jmin (userFiles.size(), menuids::maxUserItems);
    for (int i = 0; i < numUser; ++i)
        user.addItem (menuids::firstUser + i, userFiles.getReference (i).getFileNameWithoutExtension(), true, false);

    juce::PopupMenu menu;
    menu.addSubMenu ("Factory", factory);
    // Without user files the sub-menu is greyed out but keeps its place.
    menu.addSubMenu ("User", user, numUser > 0);
    menu.addSeparator();
    menu.addItem (menuids::savePreset, "Save preset...");
    // The text names the slot that is not in use: slot 0 is A, as in onCompareA, so it offers B.
    menu.addItem (menuids::copyToOtherSlot, processorRef.compareSlot == 0 ? "Copy current to B" : "Copy current to A");
    menu.addItem (menuids::resetToDefault, "Reset to default");
    menu.addItem (menuids::openPresetFolder, "Open presets folder");
    return menu;
}

void VHEditor::showPresetMenu()
{
    // The callback keeps its own copy of this list, so the chosen index still means the file the
    // user saw, even if the folder changes while the menu is open.
    const auto files = listUserPresetFiles (userPresetFolder (processorRef), menuids::maxUserItems);
    juce::Component::SafePointer<VHEditor> safeThis (this);

    buildPresetMenu (files).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                           [safeThis, files] (int result)
                                           {
                                               if (safeThis != nullptr)
                                                   safeThis->onPresetMenuResult (result, files);
                                           });
}

// Decodes the id by range in rising order, so each test needs only an upper bound and the order of
// the tests matters. For example, 1 loads factory preset 0, 1002 loads user file 2, and 5001 falls
// through to the switch.
void VHEditor::onPresetMenuResult (int result, const juce::Array<juce::File>& userFiles)
{
    if (result <= 0)
        return;

    if (result < menuids::firstUser)
    {
        processorRef.loadFactoryPreset (result - menuids::firstFactory);
        return;
    }

    if (result < menuids::firstUser + menuids::maxUserItems)
    {
        const int index = result - menuids::firstUser;
        if (! juce::isPositiveAndBelow (index, userFiles.size()))
            return;

        const auto outcome = loadUserPreset (processorRef, userFiles.getReference (index));
        // A failure without a message stays silent, and reportProblem is tested because it may be
        // unset.
        if (! outcome.ok && outcome.message.isNotEmpty() && reportProblem)
            reportProblem ("Preset not loaded", outcome.message);
        return;
    }

    switch (result)
    {
        case menuids::savePreset:
            showSaveDialog();
            break;

        case menuids::copyToOtherSlot:
            processorRef.copyCompareSlot();
            break;

        case menuids::resetToDefault:
            processorRef.resetParametersToDefaults();
            processorRef.setCurrentPresetName ("Default");
            processorRef.requestUiRefresh();
            break;

        case menuids::openPresetFolder:
        {
            const auto folder = userPresetFolder (processorRef);
            // The folder is made on demand, so that there is something to reveal before a first
            // preset has been saved.
            if (! folder.isDirectory())
                folder.createDirectory();
            folder.revealToUser();
            break;
        }

        default:
            break;
    }
}

//==============================================================================
// Save dialog

void VHEditor::showSaveDialog()
{
    auto* w = openDialog ("Save preset", "Name", juce::MessageBoxIconType::NoIcon);
    w->addTextEditor ("name", processorRef.getCurrentPresetName());
    // The button values come back as the dialog's result: onSavePresetDialogResult saves on 1 and
    // ignores anything else.
    w->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<VHEditor> safeThis (this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (w);
    // The last argument makes JUCE delete the window once it is dismissed, so nothing here frees
    // w.
    w->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, safeWindow] (int result)
    {
        // The window is deleted after this callback, so its text is still there to read.
        if (safeThis != nullptr && safeWindow != nullptr)
            safeThis->onSavePresetDialogResult (result, safeWindow->getTextEditorContents ("name"));
    }), true);
}

void VHEditor::onSavePresetDialogResult (int result, const juce::String& enteredName)
{
    if (result != 1)
        return;

    const auto outcome = saveUserPreset (processorRef, userPresetFolder (processorRef), enteredName);
    if (! outcome.ok && outcome.message.isNotEmpty() && reportProblem)
        reportProblem ("Preset not saved", outcome.message);
}

//==============================================================================
// Settings menu

juce::PopupMenu VHEditor::buildSettingsMenu() const
{
    juce::PopupMenu sizes;
    // The percentage doubles as the item id. The tick allows a difference below 0.01 because a
    // stored float need not equal percent / 100 exactly; a scale of 1.1 ticks no item.
    for (int percent : menuids::interfaceSizes)
        sizes.addItem (percent, juce::String (percent) + " %", true,
                       std::abs (processorRef.uiScale - (float) percent / 100.0f) < 0.01f);

    juce::PopupMenu menu;
    menu.addSubMenu ("Interface size", sizes);
    menu.addSeparator();
    menu.addItem (menuids::website, "Varnhold website");
    menu.addItem (menuids::about, "About " + processorRef.product.name);
    return menu;
}

void VHEditor::showSettingsMenu()
{
    juce::Component::SafePointer<VHEditor> safeThis (this);
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                                       [safeThis] (int result)
                                       {
                                           if (safeThis != nullptr)
                                               safeThis->onSettingsMenuResult (result);
                                       });
}

void VHEditor::onSettingsMenuResult (int result)
{
    // This range covers the interface sizes and stays below the website and about ids. An id of
    // 125 gives a scale of 1.25, and the resulting width and height are cut to whole pixels.
    if (result >= 50 && result <= 200)
    {
        const float scale = (float) result / 100.0f;
        // Stored before setSize, which calls resized() at once when the size changes, so code run
        // from there already finds the new scale.
        processorRef.uiScale = scale;
        setSize ((int) ((float) baseWidth * scale), (int) ((float) baseHeight * scale));
        return;
    }

    if (result == menuids::website)
        juce::URL (makerWebsite).launchInDefaultBrowser();
    else if (result == menuids::about)
        showAboutBox();
}

void VHEditor::showAboutBox()
{
    const auto& product = processorRef.product;
    // The credit shows the address without its scheme, while the menu item opens the full one.
    const auto message = product.category + " (" + product.modelCode + ")\n" + product.tagline + "\n\n"
                       + makerCredit + "\n" + juce::String (makerWebsite).fromFirstOccurrenceOf ("://", false, false);
    showMessage (product.name + " 1.1.0", message, juce::MessageBoxIconType::InfoIcon);
}

//==============================================================================
// Dialog windows

juce::AlertWindow* VHEditor::openDialog (const juce::String& title, const juce::String& message,
                                         juce::MessageBoxIconType icon)
{
    // The caller must pass the window to enterModalState with deletion on dismissal, as
    // showSaveDialog and showMessage do, or it would leak.
    auto* w = new juce::AlertWindow (title, message, icon, this);
    w->setLookAndFeel (&lookAndFeel);

    // Entries whose window has been deleted compare equal to nullptr; dropping them here keeps the
    // list from growing with every dialog.
    openDialogs.removeIf ([] (const auto& d) { return d == nullptr; });
    openDialogs.add (w);
    return w;
}

void VHEditor::showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon)
{
    auto* w = openDialog (title, message, icon);
    // Return and Escape both close the box, and since there is no choice to act on, no callback is
    // given.
    w->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    w->enterModalState (true, nullptr, true);
}

} // namespace vh::ui
