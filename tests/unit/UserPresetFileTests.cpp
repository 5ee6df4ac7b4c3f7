/*
 * Saves, loads and lists user presets with a real VHProcessor and real files in a throwaway
 * folder. The usual path is to set parameters, write them with saveUserPreset, change the live
 * state and read the file back with loadUserPreset. Both calls return a result with an ok flag and
 * a message, and the tests check it together with the processor's parameters, preset name, compare
 * slots and undo point. Failing calls must leave the checked state as it was. PresetSandbox
 * redirects a global preset folder setting, so it has to live as long as the test that uses it.
 */
#include "ProcessorTestUtil.h"

#include "core/VHProcessor.h"
#include "ui/UserPresetFiles.h"

#include <filesystem>
#include <unistd.h>

using namespace vh;
using namespace vh::ui;
using vh::test::getParam;
using vh::test::setParam;

namespace
{
// A sandbox under the temporary folder; every preset folder of these tests lives inside it, and
// the editor code is pointed at it, so nothing reaches the user's music folder.
struct PresetSandbox
{
    // The random part of the name keeps separate runs apart. The root is created but "Presets" is
    // just named: the listing test needs a missing folder, and the first save has to create it.
    PresetSandbox()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vh-preset-tests-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        root.createDirectory();
        folder = root.getChildFile ("Presets");
        setUserPresetFolderOverride (folder);
    }

    // The read-only case can leave the folder unwritable, which would stop its contents from being
    // deleted, so write access is restored first. The folder may also be missing or be a plain
    // file, hence the check.
    ~PresetSandbox()
    {
        setUserPresetFolderOverride ({});
        if (folder.isDirectory())
            folder.setReadOnly (false, true);
        root.deleteRecursively();
    }

    // Every file anywhere in the sandbox.
    juce::Array<juce::File> allFiles() const { return root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no); }

    // The preset folder sits one level below the root, so a file that lands one level too high is
    // still found by allFiles and removed at the end.
    juce::File root, folder;
};

// Everything a failed load must leave alone.
struct Snapshot
{
    // Slot A and the undo point are recorded as present or absent, not by content, so a test must
    // fill both before taking the snapshot if it wants to notice that they were cleared.
    explicit Snapshot (VHProcessor& p)
        : gain (getParam (p, "gain_gain")), mix (getParam (p, "mix")), name (p.getCurrentPresetName()),
          slotA (p.compareStates[0].isValid()), undo (p.preScanState.isValid()) {}

    bool operator== (const Snapshot& o) const
    {
        return gain == o.gain && mix == o.mix && name == o.name && slotA == o.slotA && undo == o.undo;
    }

    float gain, mix;
    juce::String name;
    bool slotA, undo;
};

juce::String readText (const juce::File& f) { return f.loadFileAsString(); }
} // namespace

TEST (UserPresetFiles, SaveThenLoadRestoresTheSoundAndNamesThePreset)
{
    PresetSandbox box;
    VHProcessor p;
    setParam (p, "gain_gain", 6.0f);
    setParam (p, "mix", 40.0f);

    const auto saved = saveUserPreset (p, box.folder, "  My Vox  ");
    ASSERT_TRUE (saved.ok) << saved.message;
    EXPECT_EQ (saved.file, box.folder.getChildFile ("My Vox.vhpreset"));
    EXPECT_EQ (p.getCurrentPresetName(), "My Vox");

    const auto text = readText (saved.file);
    EXPECT_TRUE (text.startsWith ("<?xml")) << "a standard XML declaration first";
    EXPECT_TRUE (text.contains ("\r\n")) << "CR LF line ends";
    EXPECT_TRUE (text.contains ("<VARNHOLD"));

    // Change the sound, and leave A/B slots and an undo point that hold the old one.
    setParam (p, "gain_gain", -3.0f);
    setParam (p, "mix", 100.0f);
    // Raised after the save, so the 0 expected below shows that a load also resets the command in
    // the live state.
    setParam (p, "scan_cmd", 2.0f);
    p.setCurrentPresetName ("Something else");
    // These copies hold a gain of -3. Filling both slots and the undo point makes them valid, so
    // the checks after the load prove that it cleared them.
    p.compareStates[0] = p.parameters.copyState();
    p.compareStates[1] = p.parameters.copyState();
    p.preScanState = p.parameters.copyState();

    const auto loaded = loadUserPreset (p, saved.file);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 6.0f);
    EXPECT_FLOAT_EQ (getParam (p, "mix"), 40.0f);
    EXPECT_FLOAT_EQ (getParam (p, "scan_cmd"), 0.0f) << "a stored command never starts SCAN";
    EXPECT_EQ (p.getCurrentPresetName(), "My Vox");
    EXPECT_FALSE (p.compareStates[0].isValid());
    EXPECT_FALSE (p.compareStates[1].isValid());
    EXPECT_FALSE (p.preScanState.isValid()) << "Undo SCAN must not bring back the sound from before the load";
    EXPECT_FALSE (p.parameters.state.hasProperty ("vh_product")) << "the file's product mark stays out of the live state";

    // Switching to B afterwards keeps the loaded sound rather than reviving an old one.
    p.selectCompareSlot (1);
    // Slot B was cleared by the load, so there is nothing to bring back. Had the old copy
    // survived, the gain would now be -3 and not 6.
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 6.0f);

    // Saving again under the same name replaces the file without a question.
    setParam (p, "gain_gain", 2.0f);
    ASSERT_TRUE (saveUserPreset (p, box.folder, "My Vox").ok);
    EXPECT_EQ (listUserPresetFiles (box.folder, 100).size(), 1);
    // Moves the live gain away from the saved value, so the 2 expected below can come from the
    // replaced file alone.
    setParam (p, "gain_gain", 0.0f);
    ASSERT_TRUE (loadUserPreset (p, saved.file).ok);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 2.0f);
}

