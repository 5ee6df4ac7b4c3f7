/*
 * Tests the snapshot harness, which renders the plug-in editor to a still or a film under the
 * control of environment variables. The first tests cover its helpers for numbers, file names and
 * writing; the rest build a processor, step the harness by calling its timer callback and look at
 * the files left in a temporary folder. The variables must be set before the processor is made,
 * because its construction decides whether a harness exists. After that the first tick opens the
 * editor, and the following ones capture once the delay has run. Films also move the global film
 * clock, which must be free again when a test ends.
 */
#include "core/NumberText.h"
#include "ui/SnapshotHarness.h"
#include "core/VHProcessor.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "ui/FilmClock.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

using namespace vh;

namespace
{
// Sets harness variables for one test and puts the environment back afterwards.
class EnvScope
{
public:
    // A null value unsets the variable, so a test can shield itself from what the caller's shell
    // has set. The strings need to live only until this returns, since setenv copies them; that is
    // why callers may pass pointers into temporaries.
    EnvScope (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values)
            set (name, value);
    }

    ~EnvScope()
    {
        for (const auto& [name, previous] : saved)
        {
            // A variable that was not set before is removed rather than set to an empty string,
            // since code can tell the two apart.
            if (previous.has_value())
                setenv (name.c_str(), previous->c_str(), 1);
            else
                unsetenv (name.c_str());
        }
    }

