#include "ui/UserPresetFiles.h"

#include "core/StateBlob.h"
#include "core/VHProcessor.h"

namespace vh::ui
{

namespace
{
// The product a file was saved by, written on the root of every preset file. Files without it
// (made elsewhere) are judged by the parameters they hold.
const juce::Identifier productMarker ("vh_product");

// The five parameters every product has; a file that shares only these is another product's.
bool isGlobalParameter (const juce::String& id)
{
    return id == "in_gain" || id == "out_gain" || id == "mix" || id == "bypass" || id == "scan_cmd";
}

juce::File& folderOverride()
{
    static juce::File folder;
    return folder;
}

// Characters that would hide or disguise a name: controls, line and paragraph separators,
// direction overrides and the byte-order mark.
bool isInvisibleControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

bool isReservedDeviceName (const juce::String& name)
{
    // Windows refuses these as file names even with an extension ("con.vhpreset").
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "CLOCK$" };
    if (reserved.contains (stem))
        return true;
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
        && stem.getLastCharacter() >= '0' && stem.getLastCharacter() <= '9';
}

juce::String stripDotsAndBlanks (juce::String s)
{
    s = s.trim();
    while (s.startsWithChar ('.') || s.startsWithChar (' '))
        s = s.substring (1);
    while (s.endsWithChar ('.') || s.endsWithChar (' '))
        s = s.dropLastCharacters (1);
    return s;
}

// The tag of the first element of an XML text, or empty when there is none to be found.
juce::String firstElementName (const juce::String& text)
{
    auto p = text.getCharPointer();
    for (;;)
    {
        while (! p.isEmpty() && (p.isWhitespace() || *p == 0xfeff))
            ++p;
        if (*p != '<')
            return {};

        const juce::String rest (p);
        if (rest.startsWith ("<?") || rest.startsWith ("<!"))
        {
            const auto end = rest.startsWith ("<!--") ? rest.indexOf ("-->") : rest.indexOfChar ('>');
            if (end < 0)
                return {};
            p += end + 1;
            continue;
        }

        ++p;
        juce::String name;
        while (! p.isEmpty() && ! p.isWhitespace() && *p != '>' && *p != '/' && name.length() < 64)
            name << juce::String::charToString (p.getAndAdvance());
        return name;
    }
}

juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }
} // namespace

juce::File userPresetFolder (const VHProcessor& processor)
{
    const auto& o = folderOverride();
    return o != juce::File() ? o : processor.getPresetFolder();
}

void setUserPresetFolderOverride (const juce::File& folder)
{
    folderOverride() = folder;
}

juce::Array<juce::File> listUserPresetFiles (const juce::File& folder, int maxCount)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // Hidden files are left out: a saved name never starts with a dot, and the "._" companions
    // some file systems add beside every file are not presets.
    files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.vhpreset");

    // One order on every platform: by path ignoring letter case, as the presets' own system shows
    // them; the exact spelling only breaks ties.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return c != 0 ? c < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    if (files.size() > maxCount)
        files.removeRange (juce::jmax (0, maxCount), files.size());
    return files;
}

juce::String safePresetFileName (const juce::String& presetName)
{
    juce::String visible;
    for (auto p = presetName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        visible << (isInvisibleControl (c) ? juce::String (" ") : juce::String::charToString (c));
    }

    // Separators and the other characters file systems refuse go; dots stay inside the name but
    // not at its ends, where "." and ".." would name folders and a leading dot would hide the file.
    auto name = stripDotsAndBlanks (juce::File::createLegalFileName (visible.substring (0, 128)));

    // File systems count bytes: 200 leave room for the extension under the usual 255.
    while (name.getNumBytesAsUTF8() > 200)
        name = stripDotsAndBlanks (name.dropLastCharacters (1));

    if (name.isNotEmpty() && isReservedDeviceName (name))
        name << "_";
    return name;
}

