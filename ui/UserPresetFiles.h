#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// User preset files: the parameter tree's state as XML in a ".vhpreset" file of the product's
// preset folder. The name of a preset is its file name without the extension.

// The outcome of a save or load. `message` is empty when there is nothing to tell the user.
struct PresetFileResult
{
    bool ok = false;
    juce::String message;
    juce::File file;
};

// Files larger than this are not presets (a state with an impulse response inside stays far below).
constexpr juce::int64 maxUserPresetFileBytes = 16 * 1024 * 1024;

// The folder user presets live in: the processor's preset folder, or the one tests set.
juce::File userPresetFolder (const VHProcessor& processor);

// Points every editor at another preset folder; an empty File goes back to the processor's.
// Only tests use it, so that they never write into the user's music folder.
void setUserPresetFolderOverride (const juce::File& folder);

// The ".vhpreset" files directly inside the folder (no sub-folders, no hidden files), ordered by
// path ignoring letter case, at most maxCount of them.
juce::Array<juce::File> listUserPresetFiles (const juce::File& folder, int maxCount);

// A file name (without extension) for a preset name that stays inside the preset folder on every
// platform: no path separators or other characters file systems reject, no control characters, no
// leading or trailing dots or blanks, no reserved device names, at most 200 bytes of UTF-8. Empty
// when nothing usable is left.
juce::String safePresetFileName (const juce::String& presetName);

// Writes the processor's current state to "<safe name>.vhpreset" in the folder (created when
// missing) and, only when the write succeeded, makes the typed name the current preset name. A
// blank name does nothing and says nothing.
PresetFileResult saveUserPreset (VHProcessor& processor, const juce::File& folder, const juce::String& enteredName);

// Reads and checks a preset file without changing anything: it must exist, be no larger than
// maxUserPresetFileBytes, hold a complete state document of this product family and settings of
// this product. On success `state` is ready for replaceState.
PresetFileResult readUserPresetFile (VHProcessor& processor, const juce::File& file, juce::ValueTree& state);

// Loads a preset file into the processor: its state, its name as the preset name. The A/B slots
// and the pre-SCAN undo point are forgotten, as they would otherwise bring back the sound from
// before the load. A file that fails the checks changes nothing.
PresetFileResult loadUserPreset (VHProcessor& processor, const juce::File& file);

} // namespace vh::ui
