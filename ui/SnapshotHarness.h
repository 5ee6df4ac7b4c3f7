#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// The snapshot harness: with VH_SNAPSHOT set, a processor holds one from its construction, which
// draws the processor's editor to a PNG once it has settled, or films it frame by frame, without
// user interaction (message thread; the environment is read on every tick).
class SnapshotHarness : public juce::Timer
{
public:
    explicit SnapshotHarness (VHProcessor& owner);
    ~SnapshotHarness() override;   // drops an editor still being captured and frees the film clock

    void timerCallback() override;

    std::unique_ptr<juce::AudioProcessorEditor> editor;   // the editor being drawn, while it is
    bool started = false;
    double startMs = 0.0;
    int filmFrame = 0;
    int filmScanStage = 0;
    double filmStartMs = 0.0;
    juce::String filmLog;

private:
    VHProcessor& processor;
};

} // namespace vh::ui

// Helpers of the snapshot harness. Everything the
// harness takes from the environment is outside input: numbers are parsed strictly and fall back
// to their defaults, and paths are only ever used as places to write files to.
namespace vh::snapshot
{

// The environment variable read as a number: the fallback when it is unset, not a number, or
// outside [lowest, highest].
double readNumber (const char* name, double fallback, double lowest, double highest);

// The environment variable's text, empty when unset.
juce::String readText (const char* name);

// The file a path from the environment names; a relative path is taken from the working folder.
juce::File outputFile (const juce::String& path);

// The frame's file: every "%04d" in the pattern replaced by the frame number with at least four
// digits (0000, 0012, 12345). The pattern is never used as a format string.
juce::File frameFile (const juce::String& pattern, int frame);

// Writes a file through a temporary file in the same folder that is renamed over the target once
// the writer succeeded, so a failed write leaves an existing file as it was. Nothing is written
// when the temporary file cannot be opened; the temporary file never stays behind.
bool writeAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer);

// A text file, written as above.
bool writeText (const juce::File& target, const juce::String& text);

// An image as PNG, or as raw pixels when `raw` is set: rows from top to bottom, width × 4 bytes
// each, every pixel a premultiplied ARGB value as stored in memory (blue, green, red, alpha).
// An empty image writes nothing.
bool writeImage (const juce::File& target, const juce::Image& image, bool raw);

// The three film times of VH_FILM_SCAN ("a:b:c", seconds): start SCAN, stop listening, apply.
struct FilmScanTimes
{
    bool enabled = false;
    double start = 0.0, stop = 0.0, apply = 0.0;
};

// Enabled only when the text splits at ":" into exactly three numbers.
FilmScanTimes parseFilmScan (const juce::String& text);

// The film time as written to "frames.txt": four decimals.
juce::String filmTimeText (double seconds);

} // namespace vh::snapshot
