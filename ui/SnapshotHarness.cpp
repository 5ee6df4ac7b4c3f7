/*
 * Renders a processor's editor to image files from a message-thread timer, steered by environment
 * variables. Early ticks wait for a go signal, prepare the processor and create the editor; later
 * ones let a settling delay pass, then write either one still or one film frame per tick. While
 * filming, the shared film clock is set from the frame number before each capture, so film time
 * does not depend on rendering speed. The editor is destroyed before that clock is released.
 */
#include "ui/SnapshotHarness.h"
#include "core/NumberText.h"
#include "core/VHProcessor.h"
#include "scan/ScanSession.h"
#include "ui/FilmClock.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace vh
{

namespace snapshot
{

juce::String readText (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}

double readNumber (const char* name, double fallback, double lowest, double highest)
{
    double v = 0.0;
    // A number outside the range is not clamped: a VH_SNAPSHOT_SCALE of 5 with limits 0.1 to 4
    // gives the default 2.0, not 4.0.
    if (! parseFiniteNumber (readText (name), v) || v < lowest || v > highest)
        return fallback;
    return v;
}

juce::File outputFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File frameFile (const juce::String& pattern, int frame)
{
    return outputFile (pattern.replace ("%04d", juce::String (frame).paddedLeft ('0', 4)));
}

bool writeAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writer)
{
    const auto folder = target.getParentDirectory();
    // The folder has to exist already; it is not created here.
    if (target.getFileName().isEmpty() || ! folder.isDirectory())
        return false;

    // A rename replaces the target in one step only within one file system, hence the same folder.
    // The name is one not yet in use, so no existing file is overwritten.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", {}, false);
    bool ok = false;
    {
        // This inner scope closes the stream before the file is renamed or deleted below.
        juce::FileOutputStream out (temporary, 32768);
        if (! out.openedOk())
            return false;
        ok = writer (out);
        // Small writes may sit in the 32768-byte buffer, so a full disk can show up only here; the
        // status is read after the flush for that reason.
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }

    // rename() replaces the target in one step; File::moveFileTo would delete it first.
    if (ok)
        ok = std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        temporary.deleteFile();
    return ok;
}

bool writeText (const juce::File& target, const juce::String& text)
{
    return writeAtomically (target, [&text] (juce::OutputStream& out)
    {
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}

bool writeImage (const juce::File& target, const juce::Image& image, bool raw)
{
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return false;

    if (! raw)
        return writeAtomically (target, [&image] (juce::OutputStream& out)
        {
            return juce::PNGImageFormat().writeImageToStream (image, out);
        });

    // The conversion gives every source the same pixel type, so an image without alpha also ends
    // up with four bytes per pixel.
    const auto argb = image.convertedToFormat (juce::Image::ARGB);
    return writeAtomically (target, [&argb] (juce::OutputStream& out)
    {
        const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);
        const int w = argb.getWidth();
        juce::HeapBlock<juce::PixelARGB> row ((size_t) w);
        for (int y = 0; y < argb.getHeight(); ++y)
        {
            // Rows are written one at a time because the bitmap's line stride can be larger than
            // width × 4, and that padding must stay out of the file.
            const void* line = data.getLinePointer (y);
            // With any other pixel stride the row is first packed into the buffer, pixel by pixel.
            if (data.pixelStride != 4)
            {
                for (int x = 0; x < w; ++x)
                    row[x] = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                line = row.get();
            }
            if (! out.write (line, (size_t) w * 4))
                return false;
        }
        return true;
    });
}

FilmScanTimes parseFilmScan (const juce::String& text)
{
    FilmScanTimes times;
    if (text.isEmpty())
        return times;
    juce::StringArray parts;
    parts.addTokens (text, ":", {});
    if (parts.size() != 3)
        return times;
    double v[3] {};
    for (int i = 0; i < 3; ++i)
        if (! parseFiniteNumber (parts[i], v[i]))
            return times;
    // Set only after all three parts parsed: "2:5.5:8" gives start 2, stop 5.5 and apply 8, while
    // "2:5.5" has two parts and stays disabled.
    times = { true, v[0], v[1], v[2] };
    return times;
}

juce::String filmTimeText (double seconds)
{
    return juce::String (seconds, 4);
}

} // namespace snapshot

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

juce::Image captureEditor (juce::Component& editor, double scale)
{
    if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
        return {};
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, (float) scale);
}
} // namespace