    void set (const char* name, const char* value)
    {
        // Only the first change of a name is recorded. Saving again on a second call would store
        // the test's own value and put that back at the end.
        if (saved.find (name) == saved.end())
        {
            const char* old = std::getenv (name);
            // Copied into a string at once, because the pointer from getenv may stop being valid
            // at the next setenv.
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

private:
    // An empty optional means that the variable was not set before the test.
    std::map<std::string, std::optional<std::string>> saved;
};

// A fresh folder for the files of one test.
struct TempFolder
{
    TempFolder()
    {
        // This only picks an unused name, so tests running side by side do not normally share a
        // folder; the next line creates it.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vh-snapshot-test", {}, false);
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }
    juce::StringArray names() const
    {
        juce::StringArray n;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            n.add (f.getFileName());
        // Directory listings come in no fixed order, so the names are sorted to be comparable with
        // a written-out list.
        n.sort (false);
        return n;
    }

    juce::File folder;
};

// The harness ticks by hand: no message loop runs in these tests, so the real timer never fires.
ui::SnapshotHarness* harness (VHProcessor& p)
{
    // Null when the processor has no harness, which the helpers below take as not running, no
    // editor and nothing to tick.
    return dynamic_cast<ui::SnapshotHarness*> (p.snapshotHarness.get());
}

bool running (VHProcessor& p)
{
    return harness (p) != nullptr && harness (p)->isTimerRunning();
}

juce::AudioProcessorEditor* editorOf (VHProcessor& p)
{
    return harness (p) != nullptr ? harness (p)->editor.get() : nullptr;
}

void tick (VHProcessor& p, int times = 1)
{
    // The harness is looked up again on each round, and its callback is called directly whether or
    // not its timer is still running.
    for (int i = 0; i < times; ++i)
        if (auto* h = harness (p))
            h->timerCallback();
}

juce::Image loadImage (const juce::File& f)
{
    return juce::ImageFileFormat::loadFrom (f);
}
} // namespace

TEST (SnapshotNumbers, OnlyWholeFiniteNumbersParse)
{
    struct Case { const char* text; bool ok; double value; };
    // Spaces around a number are accepted, but hexadecimal, "nan" and "inf" are refused although
    // strtod would read them. "1e999" has valid syntax and fails because it overflows to infinity.
    const Case cases[] {
        { "2", true, 2.0 }, { " 1.5 ", true, 1.5 }, { "-3", true, -3.0 }, { "+.25", true, 0.25 }, { "7.", true, 7.0 },
        { "1e3", true, 1000.0 }, { "2E-1", true, 0.2 },
        { "", false, 0 }, { "abc", false, 0 }, { "12abc", false, 0 }, { ".", false, 0 }, { "-", false, 0 },
        { "1e", false, 0 }, { "1..2", false, 0 }, { "0x10", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 },
        { "1e999", false, 0 }, { "3 frames", false, 0 }, { "1,5", false, 0 },
    };
    for (const auto& c : cases)
    {
        double v = -99.0;
        EXPECT_EQ (parseFiniteNumber (c.text, v), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ (v, c.value) << c.text;
        }
    }

    // 9 lies above the upper limit of 4, and the result is the default of 2, not the limit: values
    // out of range are discarded, not clamped.
    EnvScope env { { "VH_SNAPSHOT_SCALE", "9" } };
    EXPECT_EQ (snapshot::readNumber ("VH_SNAPSHOT_SCALE", 2.0, 0.1, 4.0), 2.0) << "out of range";
    env.set ("VH_SNAPSHOT_SCALE", "3");
    EXPECT_EQ (snapshot::readNumber ("VH_SNAPSHOT_SCALE", 2.0, 0.1, 4.0), 3.0);
    env.set ("VH_SNAPSHOT_SCALE", nullptr);
    EXPECT_EQ (snapshot::readNumber ("VH_SNAPSHOT_SCALE", 2.0, 0.1, 4.0), 2.0) << "unset";
}

TEST (SnapshotFiles, FrameNamesReplaceOnlyTheNumberField)
{
    const juce::String folder = "/tmp/films/";
    struct Case { const char* pattern; int frame; const char* name; };
    // Four digits are a minimum, so frame 12345 keeps all five. Each "%04d" in the name is
    // replaced, and any other percent sequence stays as it is.
    const Case cases[] {
        { "shot%04d.raw", 0, "shot0000.raw" }, { "shot%04d.raw", 12, "shot0012.raw" },
        { "shot%04d.raw", 12345, "shot12345.raw" }, { "same.png", 7, "same.png" },
        { "a%04d-%04d.png", 3, "a0003-0003.png" },
        { "%s%n%d.png", 5, "%s%n%d.png" },   // never read as a format
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapshot::frameFile (folder + c.pattern, c.frame).getFullPathName(), folder + c.name) << c.pattern;

    // A relative path lands in the working folder.
    EXPECT_EQ (snapshot::outputFile ("x.png"), juce::File::getCurrentWorkingDirectory().getChildFile ("x.png"));
    EXPECT_EQ (snapshot::filmTimeText (0.0), "0.0000");
    EXPECT_EQ (snapshot::filmTimeText (1.0 / 30.0), "0.0333");
    EXPECT_EQ (snapshot::filmTimeText (2.0 / 30.0), "0.0667");
}

TEST (SnapshotFiles, AFailedWriteLeavesTheOldFileIntact)
{
    TempFolder tmp;
    const auto target = tmp.folder.getChildFile ("still.png");
    ASSERT_TRUE (target.replaceWithText ("old picture"));

    // The writer puts out some bytes and then reports failure, like a disk that fills up halfway.
    // The target keeps its content because the bytes go to a temporary file that replaces it only
    // on success.
    EXPECT_FALSE (snapshot::writeAtomically (target, [] (juce::OutputStream& out)
    {
        out.writeText ("half a new pic", false, false, nullptr);
        return false;
    }));
    EXPECT_EQ (target.loadFileAsString(), "old picture");
    EXPECT_EQ (tmp.names(), juce::StringArray ("still.png")) << "no temporary file stays behind";

    EXPECT_FALSE (snapshot::writeImage (target, juce::Image(), false)) << "an empty capture writes nothing";
    EXPECT_EQ (target.loadFileAsString(), "old picture");

    EXPECT_TRUE (snapshot::writeText (target, "new picture"));
    EXPECT_EQ (target.loadFileAsString(), "new picture");
    EXPECT_EQ (tmp.names(), juce::StringArray ("still.png"));

    // A folder that does not exist is not created: nothing is written.
    EXPECT_FALSE (snapshot::writeText (tmp.folder.getChildFile ("missing/still.png"), "x"));
    EXPECT_FALSE (tmp.folder.getChildFile ("missing").exists());
}

TEST (SnapshotFiles, RawPixelsArePremultipliedBgraRowsWithoutHeader)
{
    TempFolder tmp;
    // A software image keeps its pixels in plain memory on every platform, and it starts out
    // cleared to transparent.
    juce::Image image (juce::Image::ARGB, 3, 2, true, juce::SoftwareImageType());
    image.setPixelAt (0, 0, juce::Colour (0xff102030u));
    image.setPixelAt (2, 1, juce::Colour (0x80ff0000u));   // half-transparent red

    const auto file = tmp.folder.getChildFile ("f.raw");
    ASSERT_TRUE (snapshot::writeImage (file, image, true));
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // Exactly 24 bytes: no header and no padding at the end of a row, so a reader needs the image
    // size from elsewhere.
    ASSERT_EQ (data.getSize(), 3u * 2u * 4u);
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    EXPECT_EQ (b[0], 0x30);   // blue
    EXPECT_EQ (b[1], 0x20);   // green
    EXPECT_EQ (b[2], 0x10);   // red
    EXPECT_EQ (b[3], 0xff);   // alpha
    // Row 1, column 2 is pixel 5, which starts at byte 20.
    const auto* last = b + (1 * 3 + 2) * 4;
    EXPECT_EQ (last[3], 0x80);
    // Full red at alpha 0x80 is stored as 255 * 128 / 255 = 128; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR (last[2], 0x80, 1) << "red premultiplied by alpha";
    EXPECT_EQ (last[0], 0);

    // An RGB image (an opaque editor's snapshot) is written as opaque ARGB all the same.
    const auto rgb = image.convertedToFormat (juce::Image::RGB);
    ASSERT_TRUE (snapshot::writeImage (file, rgb, true));
    data.reset();   // loading appends
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_EQ (data.getSize(), 3u * 2u * 4u);
    EXPECT_EQ (static_cast<const juce::uint8*> (data.getData())[3], 0xff);
}

TEST (SnapshotFilmScan, NeedsExactlyThreeNumbers)
{
    const auto t = snapshot::parseFilmScan ("1:9:10");
    EXPECT_TRUE (t.enabled);
    EXPECT_EQ (t.start, 1.0);
    EXPECT_EQ (t.stop, 9.0);
    EXPECT_EQ (t.apply, 10.0);
    // Too few fields, too many, a field that is no number and empty fields all turn the whole
    // setting off, so no partial plan is ever run.
    for (auto text : { "", "1:9", "1:9:10:11", "1:x:10", "1::10", ":::" })
        EXPECT_FALSE (snapshot::parseFilmScan (text).enabled) << text;
}

TEST (SnapshotHarness, EmptyPathStartsNothing)
{
    EnvScope env { { "VH_SNAPSHOT", "" } };
    VHProcessor p;
    EXPECT_FALSE ((p.snapshotHarness != nullptr));
    EXPECT_FALSE (running (p));

    // Cleared after start-up: the next tick stops the harness.
    TempFolder tmp;
    env.set ("VH_SNAPSHOT", tmp.path ("s.png").toRawUTF8());
    VHProcessor q;
    EXPECT_TRUE ((q.snapshotHarness != nullptr));
    EXPECT_TRUE (running (q));
    // The path is read again on each tick, so removing it stops the timer before an editor is
    // opened.
    env.set ("VH_SNAPSHOT", nullptr);
    tick (q);
    EXPECT_FALSE (running (q));
    EXPECT_TRUE (editorOf (q) == nullptr);
}

TEST (SnapshotHarness, StillIsWrittenAtTheAskedSizeOverAnOldOne)
{
    TempFolder tmp;
    const auto still = tmp.folder.getChildFile ("still.png");
    ASSERT_TRUE (still.replaceWithText ("old"));
    // UISCALE sizes the editor itself, 860 x 520 at 1 and 430 x 260 at 0.5, while SCALE sets the
    // image pixels per editor pixel.
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("still.png").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_UISCALE", "0.5" }, { "VH_SNAPSHOT_SCALE", "1" }, { "VH_FILM_FRAMES", nullptr },
                   { "VH_SNAPSHOT_WAITGO", nullptr } };
    VHProcessor p;