TEST (UserPresetFiles, ListsOnlyPresetFilesInCaseInsensitiveOrder)
{
    PresetSandbox box;
    EXPECT_TRUE (listUserPresetFiles (box.folder, 100).isEmpty()) << "a missing folder lists nothing";

    box.folder.createDirectory();
    // The contents are not presets at all: listing goes by name and kind. The extra entries must
    // be left out for a wrong extension, a leading dot, lying in a subfolder, or being a folder
    // with the right extension.
    for (auto name : { "b.vhpreset", "A.vhpreset", "c.vhpreset", "notes.txt", ".hidden.vhpreset" })
        box.folder.getChildFile (name).replaceWithText ("x");
    box.folder.getChildFile ("sub").createDirectory();
    box.folder.getChildFile ("sub").getChildFile ("d.vhpreset").replaceWithText ("x");
    box.folder.getChildFile ("folder.vhpreset").createDirectory();

    const auto files = listUserPresetFiles (box.folder, 100);
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names.joinIntoString (","), "A,b,c");

    EXPECT_EQ (listUserPresetFiles (box.folder, 2).size(), 2) << "the list is cut at the limit";
}

TEST (UserPresetFiles, HostileNamesStayInsideThePresetFolder)
{
    PresetSandbox box;
    VHProcessor p;

    // Separators and other reserved characters are dropped, tabs and line breaks become spaces,
    // and dots go from both ends but stay inside. Reserved device names get an underscore even
    // with an extension, as in "nul.txt_". A name with nothing left is refused.
    struct Case { juce::String typed; juce::String expectedFile; };   // expectedFile empty: refused
    // A plain char pointer is taken as ASCII by juce::String, so names with other characters must
    // be marked as UTF-8.
    const auto utf8 = [] (const char* t) { return juce::String (juce::CharPointer_UTF8 (t)); };
    const Case cases[] {
        { "  Lead: Vox?  ", "Lead Vox" },
        { "../../escape", "escape" },
        { "..", {} },
        { ".", {} },
        { "///", {} },
        { ".hidden", "hidden" },
        { "a/b\\c", "abc" },
        { "C:\\Windows\\evil", "CWindowsevil" },
        { "\"quoted\" <name>", "quoted name" },
        { "my.preset.", "my.preset" },
        { "tab\there\nnewline", "tab here newline" },
        { "CON", "CON_" },
        { "nul.txt", "nul.txt_" },
        { utf8 ("na\xc3\xafve \xe2\x98\x83 \xe5\x90\x8d"), utf8 ("na\xc3\xafve \xe2\x98\x83 \xe5\x90\x8d") },
        { utf8 ("evil\xe2\x80\xaegpj.exe"), "evil gpj.exe" },   // a direction override would disguise it
        { juce::String::repeatedString (utf8 ("\xc3\xa9"), 300), juce::String::repeatedString (utf8 ("\xc3\xa9"), 100) },
    };

    for (const auto& c : cases)
    {
        // Set again for each row, so a refused save can be seen to leave the name alone.
        p.setCurrentPresetName ("Before");
        const auto r = saveUserPreset (p, box.folder, c.typed);

        if (c.expectedFile.isEmpty())
        {
            EXPECT_FALSE (r.ok) << c.typed;
            EXPECT_TRUE (r.message.isNotEmpty()) << c.typed;
            EXPECT_EQ (p.getCurrentPresetName(), "Before") << c.typed;
            continue;
        }

        ASSERT_TRUE (r.ok) << c.typed << ": " << r.message;
        EXPECT_EQ (r.file.getFileNameWithoutExtension(), c.expectedFile) << c.typed;
        // The name is limited to 200 bytes, and ".vhpreset" adds 9. The last row reaches the limit
        // exactly: each letter takes two bytes, so 300 of them are cut to 100.
        EXPECT_LE (r.file.getFileName().getNumBytesAsUTF8(), 209u) << c.typed;
        EXPECT_EQ (r.file.getParentDirectory(), box.folder) << c.typed;
        EXPECT_TRUE (r.file.existsAsFile()) << c.typed;
        // Listing skips names with a leading dot, so a file saved as ".hidden" would vanish from
        // the list.
        EXPECT_TRUE (listUserPresetFiles (box.folder, 100).contains (r.file)) << c.typed << ": saved but not listed";
        EXPECT_EQ (p.getCurrentPresetName(), c.typed.trim()) << "the preset keeps the name as typed";
    }

    // Searches from the sandbox root, so it also catches a stray file that no result mentioned.
    for (const auto& f : box.allFiles())
        EXPECT_EQ (f.getParentDirectory(), box.folder) << f.getFullPathName() << " was written outside the preset folder";
}