namespace ui
{

SnapshotHarness::SnapshotHarness (VHProcessor& owner) : processor (owner)
{
    // The editor is not created here but on a later tick, when the owner's constructor has
    // finished.
    startTimer (100);
}

SnapshotHarness::~SnapshotHarness()
{
    stopTimer();
    if (editor != nullptr)
    {
        // A processor closed in the middle of a film must not leave every other instance's
        // animations frozen at its last frame time.
        const bool filming = filmFrame > 0;
        editor.reset();
        if (filming)
            filmClockMs = -1.0;
    }
}

void SnapshotHarness::timerCallback()
{
    using namespace snapshot;
    auto& p = processor;

    const auto path = readText ("VH_SNAPSHOT");
    if (path.isEmpty())
    {
        stopTimer();
        return;
    }

    if (! started)
    {
        // Nothing has been set up yet, so the timer just keeps polling every 100 ms until
        // VH_SNAPSHOT_GO has a value.
        if (readText ("VH_SNAPSHOT_WAITGO").isNotEmpty() && readText ("VH_SNAPSHOT_GO").isEmpty())
            return;

        // Drawn as a host shows it: prepared at 48 kHz with 512-sample blocks, so the latency and
        // everything else that depends on the rate is what a host sees (a Standalone program under
        // a virtual display often has no audio device that would prepare it).
        {
            // The callback lock keeps audio processing out while the processor is prepared again.
            const juce::ScopedLock audioLock (p.getCallbackLock());
            p.setRateAndBufferSizeDetails (48000.0, 512);
            p.prepareToPlay (48000.0, 512);
        }

        editor.reset();
        editor.reset (p.createEditor());
        if (editor == nullptr)
        {
            stopTimer();
            return;
        }

        // This scale changes the editor's layout size, while VH_SNAPSHOT_SCALE multiplies only the
        // rendered pixels: a width of 800 at 1.5 and then 2.0 is laid out at 1200 and drawn at
        // 2400.
        const double uiScale = readNumber ("VH_SNAPSHOT_UISCALE", 1.0, 0.1, 4.0);
        auto& shown = *editor;
        shown.setBounds (shown.getX(), shown.getY(), juce::roundToInt (p.product.editorWidth * uiScale),
                          juce::roundToInt (p.product.editorHeight * uiScale));

        started = true;
        // The settling delay counts from here. Returning lets the message loop run the editor's
        // own timers and updates before the first capture.
        startMs = juce::Time::getMillisecondCounterHiRes();
        return;
    }

    if (editor == nullptr)
    {
        stopTimer();
        return;
    }

    const double delay = readNumber ("VH_SNAPSHOT_DELAY", 2500.0, 0.0, 3600000.0);
    if (delay > juce::Time::getMillisecondCounterHiRes() - startMs)
        return;

    const double scale = readNumber ("VH_SNAPSHOT_SCALE", 2.0, 0.1, 4.0);
    // The fraction is cut off, so 0.9 counts as 0 frames; zero and negative counts select the
    // still picture.
    const int frames = (int) readNumber ("VH_FILM_FRAMES", 0.0, -1000000.0, 1000000.0);
    auto& shown = *editor;

    if (frames < 1)
    {
        stopTimer();
        writeImage (outputFile (path), captureEditor (shown, scale), false);
        editor.reset();
        return;
    }

    double fps = readNumber ("VH_FILM_FPS", 30.0, -infinity, infinity);
    // Keeps the divisions below away from zero and negative rates; 1.5 also becomes 1.
    if (fps < 2.0)
        fps = 1.0;

    if (filmFrame == 0)
    {
        // The period only paces the ticks, 33 ms at 30 fps. It is at least 1 ms, also for rates
        // above 1000.
        int period = (int) (1000.0 / fps);
        if (period < 2)
            period = 1;
        startTimer (period);
        filmStartMs = juce::Time::getMillisecondCounterHiRes();
        filmLog = {};
    }

    // Frame 45 at 30 fps is 1.5 s, however long the earlier frames took to draw. The clock has to
    // be set before the capture that shows this moment.
    const double t = filmFrame / fps;
    filmClockMs = filmStartMs + 1000.0 * t;

    const auto scanTimes = parseFilmScan (readText ("VH_FILM_SCAN"));
    if (scanTimes.enabled)
    {
        // At most one stage advances per frame: with "0:0:0" the scan starts on frame 0, is told
        // to finish on frame 1 and can be applied from frame 2 on.
        if (filmScanStage == 0 && scanTimes.start <= t)
        {
            p.startScan();
            filmScanStage = 1;
        }
        else if (filmScanStage == 1 && scanTimes.stop <= t)
        {
            scanSessionOf (p).engine.finishRequested = true;
            filmScanStage = 2;
        }
        else if (filmScanStage == 2 && scanTimes.apply <= t && scanSessionOf (p).resultShown)
        {
            // The stop above only sets a flag, so the result may appear after the apply time; each
            // later frame checks again until it is shown.
            scanSessionOf (p).apply();
            filmScanStage = 3;
        }
    }

    // A pattern without "%04d" names the same file for every frame, which leaves only the last
    // one.
    const auto file = frameFile (path, filmFrame);
    const bool raw = file.hasFileExtension ("raw");
    const auto image = captureEditor (shown, scale);
    writeImage (file, image, raw);
    // Raw frames carry no header, so their pixel size is written once beside them.
    if (raw && filmFrame == 0 && image.isValid())
        writeText (outputFile (path).getSiblingFile ("size.txt"),
                   juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()));

    filmLog << filmTimeText (t) << "\n";
    // A count above zero also tells the destructor that the film clock is still held.
    filmFrame += 1;

    if (filmFrame >= frames)
    {
        stopTimer();
        writeText (outputFile (path).getSiblingFile ("frames.txt"), filmLog.replace ("\n", "\r\n"));
        editor.reset();
        filmClockMs = -1.0;
    }
}

} // namespace ui

} // namespace vh