    tick (p);
    ASSERT_TRUE (editorOf (p) != nullptr);
    EXPECT_EQ (editorOf (p)->getWidth(), 430);
    EXPECT_EQ (editorOf (p)->getHeight(), 260);
    EXPECT_EQ (still.loadFileAsString(), "old") << "nothing is written before the delay has run";

    // The delay is 0, so this second tick captures, closes the editor and stops the timer.
    tick (p);
    const auto image = loadImage (still);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 430);
    EXPECT_EQ (image.getHeight(), 260);
    EXPECT_TRUE (editorOf (p) == nullptr);
    EXPECT_FALSE (running (p));
    EXPECT_EQ (tmp.names(), juce::StringArray ("still.png"));
}

// The picture shows what a host sees: the processor is prepared at 48 kHz with 512-sample blocks
// before the editor is made, and the editor reads the latency of a prepared processor.
TEST (SnapshotHarness, PreparesTheProcessorAt48kHzBeforeItDraws)
{
    TempFolder tmp;
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("still.png").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_UISCALE", "0.5" }, { "VH_SNAPSHOT_SCALE", "1" }, { "VH_FILM_FRAMES", nullptr },
                   { "VH_SNAPSHOT_WAITGO", nullptr } };
    // Serves as the reference: its latency is what a processor prepared at 48 kHz reports, so no
    // fixed number has to be kept up to date here.
    VHProcessor prepared;
    prepared.setRateAndBufferSizeDetails (48000.0, 512);
    prepared.prepareToPlay (48000.0, 512);

    VHProcessor p;
    p.setRateAndBufferSizeDetails (22050.0, 64);
    p.prepareToPlay (22050.0, 64);   // an audio device at another rate
    tick (p);
    ASSERT_TRUE (editorOf (p) != nullptr);
    EXPECT_EQ (p.getSampleRate(), 48000.0);
    EXPECT_EQ (p.getBlockSize(), 512);
    EXPECT_EQ (p.latencySamples.load(), prepared.latencySamples.load());
    EXPECT_EQ (p.sampleRate, 48000.0);
}