TEST (UserPresetFiles, BadFilesGiveAMessageAndChangeNothing)
{
    PresetSandbox box;
    box.folder.createDirectory();
    VHProcessor p;

    // A valid preset of this product, to cut and twist.
    setParam (p, "gain_gain", 5.0f);
    const auto good = saveUserPreset (p, box.folder, "Good");
    ASSERT_TRUE (good.ok);
    const auto goodText = readText (good.file);

    struct Case { const char* name; juce::String content; };
    // The rows run from text that does not parse, through a wrong root element, to well-formed
    // files whose settings or product mark do not belong here. Global settings such as "in_gain"
    // are not enough to make a preset.
    const Case cases[] {
        { "empty", {} },
        { "blank", "  \r\n\t " },
        { "not xml", "just some text" },
        { "binary", juce::String ("\x01\x02\x03\x04") },
        { "other root", "<OTHER><PARAM id=\"gain_gain\" value=\"3\"/></OTHER>" },
        { "cut off", goodText.substring (0, goodText.length() / 2) },
        { "no settings", "<VARNHOLD/>" },
        { "only globals", "<VARNHOLD><PARAM id=\"in_gain\" value=\"3\"/></VARNHOLD>" },
        { "other product's parameters", "<VARNHOLD><PARAM id=\"in_gain\" value=\"3\"/><PARAM id=\"amp_drive\" value=\"7\"/></VARNHOLD>" },
        { "marked by another product", goodText.replace ("vh_product=\"VARNHOLD TEST\"", "vh_product=\"VELMARA\"") },
        { "entity declarations", "<?xml version=\"1.0\"?><!DOCTYPE VARNHOLD [<!ENTITY a \"aaaa\">]>"
                                 "<VARNHOLD><PARAM id=\"gain_gain\" value=\"&a;\"/></VARNHOLD>" },
    };
    // Without this mark the replace above would change nothing, and that row would hold a valid
    // preset.
    ASSERT_TRUE (goodText.contains ("vh_product=\"VARNHOLD TEST\""));

    // The live gain of -2 differs from the 5 in the good preset and the 3 in the handmade files,
    // so a partly applied load shows up in the snapshot.
    setParam (p, "gain_gain", -2.0f);
    p.setCurrentPresetName ("Current");
    p.compareStates[0] = p.parameters.copyState();
    p.preScanState = p.parameters.copyState();
    const Snapshot before (p);

    for (const auto& c : cases)
    {
        const auto file = box.folder.getChildFile (juce::String (c.name) + ".vhpreset");
        ASSERT_TRUE (file.replaceWithText (c.content, false, false, "\n")) << c.name;

        const auto r = loadUserPreset (p, file);
        EXPECT_FALSE (r.ok) << c.name;
        EXPECT_TRUE (r.message.isNotEmpty()) << c.name << ": the user is told";
        EXPECT_TRUE (Snapshot (p) == before) << c.name << ": something changed";
    }

    // Too large: a sparse file just over the cap is refused before anything is read.
    const auto huge = box.folder.getChildFile ("huge.vhpreset");
    huge.replaceWithText ("<VARNHOLD>");
    // The file must exist before it can be resized, so a short text is written first. One byte
    // over the cap is enough to be refused.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) maxUserPresetFileBytes + 1);
    auto r = loadUserPreset (p, huge);
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.message.contains ("too large")) << r.message;
    EXPECT_TRUE (Snapshot (p) == before);

    r = loadUserPreset (p, box.folder.getChildFile ("gone.vhpreset"));
    EXPECT_FALSE (r.ok);
    EXPECT_TRUE (r.message.isNotEmpty());
    EXPECT_TRUE (Snapshot (p) == before);

    // The tag comparison ignores case, and a file without the product mark that holds only this
    // product's settings loads.
    const auto lower = box.folder.getChildFile ("lower.vhpreset");
    lower.replaceWithText ("<varnhold><PARAM id=\"gain_gain\" value=\"4\"/></varnhold>");
    r = loadUserPreset (p, lower);
    EXPECT_TRUE (r.ok) << r.message;
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 4.0f);
    // The name appears nowhere in the file's contents, so it must come from the file name.
    EXPECT_EQ (p.getCurrentPresetName(), "lower");
}