PresetFileResult saveUserPreset (VHProcessor& processor, const juce::File& folder, const juce::String& enteredName)
{
    PresetFileResult result;
    const auto name = enteredName.trim();
    if (name.isEmpty())
        return result;

    const auto fileName = safePresetFileName (name);
    if (fileName.isEmpty())
    {
        result.message = "The name " + quoted (name) + " has no characters a file name can use. "
                         "Please choose another name.";
        return result;
    }

    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed() || ! folder.isDirectory())
        {
            result.message = "The preset " + quoted (name) + " could not be saved: the preset folder "
                             + quoted (folder.getFullPathName()) + " could not be created.";
            return result;
        }
    }

    auto state = processor.parameters.copyState();
    std::unique_ptr<juce::XmlElement> xml;
    if (state.isValid())
        xml = state.createXml();
    if (xml == nullptr)
    {
        result.message = "The preset " + quoted (name) + " could not be saved: the plug-in has no state to write.";
        return result;
    }
    xml->setAttribute (productMarker, processor.product.name);

    const auto file = folder.getChildFile (fileName + ".vhpreset");
    result.file = file;

    // The name was cleaned so that it cannot leave the folder; check anyway before writing.
    if (file.getParentDirectory() != folder || file.isDirectory())
    {
        result.message = "The preset " + quoted (name) + " could not be saved under that name. "
                         "Please choose another name.";
        return result;
    }

    // writeTo goes through a temporary file that then replaces the target, so a failed write
    // leaves an existing preset of that name intact.
    if (! xml->writeTo (file))
    {
        result.message = "The preset " + quoted (name) + " could not be written to "
                         + quoted (folder.getFullPathName())
                         + ". Check that the disk has room and that you may write to that folder.";
        return result;
    }

    processor.setCurrentPresetName (name);
    processor.requestUiRefresh();
    result.ok = true;
    return result;
}

PresetFileResult readUserPresetFile (VHProcessor& processor, const juce::File& file, juce::ValueTree& state)
{
    PresetFileResult result;
    result.file = file;
    const auto shown = quoted (file.getFileNameWithoutExtension());

    if (! file.existsAsFile())
    {
        result.message = "The preset " + shown + " could not be found. It may have been moved or deleted.";
        return result;
    }

    const auto size = file.getSize();
    if (size <= 0)
    {
        result.message = "The preset file " + shown + " is empty.";
        return result;
    }
    if (size > maxUserPresetFileBytes)
    {
        result.message = "The file " + shown + " is too large to be a preset.";
        return result;
    }

    // Read at most the cap, even if the file grows meanwhile.
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            result.message = "The preset file " + shown + " could not be read.";
            return result;
        }
        in.readIntoMemoryBlock (bytes, maxUserPresetFileBytes + 1);
    }
    if ((juce::int64) bytes.getSize() > maxUserPresetFileBytes)
    {
        result.message = "The file " + shown + " is too large to be a preset.";
        return result;
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    if (text.trim().isEmpty())
    {
        result.message = "The preset file " + shown + " is empty.";
        return result;
    }

    const auto stateType = processor.parameters.state.getType().toString();
    const auto xml = parseStateXml (text, stateType);
    if (xml == nullptr)
    {
        result.message = firstElementName (text).equalsIgnoreCase (stateType)
                           ? "The preset file " + shown + " is damaged and could not be loaded."
                           : "The file " + shown + " is not a Varnhold preset.";
        return result;
    }

    const auto savedBy = xml->getStringAttribute (productMarker);
    const bool sameProduct = savedBy == processor.product.name;

    int known = 0, unknown = 0, knownModuleParams = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        if (processor.parameters.getParameter (id) != nullptr)
        {
            ++known;
            if (! isGlobalParameter (id))
                ++knownModuleParams;
        }
        else
        {
            ++unknown;
        }
    }

    // A file of this product carries its mark; one without a mark must hold only settings this
    // product has. Either way it must hold at least one of them.
    const bool foreign = (savedBy.isNotEmpty() && ! sameProduct)
                      || (savedBy.isEmpty() && (unknown > 0 || knownModuleParams == 0))
                      || known == 0;
    if (foreign)
    {
        result.message = "The preset " + shown
                         + (savedBy.isNotEmpty() && ! sameProduct ? " was saved by " + savedBy + " and" : juce::String())
                         + " does not belong to " + processor.product.name + ". Nothing was changed.";
        return result;
    }

    state = makeLoadableState (*xml, processor.parameters);
    state.removeProperty (productMarker, nullptr);
    result.ok = true;
    return result;
}

PresetFileResult loadUserPreset (VHProcessor& processor, const juce::File& file)
{
    juce::ValueTree state;
    auto result = readUserPresetFile (processor, file, state);
    if (! result.ok)
        return result;

    processor.takeLoadedState (state);
    processor.setCurrentPresetName (file.getFileNameWithoutExtension());
    processor.requestUiRefresh();
    return result;
}

} // namespace vh::ui