TEST (SnapshotHarness, ValuesThatAreNotNumbersFallBackToTheDefaults)
{
    TempFolder tmp;
    // None of the three values is usable, so the defaults apply: UI scale 1, image scale 2 and no
    // film. That gives a still of 1720 x 1040.
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("still.png").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_UISCALE", "abc" }, { "VH_SNAPSHOT_SCALE", "-2" }, { "VH_FILM_FRAMES", "3 frames" },
                   { "VH_SNAPSHOT_WAITGO", nullptr } };
    {
        VHProcessor p;
        tick (p, 2);
        const auto image = loadImage (tmp.folder.getChildFile ("still.png"));
        ASSERT_TRUE (image.isValid()) << "a still, as for no frame count";
        EXPECT_EQ (image.getWidth(), 860 * 2);
        EXPECT_EQ (image.getHeight(), 520 * 2);
    }

    // A delay that is no number waits the default 2.5 s instead of capturing at once.
    tmp.folder.getChildFile ("still.png").deleteFile();
    env.set ("VH_SNAPSHOT_DELAY", "soon");
    env.set ("VH_SNAPSHOT_SCALE", "0.25");
    VHProcessor p;
    // Two ticks take far less than 2.5 s, so the editor is open and waiting but no file is there
    // yet.
    tick (p, 2);
    EXPECT_FALSE (tmp.folder.getChildFile ("still.png").exists());
    EXPECT_TRUE (editorOf (p) != nullptr);
}

TEST (SnapshotHarness, WaitsForTheGoSignal)
{
    TempFolder tmp;
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("still.png").toRawUTF8() }, { "VH_SNAPSHOT_WAITGO", "1" },
                   { "VH_SNAPSHOT_GO", nullptr }, { "VH_SNAPSHOT_DELAY", "0" }, { "VH_SNAPSHOT_SCALE", "0.25" },
                   { "VH_FILM_FRAMES", nullptr } };
    VHProcessor p;
    // Without the signal a tick changes nothing, however often it comes; the editor is made only
    // on the first tick after it.
    tick (p, 3);
    EXPECT_FALSE (harness (p)->started);
    EXPECT_TRUE (editorOf (p) == nullptr);

    env.set ("VH_SNAPSHOT_GO", "1");
    tick (p);
    EXPECT_TRUE (harness (p)->started);
    tick (p);
    EXPECT_TRUE (tmp.folder.getChildFile ("still.png").existsAsFile());
}