TEST (UserPresetFiles, AFailedWriteSaysSoAndKeepsThePresetName)
{
    PresetSandbox box;
    VHProcessor p;

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& folder)> arrange;   // false: cannot be arranged here
    };
    const Case cases[] {
        { "folder path taken by a file", [] (const juce::File& folder) { return folder.replaceWithText ("x"); } },
        { "preset name taken by a folder", [] (const juce::File& folder)
          {
              // The inner folder keeps "Lead.vhpreset" from being empty, so a plain delete cannot
              // clear it out of the way of the save.
              return folder.getChildFile ("Lead.vhpreset").getChildFile ("inside").createDirectory().wasOk();
          } },
        { "read-only folder", [] (const juce::File& folder)
          {
              folder.createDirectory();
              folder.setReadOnly (true);
              // The super-user writes anyway; then this case cannot be arranged.
              return ::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0;
          } },
    };

    for (const auto& c : cases)
    {
        // Undoes the previous case so that the next one starts with nothing at this path. Write
        // access comes back before the delete, and the delete also removes the plain file left by
        // the first case.
        if (box.folder.isDirectory())
            box.folder.setReadOnly (false, true);
        box.folder.deleteRecursively();

        if (! c.arrange (box.folder))
        {
            std::cout << "[ note ] " << c.what << ": cannot be arranged as this user, skipped\n";
            continue;
        }

        // The old name is set again for each case, because a save that wrongly succeeded would
        // have changed it to "Lead".
        p.setCurrentPresetName ("Old Name");
        const auto r = saveUserPreset (p, box.folder, "Lead");
        EXPECT_FALSE (r.ok) << c.what;
        EXPECT_TRUE (r.message.isNotEmpty()) << c.what;
        EXPECT_EQ (p.getCurrentPresetName(), "Old Name") << c.what << ": renamed as if it had been saved";
    }
}

TEST (UserPresetFiles, SafeFileNamesAreStableAndBounded)
{
    EXPECT_EQ (safePresetFileName ("Lead: Vox?"), "Lead Vox");
    EXPECT_EQ (safePresetFileName ("lpt1"), "lpt1_");
    EXPECT_EQ (safePresetFileName ("COM10"), "COM10") << "only COM1..COM9 are reserved";
    // Nothing usable is left, so the result is empty; the save refuses such names, as it does ".."
    // above.
    EXPECT_EQ (safePresetFileName ("  ...  "), "");
    const auto longName = safePresetFileName (juce::String::repeatedString ("x", 1000));
    // One-byte letters stop at 128 characters, before the 200-byte limit that cuts the accented
    // name above to 100.
    EXPECT_EQ (longName.length(), 128);
}
