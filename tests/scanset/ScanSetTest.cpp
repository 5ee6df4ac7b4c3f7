// SCAN over the labelled set: every take the script wrote and rendered goes through the feature
// trackers and the whole-take analysis, as a SCAN of the take would, and the table of what SCAN
// heard against the truth is printed. The run fails when key, source class, backing voices or
// tempo fall below what a user may expect of them.
//
//     vh_scan_set SCRIPT OUT_DIR      renders the set when OUT_DIR holds none of this script
#include "scan/FeatureTracker.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanEngine.h"
#include <juce_events/juce_events.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One row of takes.tsv, holding the truth a take is judged by. The defaults of tonic and tempo
// mean that there is nothing to check.
struct Take
{
    std::string file, label, kind;
    // Compared directly with the analysis key; a negative value leaves the take out of the key
    // figures.
    int tonic = -1;
    bool minor = false;
    double tempo = 0.0;
    // "-" stands for a single voice; any other text means that a second one sings along. Read only
    // for takes of kind "vocal".
    std::string second;
};

// Both channels have the same length after a successful read; a mono file fills them with the same
// samples.
struct Audio
{
    double rate = 0.0;
    std::vector<float> left, right;
};

// The top byte is widened to unsigned before its shift, because 0x80 or more moved up 24 places
// does not fit a signed int. The bytes 44 AC 00 00 give 44100.
std::uint32_t le32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((std::uint32_t) p[3] << 24); }
std::uint16_t le16 (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

// 16-bit PCM WAV, one or two channels, as fluidsynth writes it.
bool readWav (const std::string& path, Audio& out)
{
    std::ifstream f (path, std::ios::binary);
    std::vector<unsigned char> d ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves the vector empty and is turned away here too.
    if (d.size() < 12 || std::string (d.begin(), d.begin() + 4) != "RIFF")
        return false;
    int channels = 0, bits = 0;
    // Chunks start after the 12-byte RIFF header. The condition guarantees that the 4-byte id and
    // the 4-byte size can be read.
    for (std::size_t p = 12; p + 8 <= d.size();)
    {
        const std::string id (d.begin() + (long) p, d.begin() + (long) p + 4);
        const std::size_t size = le32 (&d[p + 4]);
        const std::size_t body = p + 8;
        if (id == "fmt " && body + 16 <= d.size())
        {
            channels = le16 (&d[body + 2]);
            out.rate = le32 (&d[body + 4]);
            bits = le16 (&d[body + 14]);
        }
        else if (id == "data" && channels >= 1 && channels <= 2 && bits == 16)
        {
            // The size in the header is capped by the bytes that are really there, and the
            // division drops an incomplete last frame: 10 bytes of stereo give 2 frames. This
            // branch needs the format first, since channels starts at 0; a data chunk met earlier
            // is stepped over.
            const std::size_t frames = std::min (size, d.size() - body) / (std::size_t) (2 * channels);
            out.left.resize (frames);
            out.right.resize (frames);
            for (std::size_t i = 0; i < frames; ++i)
            {
                const unsigned char* s = &d[body + i * (std::size_t) (2 * channels)];
                out.left[i] = (float) (std::int16_t) le16 (s) / 32768.0f;
                // With one channel the offset is 0, so the right side repeats the left sample;
                // with two it is 2 bytes.
                out.right[i] = (float) (std::int16_t) le16 (s + 2 * (channels - 1)) / 32768.0f;
            }
            return out.rate > 0.0;
        }
        // RIFF pads chunks to an even length, so a body of 5 bytes moves the position by 6.
        p = body + size + (size & 1);
    }
    return false;
}

// What a SCAN of the whole take would publish: whole chunks through the tracker and the capture.
vh::ScanAnalysis analyseTake (const Audio& a)
{
    // A new engine for each take, so nothing heard in one can leak into the next.
    vh::ScanEngine engine;
    engine.prepare (a.rate);
    // Room for 30 seconds, 1323000 samples at 44100 Hz. The side capture gets the same size but is
    // left silent.
    engine.captureMain.assign ((std::size_t) (a.rate * 30.0), 0.0f);
    engine.captureSide.assign ((std::size_t) (a.rate * 30.0), 0.0f);
    const int chunk = vh::FeatureTracker::chunkSize;
    // Samples after the last whole chunk are not heard.
    for (std::size_t start = 0; start + (std::size_t) chunk <= a.left.size(); start += (std::size_t) chunk)
    {
        engine.mainTracker->process (a.left.data() + start, a.right.data() + start);
        // The capture stops when its 30 seconds are full, while the tracker goes on to the end of
        // the take. mainCount tells how much of the capture is filled.
        for (int i = 0; i < chunk && engine.mainCount < engine.captureMain.size(); ++i)
            engine.captureMain[engine.mainCount++] = 0.5f * (a.left[start + (std::size_t) i] + a.right[start + (std::size_t) i]);
    }
    engine.analyse();
    // The returned copy is made before the lock is released.
    const juce::ScopedLock lock (engine.resultLock);
    return engine.result;
}

// These words are compared as text with the kinds in takes.tsv, so "drums" and "fullmix" must be
// spelled as they are there.
const char* className (vh::SourceClass::Value c)
{
    switch (c)
    {
        case vh::SourceClass::vocal:   return "vocal";
        case vh::SourceClass::drums:   return "drums";
        case vh::SourceClass::bass:    return "bass";
        case vh::SourceClass::guitar:  return "guitar";
        case vh::SourceClass::synth:   return "synth";
        case vh::SourceClass::keys:    return "keys";
        case vh::SourceClass::fullMix: return "fullmix";
        default:                       return "audio";
    }
}

// The source rules as they stood before drum loops were heard right: every take other than a drum
// loop or a full mix must read as it did then.
vh::SourceClass::Value classBefore (const vh::ScanAnalysis& r)
{
    const float v = r.voicedRatio;
    const bool pitched = r.pitchHz > 85.0f && r.pitchHz < 900.0f;
    // The first rule that matches wins, so their order is part of the result. With v 0.1, 4
    // onsets, a centroid of 3000 Hz and a crest of 13 dB this returns drums; at a crest of 11 dB
    // the take falls through to the rules below.
    if (v < 0.15f && r.onsetRate > 3.0f && r.centroidHz > 2000.0f && r.crestDb > 12.0f)
        return vh::SourceClass::drums;
    if (v < 0.6f && r.subRatio > -14.0f && r.airRatio > -38.0f && r.onsetRate > 1.0f)
        return vh::SourceClass::fullMix;
    if (r.lowRatio > -6.0f && r.centroidHz < 500.0f)
        return vh::SourceClass::bass;
    // Stands before the synth rule: a sibilant voice with v 0.5 and a pitch deviation of 10 would
    // otherwise be taken by it.
    if (v > 0.2f && v < 0.8f && pitched && r.sibilanceDb > 10.0f && r.lowRatio < -12.0f && r.centroidHz > 500.0f)
        return vh::SourceClass::vocal;
    if (v > 0.45f && r.pitchDeviation < 12.0f)
        return vh::SourceClass::synth;
    // A second chance for voices without strong sibilance, once steady pitches have gone to synth.
    if (v > 0.3f && pitched && r.lowRatio < -12.0f && r.centroidHz > 600.0f)
        return vh::SourceClass::vocal;
    if (v < 0.35f && r.onsetRate > 2.5f && r.crestDb > 14.0f)
        return vh::SourceClass::drums;
    if (v > 0.25f && r.centroidHz > 700.0f && r.centroidHz < 3500.0f && r.lowRatio < -10.0f)
        return vh::SourceClass::guitar;
    return vh::SourceClass::synth;
}

// Only drum loops and full mixes are held to their label. For the rest the old rules run on the
// same measurements, so a vocal they read as guitar is wanted as guitar.
std::string expectedClass (const std::string& kind, const vh::ScanAnalysis& r)
{
    return kind == "drums" || kind == "fullmix" ? kind : className (classBefore (r));
}

// Takes of the set whose tempo today's estimator finds within 1 BPM; it may only get better.
constexpr int tempoRightToday = 8;
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 means that the check could not run, 1 that it ran and failed.
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: vh_scan_set SCRIPT OUT_DIR\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    juce::ChildProcess render;
    if (! render.start (juce::StringArray { "python3", argv[1], argv[2] }, juce::ChildProcess::wantStdOut))
    {
        std::fprintf (stderr, "could not start python3\n");
        return 2;
    }
    // Reads until the script closes its output, then asks for the exit code. The whole trimmed
    // text is used as the directory, so on success the script must print the path and nothing
    // else.
    const auto dir = render.readAllProcessOutput().trim();
    if (render.getExitCode() != 0 || ! juce::File (dir).getChildFile ("takes.tsv").existsAsFile())
    {
        std::fprintf (stderr, "rendering the set failed: %s\n", dir.toRawUTF8());
        return 2;
    }

    std::vector<Take> takes;
    std::ifstream list (juce::File (dir).getChildFile ("takes.tsv").getFullPathName().toStdString());
    for (std::string line; std::getline (list, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        // The first three fields are read up to a tab, so a label may contain spaces; the rest are
        // split at any white space.
        std::istringstream in (line);
        Take t;
        std::string mode;
        std::getline (in, t.file, '\t');
        std::getline (in, t.label, '\t');
        std::getline (in, t.kind, '\t');
        in >> t.tonic >> mode >> t.tempo >> t.second;
        t.minor = mode == "minor";
        takes.push_back (t);
    }

    int keyed = 0, keyRight = 0, fifthAway = 0, classChecked = 0, classRight = 0, timed = 0, tempoRight = 0;
    // Unreadable takes and wrong voice counts add to this one by one; key, class and tempo only
    // through their totals after the loop.
    int failures = 0;
    double analysisSeconds = 0.0, audioSeconds = 0.0;
    std::printf ("%-26s %-8s %-8s %-8s %-14s %-16s %5s %6s %6s %5s %6s %5s %5s %5s %5s %5s\n", "take", "kind", "want", "read",
                 "key", "read", "conf", "bpm", "read", "poly", "cntr", "crest", "v", "ons", "sub", "air");
    for (const auto& t : takes)
    {
        Audio a;
        if (! readWav (juce::File (dir).getChildFile (t.file).getFullPathName().toStdString(), a))
        {
            std::printf ("%-26s unreadable\n", t.label.c_str());
            ++failures;
            continue;
        }
        // Reading the file is left out of the measured time.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto r = analyseTake (a);
        analysisSeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        audioSeconds += (double) a.left.size() / a.rate;

        std::string mark;
        if (t.tonic >= 0)
        {
            ++keyed;
            const bool right = r.key == t.tonic && r.keyMinor == t.minor;
            keyRight += right ? 1 : 0;
            // The second remainder lifts negative differences into 0 to 11: key 2 against tonic 9
            // is -7, which becomes 5. Steps 5 and 7 are a fifth down and a fifth up.
            const int step = ((r.key - t.tonic) % 12 + 12) % 12;
            // Without the first test, a missing key of -1 against tonic 6 would also give 5 and
            // count as a fifth. The mode plays no part here.
            if (r.key >= 0 && (step == 5 || step == 7))
            {
                ++fifthAway;
                mark += " fifth";
            }
            if (! right)
                mark += " KEY";
        }
        const std::string want = expectedClass (t.kind, r);
        ++classChecked;
        if (className (r.sourceClass) == want)
            ++classRight;
        else
            mark += " CLASS";
        if (t.tempo > 0.0)
        {
            ++timed;
            if (std::abs (r.detectedBpm - t.tempo) <= 1.0)
                ++tempoRight;
            else
                mark += " TEMPO";
        }
        if (t.kind == "vocal")
        {
            const bool twoVoices = t.second != "-";
            // Wrong in either direction fails the run at once: a second voice not heard, or one
            // heard in a solo take.
            if (twoVoices != (r.polyphony > 0.19f))
            {
                mark += " VOICES";
                ++failures;
            }
        }

        const auto truth = t.tonic >= 0 ? vh::keyName (t.tonic, t.minor).toStdString() : std::string ("-");
        std::printf ("%-26s %-8s %-8s %-8s %-14s %-16s %5.2f %6.1f %6.1f %5.2f %6.0f %5.1f %5.2f %5.2f %5.1f %5.1f%s\n",
                     t.label.c_str(), t.kind.c_str(), want.c_str(), className (r.sourceClass), truth.c_str(),
                     vh::keyText (r).toRawUTF8(), r.keyConfidence, t.tempo, r.detectedBpm, r.polyphony, r.centroidHz,
                     r.crestDb, r.voicedRatio, r.onsetRate, r.subRatio, r.airRatio, mark.c_str());
    }

    // The lower bounds of 1 keep the divisions valid for an empty list. Two seconds of analysis
    // for 600 seconds of audio print as 100 ms.
    std::printf ("\nkey right %d of %d (%.0f %%), a fifth away %d; class right %d of %d; tempo right %d of %d; "
                 "analysis %.0f ms per 30 s of audio\n",
                 keyRight, keyed, 100.0 * keyRight / std::max (1, keyed), fifthAway, classRight, classChecked,
                 tempoRight, timed, 1000.0 * analysisSeconds * 30.0 / std::max (1.0, audioSeconds));

    // The figures a user may expect of SCAN on this set.
    if (keyed < 24 || keyRight * 100 < 85 * keyed)
        ++failures;
    // At most a tenth may be a fifth away: with 24 keyed takes, 2 pass and 3 fail.
    if (fifthAway * 10 > keyed)
        ++failures;
    // No allowance here: a single differing class fails the run.
    if (classRight != classChecked)
        ++failures;
    if (tempoRight < tempoRightToday)
        ++failures;
    std::printf ("%s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