TEST (SnapshotHarness, RawFilmWritesFramesSizeAndTimes)
{
    TempFolder tmp;
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("shot%04d.raw").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_SCALE", "1" }, { "VH_SNAPSHOT_UISCALE", nullptr }, { "VH_FILM_FRAMES", "3" },
                   { "VH_FILM_FPS", "30" }, { "VH_FILM_SCAN", nullptr }, { "VH_SNAPSHOT_WAITGO", nullptr } };
    VHProcessor p;
    // The first tick opens the editor and the second writes frame 0, so the counter already points
    // to frame 1.
    tick (p, 2);
    EXPECT_EQ (harness (p)->filmFrame, 1);
    EXPECT_EQ (vh::filmClockMs, harness (p)->filmStartMs) << "frame 0 stands at the film's start";
    EXPECT_TRUE (running (p));
    EXPECT_EQ (harness (p)->getTimerInterval(), 33);
    tick (p);
    // The film clock moves by the exact 33.33 ms and not by the 33 ms of the timer, so the time
    // shown in a frame follows from its number and does not drift.
    EXPECT_DOUBLE_EQ (vh::filmClockMs, harness (p)->filmStartMs + 1000.0 / 30.0);
    // The third and last frame also ends the film: it closes the editor, stops the timer and sets
    // the clock to -1, which means no film is running.
    tick (p);

    EXPECT_EQ (tmp.names(), juce::StringArray ({ "frames.txt", "shot0000.raw", "shot0001.raw", "shot0002.raw", "size.txt" }));
    EXPECT_EQ (tmp.folder.getChildFile ("size.txt").loadFileAsString(), "860x520");
    EXPECT_EQ (tmp.folder.getChildFile ("frames.txt").loadFileAsString(), "0.0000\r\n0.0333\r\n0.0667\r\n");
    EXPECT_EQ (vh::filmClockMs, -1.0);
    EXPECT_TRUE (editorOf (p) == nullptr);
    EXPECT_FALSE (running (p));

    juce::MemoryBlock frame;
    ASSERT_TRUE (tmp.folder.getChildFile ("shot0001.raw").loadFileAsData (frame));
    ASSERT_EQ (frame.getSize(), (size_t) 860 * 520 * 4);
    const auto* bytes = static_cast<const juce::uint8*> (frame.getData());
    int opaque = 0, differing = 0;
    for (size_t i = 0; i < frame.getSize(); i += 4)
    {
        opaque += bytes[i + 3] == 0xff ? 1 : 0;
        // Pixels are compared with the first one. An editor that failed to draw would give a
        // single flat colour; at least 22360 of the 447200 pixels have to differ.
        differing += std::memcmp (bytes + i, bytes, 4) != 0 ? 1 : 0;
    }
    EXPECT_GT (opaque, 860 * 520 * 9 / 10) << "the editor paints its whole area";
    EXPECT_GT (differing, 860 * 520 / 20) << "the frame is not one flat colour";
}

TEST (SnapshotHarness, PngFilmWithoutNumberFieldOverwritesOneFile)
{
    TempFolder tmp;
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("film.png").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_SCALE", "0.25" }, { "VH_FILM_FRAMES", "2" }, { "VH_FILM_FPS", "0" },
                   { "VH_FILM_SCAN", nullptr }, { "VH_SNAPSHOT_WAITGO", nullptr } };
    VHProcessor p;
    // A rate of 0 must not be divided by; it becomes 1 frame per second, which puts the second
    // frame at 1.0000.
    tick (p, 2);
    EXPECT_EQ (harness (p)->getTimerInterval(), 1000) << "a rate below 2 counts as 1 frame per second";
    tick (p);
    EXPECT_EQ (tmp.names(), juce::StringArray ({ "film.png", "frames.txt" })) << "no size.txt for PNG films";
    EXPECT_EQ (tmp.folder.getChildFile ("frames.txt").loadFileAsString(), "0.0000\r\n1.0000\r\n");
    EXPECT_EQ (loadImage (tmp.folder.getChildFile ("film.png")).getWidth(), 215);
}

