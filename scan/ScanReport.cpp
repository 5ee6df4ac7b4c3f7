/*
 * Builds the diagnostic text of a finished SCAN as a list of rows and leaves the printing to the
 * caller. The verbosity string acts as two successive gates: an empty one ends before the first
 * row, and anything but "2" ends after the notes. Each numeric row is assembled in a fresh Line,
 * so no text carries over between rows.
 */
#include "scan/ScanReport.h"
#include <sstream>

namespace vh
{

namespace
{
    // Up to six significant digits without trailing zeros, as a standard stream writes numbers.
    struct Line
    {
        std::ostringstream out;
        template <typename T>
        Line& operator<< (const T& value)
        {
            out << value;
            return *this;
        }
        // Chosen over the template for juce::String arguments, which are converted to a standard
        // string first; literals and numbers take the template.
        Line& operator<< (const juce::String& text)
        {
            out << text.toStdString();
            return *this;
        }
        juce::String str() const { return juce::String (out.str()); }
    };
}

juce::StringArray formatScanReport (const juce::String& productName, const juce::String& summary,
                                    const ScanAnalysis& a, const Suggestion& suggestion,
                                    const juce::String& verbosity)
{
    juce::StringArray lines;
    if (verbosity.isEmpty())
        return lines;

    {
        Line head;
        head << "SCAN[" << productName << "] " << summary << " (" << a.secondsAnalysed << " s analysed)";
        lines.add (head.str());
    }
    // Notes are added before the second gate, so they appear at every non-empty verbosity.
    for (const auto& note : suggestion.notes)
        lines.add ("  - " + note);

    // An exact text comparison, not a numeric one: "3" stops here just as "1" does.
    if (verbosity != "2")
        return lines;

    {
        Line f;
        f << "    [features] source=" << sourceClassName (a.sourceClass) << " voiced=" << a.voicedRatio
          << " pitch=" << a.pitchHz << " dev=" << a.pitchDeviation << " onsets=" << a.onsetRate
          << " low=" << a.lowRatio << " cent=" << a.centroidHz << " lufs=" << a.integratedLufs
          << " crest=" << a.crestDb << " tilt=" << a.tiltDb << " sib=" << a.sibilanceDb << "@" << a.sibilanceHz;
        lines.add (f.str());
    }
    {
        Line t;
        t << "    [tempo] kind=" << (int) a.tempoKind << " bpm=" << a.detectedBpm << " host=" << a.hostTempo
          << " conf=" << a.tempoConfidence << (a.tempoFromBeat ? " (beat)" : " (main)")
          << (a.tempoDiffers ? " DIFFERS" : "");
        lines.add (t.str());
    }
    // A peak at 512.5 Hz with 6.25 dB and Q 4 reads "[res] 512.5 Hz +6.25 dB q4" after the indent.
    for (const auto& r : a.resonances)
    {
        Line l;
        l << "    [res] " << r.freqHz << " Hz +" << r.gainDb << " dB q" << r.q;
        lines.add (l.str());
    }
    // Lists the values as proposed; nothing is applied here.
    for (const auto& p : suggestion.proposals)
    {
        Line l;
        l << "    " << p.paramId << " = " << p.value;
        lines.add (l.str());
    }
    return lines;
}

} // namespace vh