TEST (SnapshotHarness, FilmScanStartsStopsAndAppliesAtItsFrames)
{
    TempFolder tmp;
    // The scan is to start at 1 s, stop at 1.05 s and apply at 1.1 s. With 100 frames the film is
    // still running when the test closes the processor.
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("f%04d.png").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_SCALE", "0.1" }, { "VH_FILM_FRAMES", "100" }, { "VH_FILM_FPS", "30" },
                   { "VH_FILM_SCAN", "1:1.05:1.1" }, { "VH_SNAPSHOT_WAITGO", nullptr }, { "VH_VERBOSE", nullptr } };
    auto p = test::makePrepared();

    tick (*p, 1 + 30);   // the editor, then frames 0..29 (t < 1 s)
    EXPECT_EQ (harness (*p)->filmScanStage, 0);
    EXPECT_EQ (scanSessionOf (*p).engine.state.load(), 0);
    tick (*p);           // frame 30: t = 1 s
    EXPECT_EQ (harness (*p)->filmScanStage, 1);
    EXPECT_EQ (scanSessionOf (*p).engine.state.load(), 1) << "SCAN listens";
    tick (*p);           // frame 31: t < 1.05
    EXPECT_EQ (harness (*p)->filmScanStage, 1);
    tick (*p);           // frame 32: t = 1.0667, listening ends
    EXPECT_EQ (harness (*p)->filmScanStage, 2);
    EXPECT_TRUE (scanSessionOf (*p).engine.finishRequested.load());

    tick (*p);           // frame 33: t = 1.1, but no result waits yet (nothing was delivered)
    EXPECT_EQ (harness (*p)->filmScanStage, 2);

    harness (*p)->stopTimer();   // only the engine's message may arrive while waiting
    // Waits about 4 s at most, running the message loop so that the result sent by the scan thread
    // can arrive.
    for (int i = 0; i < 400 && ! scanSessionOf (*p).resultShown; ++i)
        vh::test::runMessagesFor (10);
    ASSERT_TRUE (scanSessionOf (*p).resultShown);
    tick (*p);           // the first frame at which the result waits
    EXPECT_EQ (harness (*p)->filmScanStage, 3);
    // 36 ticks so far, less the one that opened the editor, make 35 frames: the film went on while
    // the apply step was waiting.
    EXPECT_EQ (harness (*p)->filmFrame, 35);

    // Closing the processor in the middle of the film frees the film clock.
    EXPECT_GE (vh::filmClockMs, 0.0);
    // The clock is global, so a film cut short that left it set would hold the time still for
    // whatever runs next in this process.
    p.reset();
    EXPECT_EQ (vh::filmClockMs, -1.0);
}

TEST (SnapshotHarness, FilmScanWithoutThreeTimesDoesNothing)
{
    TempFolder tmp;
    EnvScope env { { "VH_SNAPSHOT", tmp.path ("f%04d.png").toRawUTF8() }, { "VH_SNAPSHOT_DELAY", "0" },
                   { "VH_SNAPSHOT_SCALE", "0.1" }, { "VH_FILM_FRAMES", "4" }, { "VH_FILM_FPS", "30" },
                   { "VH_FILM_SCAN", "0:0" }, { "VH_SNAPSHOT_WAITGO", nullptr } };
    auto p = test::makePrepared();
    // One tick for the editor and four for the frames. Had the two zeros been accepted, the scan
    // would have started at frame 0.
    tick (*p, 5);
    EXPECT_EQ (harness (*p)->filmScanStage, 0);
    EXPECT_EQ (scanSessionOf (*p).engine.state.load(), 0);
    // Four pictures and frames.txt.
    EXPECT_EQ (tmp.names().size(), 5);
}
