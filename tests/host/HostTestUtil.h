#pragma once

#include <cmath>
#include <map>
#include <set>

#include "tests/conformance/ConformanceRows.h"
#include "tests/conformance/Expectations.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <vector>

// Loading the built bundles as a host does, and reading what the host sees.
namespace vh::hosttest
{

enum class Format { vst3, lv2 };

// Everything the process writes to standard output (the plug-in's SCAN report included, which shares
// the descriptor) goes to a temporary file until restore(); text() reads it back so far.
// A plug-in prints from a message thread of its own while the test polls, and the descriptor shares
// one file position with every writer: text() reads at explicit offsets (pread) and never moves that
// position, and the file is in append mode, so every write lands after what is already there.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::cout.flush();
        std::fflush (stdout);
        file = std::tmpfile();
        saved = dup (STDOUT_FILENO);
        if (file != nullptr && saved >= 0)
        {
            fcntl (fileno (file), F_SETFL, fcntl (fileno (file), F_GETFL) | O_APPEND);
            dup2 (fileno (file), STDOUT_FILENO);
        }
    }
    ~StdoutCapture() { restore(); }

    std::string text() const
    {
        std::cout.flush();
        std::fflush (stdout);
        std::string out;
        struct stat info {};
        if (file == nullptr || fstat (fileno (file), &info) != 0)
            return out;
        out.resize ((std::size_t) std::max<off_t> (0, info.st_size));
        std::size_t got = 0;
        while (got < out.size())
        {
            const auto n = pread (fileno (file), out.data() + got, out.size() - got, (off_t) got);
            if (n <= 0)
                break;
            got += (std::size_t) n;
        }
        out.resize (got);
        return out;
    }

    void restore()
    {
        if (saved < 0)
            return;
        std::cout.flush();
        std::fflush (stdout);
        dup2 (saved, STDOUT_FILENO);
        close (saved);
        saved = -1;
    }

    StdoutCapture (const StdoutCapture&) = delete;
    StdoutCapture& operator= (const StdoutCapture&) = delete;

private:
    std::FILE* file = nullptr;
    int saved = -1;
};

// The conformance row of one deliverable, by its target name; null when it is not built.
inline const conformance::Row* findRow (const char* target)
{
    for (const auto& row : conformance::rows())
        if (juce::String (row.target) == target)
            return &row;
    return nullptr;
}

inline const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

inline std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format f, const conformance::Row& row)
{
    if (f == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    auto lv2 = std::make_unique<juce::LV2PluginFormat>();
    // Only the freshly built bundle is searched, not whatever is installed.
    lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File (row.lv2Bundle).getParentDirectory().getFullPathName()), true, false);
    return lv2;
}

inline juce::String pluginIdentifier (Format f, const conformance::Row& row)
{
    return f == Format::vst3 ? juce::String (row.vst3Bundle) : juce::String (row.lv2Uri);
}

// Loads one bundle of the given format, as a host does.
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& fileOrId,
                                                              double sr = 48000.0, int block = 512)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrId);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sr, block, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not instantiate: " << error;
    return instance;
}

inline juce::String paramIdOf (juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        return withId->getParameterID();
    return {};
}

inline juce::AudioProcessorParameter* findParam (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (128) == name)
            return p;
    return nullptr;
}

inline void pumpMessages (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the signal in host blocks; the buffer has as many channels as the plug-in's widest side.
inline juce::AudioBuffer<float> runThrough (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& in, int block)
{
    const int total = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (total, in.getNumSamples());
    out.clear();
    for (int c = 0; c < juce::jmin (total, in.getNumChannels()); ++c)
        out.copyFrom (c, 0, in, c, 0, in.getNumSamples());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch (total, block);
    for (int start = 0; start < in.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, in.getNumSamples() - start);
        scratch.setSize (total, n, false, false, true);
        for (int c = 0; c < total; ++c)
            scratch.copyFrom (c, 0, out, c, start, n);
        plugin.processBlock (scratch, midi);
        for (int c = 0; c < total; ++c)
            out.copyFrom (c, start, scratch, c, 0, n);
    }
    return out;
}

// A SCAN run as a host drives it: "Scan" set to a command (1 "Apply", 0.5 "Listen"), silence
// until the plug-in has taken it (it sets "Scan" back to "Idle" from its message thread), then the
// take from its start until the printed report holds `until`. After the report the take plays on:
// until `settled`, asked after every eight blocks, answers true (at most a minute), or for ten
// blocks without it. `fill` writes one
// block of the take, starting at the take's sample `at`. Returns what the plug-in printed with
// VH_VERBOSE at `verbose`.
struct HostScan
{
    float command = 1.0f;
    std::function<void (juce::AudioBuffer<float>& block, size_t at)> fill;
    std::string until = " s analysed)";
    juce::uint32 listenLimitMs = 180000;
    const char* verbose = "2";
    std::function<bool()> settled;
};

inline std::string runHostScan (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& scan,
                                const HostScan& how, int block = 512)
{
    const int total = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (total, block);
    juce::MidiBuffer midi;
    size_t at = 0;
    const auto play = [&] (bool silent)
    {
        buffer.clear();
        if (! silent)
        {
            how.fill (buffer, at);
            at += (size_t) block;
        }
        plugin.processBlock (buffer, midi);
    };
    const auto since = [] (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; };

    setenv ("VH_VERBOSE", how.verbose, 1);
    std::string printed;
    {
        StdoutCapture captured;
        scan.setValueNotifyingHost (how.command);
        for (const auto asked = juce::Time::getMillisecondCounter(); scan.getValue() > 0.01f && since (asked) < 30000;)
        {
            play (true);
            pumpMessages (5);
        }
        for (const auto listened = juce::Time::getMillisecondCounter();
             printed.find (how.until) == std::string::npos && since (listened) < how.listenLimitMs;)
        {
            for (int i = 0; i < 16; ++i)
                play (false);
            pumpMessages (2);
            printed = captured.text();
        }
        if (how.settled)
        {
            const auto reported = juce::Time::getMillisecondCounter();
            do
            {
                for (int i = 0; i < 8; ++i)
                    play (false);
                pumpMessages (50);
            } while (! how.settled() && since (reported) < 60000);
            pumpMessages (50);
        }
        else
        {
            for (int i = 0; i < 10; ++i)
            {
                play (false);
                pumpMessages (20);
            }
        }
        printed = captured.text();
    }
    unsetenv ("VH_VERBOSE");
    return printed;
}

// A take as the host plays it: the same samples on the first two channels.
inline std::function<void (juce::AudioBuffer<float>&, size_t)> playOnMainInput (const std::vector<float>& take)
{
    return [&take] (juce::AudioBuffer<float>& buffer, size_t at)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
                buffer.setSample (c, i, take[(at + (size_t) i) % take.size()]);
    };
}

inline juce::AudioBuffer<float> rampSignal (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (float) ((i % 997) + 1) * 1.0e-3f * (c == 0 ? 1.0f : -1.0f));
    return b;
}

// The plug-in's own state inside what a host saves: both hosts wrap it in JUCE's base64 text
// ("size.chars"), the VST3 one inside an XML element, the LV2 one inside a preset.
struct InnerState
{
    juce::String hostText;        // the host blob as text
    bool hostIsXml = false;
    int start = -1, end = -1;     // the base64 run in hostText that holds the state
    juce::MemoryBlock decoded;
    size_t offset = 0;            // where the plug-in's block ("VC2!", size, XML) starts in decoded
    size_t length = 0;            // its length; what follows is the wrapper's own
};

inline InnerState findInnerState (const juce::MemoryBlock& hostBlob)
{
    InnerState s;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
    {
        s.hostText = xml->toString();
        s.hostIsXml = true;
    }
    else
        s.hostText = juce::String::fromUTF8 ((const char*) hostBlob.getData(), (int) hostBlob.getSize());

    const auto& text = s.hostText;
    const juce::String base64Chars ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/.");
    for (int i = 0; i < text.length(); ++i)
    {
        if (! juce::CharacterFunctions::isDigit (text[i]) || (i > 0 && base64Chars.containsChar (text[i - 1])))
            continue;
        int end = i;
        while (end < text.length() && base64Chars.containsChar (text[end]))
            ++end;
        juce::MemoryBlock decoded;
        if (end - i > 8 && decoded.fromBase64Encoding (text.substring (i, end)))
        {
            const auto* bytes = static_cast<const char*> (decoded.getData());
            for (size_t k = 0; k + 8 < decoded.getSize(); ++k)
                if (std::memcmp (bytes + k, "VC2!", 4) == 0)
                {
                    s.start = i;
                    s.end = end;
                    s.decoded = decoded;
                    s.offset = k;
                    juce::uint32 size = 0;
                    std::memcpy (&size, bytes + k + 4, 4);
                    s.length = juce::jmin ((size_t) juce::ByteOrder::swapIfBigEndian (size) + 8, decoded.getSize() - k);
                    return s;
                }
        }
        i = end;
    }
    return s;
}

inline juce::String pluginStateText (const juce::MemoryBlock& hostBlob)
{
    const auto s = findInnerState (hostBlob);
    if (s.start < 0)
        return {};
    const auto* bytes = static_cast<const char*> (s.decoded.getData());
    if (auto inner = juce::AudioProcessor::getXmlFromBinary (bytes + s.offset, (int) (s.decoded.getSize() - s.offset)))
        return inner->toString();
    return {};
}


// Plays ramps until the host has read the latency `expected` five times in a row (the plug-in
// reports a change from its message thread, after its own fade and switch; the machine may be
// loaded), or until 10 s have passed; gives the last reading. With `expected` negative it waits
// only until the reading stops changing.
inline int latencyOnceSettled (juce::AudioPluginInstance& plugin, int expected = -1, int block = 512)
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 2);
    int seen = plugin.getLatencySamples();
    for (int stable = 0, waited = 0; stable < 5 && waited < 10000; waited += 20)
    {
        runThrough (plugin, rampSignal (channels, block), block);
        pumpMessages (20);
        const int now = plugin.getLatencySamples();
        stable = now == seen && (expected < 0 || now == expected) ? stable + 1 : 0;
        seen = now;
    }
    return seen;
}

// The plug-in's own parameter values, by id, from the state it hands the host, and the name of
// the preset it holds.
inline std::map<juce::String, float> stateValues (juce::AudioPluginInstance& plugin, juce::String* presetName = nullptr)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    std::map<juce::String, float> values;
    if (auto xml = juce::parseXML (pluginStateText (blob)))
    {
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
        if (presetName != nullptr)
            *presetName = xml->getStringAttribute ("vh_preset");
    }
    return values;
}

// The parameters a product declares, as a host sees them: what the wrappers add themselves (the
// program parameter, LV2's "enabled" port, VST3's MIDI controller parameters) left out.
inline std::vector<juce::AudioProcessorParameter*> declaredParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> out;
    for (auto* param : plugin.getParameters())
    {
        const auto name = param->getName (128);
        if (paramIdOf (param) == "sym:enabled" || name == "Program" || name.startsWith ("MIDI CC "))
            continue;
        out.push_back (param);
    }
    return out;
}

inline std::vector<juce::String> declaredParameterNames (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::String> names;
    for (auto* param : declaredParameters (plugin))
        names.push_back (param->getName (128));
    return names;
}

// Exactly `count` declared parameters, these names among them.
inline void expectDeclaredParameters (juce::AudioPluginInstance& plugin, size_t count,
                                      std::initializer_list<const char*> names, const std::string& label)
{
    const auto declared = declaredParameterNames (plugin);
    EXPECT_EQ (declared.size(), count) << label;
    for (const char* name : names)
        EXPECT_NE (std::find (declared.begin(), declared.end(), juce::String (name)), declared.end()) << label << " lacks " << name;
}

// The index of the factory program with this name (a failure, and 0, when there is none).
inline int programIndex (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    ADD_FAILURE() << "no program " << name;
    return 0;
}

// One factory program as the product defines it: the first program ("Default") with the
// program's own pairs on top.
struct ProgramPairs
{
    const char* name;
    std::vector<std::pair<const char*, float>> pairs;
};

// Selects every program through the host, in the order of `names` and then `thenAgain` (indices
// into `names`, so that a program follows one that moved other parameters), lets each settle over a
// few blocks, and hands `check` the program's index, the values of the state the plug-in then gives
// the host and its preset name. A VST3 host lists the programs in the order of `names`. With
// `fresh`, the state of the instance before any program is selected is kept there first.
inline void forEachProgramThroughHost (juce::AudioPluginInstance& plugin, Format f, const std::vector<juce::String>& names,
                                       std::initializer_list<int> thenAgain, const std::string& label,
                                       const std::function<void (int, const std::map<juce::String, float>&, const juce::String&)>& check,
                                       std::map<juce::String, float>* fresh = nullptr)
{
    ASSERT_EQ (plugin.getNumPrograms(), (int) names.size()) << label;
    std::map<juce::String, int> hostIndex;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        hostIndex[plugin.getProgramName (i)] = i;
    for (int i = 0; i < (int) names.size(); ++i)
    {
        ASSERT_EQ (hostIndex.count (names[(size_t) i]), 1u) << label << " lacks " << names[(size_t) i];
        if (f == Format::vst3)   // LV2 hosts list presets their own way
            EXPECT_EQ (hostIndex[names[(size_t) i]], i) << label;
    }
    plugin.prepareToPlay (48000.0, 512);
    auto settle = [&plugin]
    {
        for (int k = 0; k < 3; ++k)
        {
            runThrough (plugin, rampSignal (2, 512), 512);
            pumpMessages (10);
        }
    };
    if (fresh != nullptr)
    {
        settle();
        *fresh = stateValues (plugin);
        ASSERT_FALSE (fresh->empty()) << label;
    }

    std::vector<int> order;
    for (int i = 0; i < (int) names.size(); ++i)
        order.push_back (i);
    order.insert (order.end(), thenAgain);
    for (int index : order)
    {
        plugin.setCurrentProgram (hostIndex.at (names[(size_t) index]));
        settle();
        juce::String preset;
        const auto held = stateValues (plugin, &preset);
        check (index, held, preset);
    }
}

// Every program of the table selected through the host (see forEachProgramThroughHost): the state
// the plug-in hands the host then holds, for every parameter, the program's pair, else the first
// program's, else what a fresh instance holds.
inline void expectProgramsReadBack (juce::AudioPluginInstance& plugin, Format f, const std::vector<ProgramPairs>& programs,
                                    std::initializer_list<int> thenAgain, const std::string& label)
{
    std::vector<juce::String> names;
    for (const auto& program : programs)
        names.push_back (program.name);
    std::map<juce::String, float> fresh;
    forEachProgramThroughHost (plugin, f, names, thenAgain, label,
        [&] (int index, const std::map<juce::String, float>& held, const juce::String& preset)
        {
            const auto& program = programs[(size_t) index];
            EXPECT_EQ (preset, program.name) << label;
            auto want = fresh;
            for (const auto& [id, value] : programs.front().pairs)
                want[id] = value;
            std::set<juce::String> named;
            for (const auto& [id, value] : program.pairs)
            {
                EXPECT_TRUE (named.insert (id).second) << program.name << " names " << id << " twice";
                want[id] = value;
            }
            for (const auto& [id, value] : want)
            {
                if (id == "bypass" || id == "scan_cmd")
                    continue;
                ASSERT_EQ (held.count (id), 1u) << label << " " << id;
                EXPECT_NEAR (held.at (id), value, 1.0e-3f * std::max (1.0f, std::abs (value))) << label << " " << program.name << ": " << id;
            }
        },
        &fresh);
}

// A hostile host at every rate from 8 to 384 kHz, with odd blocks and every parameter but "Scan"
// (and those named in `heldStill`, such as a switch that adds latency) automated each block: the
// latency the host reads stays `expected`, which gives it at each rate (a look-ahead counted in
// time grows with the rate).
inline void expectLatencyUnderAHostileHost (const std::function<std::unique_ptr<juce::AudioPluginInstance> (double, int)>& load,
                                            const std::function<int (double)>& expected, const std::string& label,
                                            std::initializer_list<const char*> heldStill = {})
{
    const int blocks[] = { 0, 1, 256, 700, 33, 0, 512, 2 };
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        auto p = load (rate, 256);
        ASSERT_NE (p, nullptr);
        p->prepareToPlay (rate, 256);
        const int channels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 700);
        juce::MidiBuffer midi;
        juce::Random rng (5);
        for (int b = 0; b < 48; ++b)
        {
            for (auto* param : declaredParameters (*p))
                if (param->getName (128) != "Scan"
                    && std::find (heldStill.begin(), heldStill.end(), param->getName (128).toStdString()) == heldStill.end())
                    param->setValueNotifyingHost (rng.nextFloat());
            const int n = blocks[b % 8];
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.5f * (rng.nextFloat() - 0.5f));
            p->processBlock (buffer, midi);
            if (b % 8 == 7)
            {
                pumpMessages (5);
                EXPECT_EQ (p->getLatencySamples(), expected (rate)) << label << " at " << rate << " Hz, block " << b;
            }
        }
        p->releaseResources();
    }
}

inline void expectLatencyUnderAHostileHost (const std::function<std::unique_ptr<juce::AudioPluginInstance> (double, int)>& load,
                                            int expected, const std::string& label,
                                            std::initializer_list<const char*> heldStill = {})
{
    expectLatencyUnderAHostileHost (load, std::function<int (double)> ([expected] (double) { return expected; }), label,
                                    heldStill);
}

// The proposal lines of a printed SCAN report ("    id = value"), in the order printed.
struct ReportProposals
{
    juce::StringArray ids;
    std::map<juce::String, float> values;
};

inline ReportProposals proposalsIn (const juce::StringArray& lines)
{
    ReportProposals r;
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" = ", false, false);
            r.ids.add (id);
            r.values[id] = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
        }
    return r;
}

// Apply set every proposal: each is a parameter the host holds, at the proposed value.
inline void expectApplied (const std::map<juce::String, float>& held, const ReportProposals& proposals,
                           const std::string& label)
{
    for (const auto& [id, value] : proposals.values)
    {
        ASSERT_EQ (held.count (id), 1u) << label << " proposes an unknown parameter " << id;
        EXPECT_NEAR (held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label << ": Apply did not set " << id;
    }
}

// A host transport playing at a fixed tempo.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (double beatsPerMinute) : bpm (beatsPerMinute) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm;
};

// A fixture holding one deliverable's bundle, loaded through one format: each product's host
// tests derive from it and call load() from SetUp (Param carries the format, or a case that
// names it).
template <typename Param = Format>
class HostedProduct : public ::testing::TestWithParam<Param>
{
protected:
    void load (const char* target, Format f, double sr = 48000.0, int block = 512)
    {
        loadedFormat = f;
        row = findRow (target);
        ASSERT_NE (row, nullptr) << "no conformance row " << target;
        format = makeFormat (f, *row);
        plugin = loadPlugin (*format, pluginIdentifier (f, *row), sr, block);
        ASSERT_NE (plugin, nullptr) << target << " " << formatName (f);
    }

    // Another instance of the same bundle, at other settings.
    std::unique_ptr<juce::AudioPluginInstance> loadAnother (double sr, int block)
    {
        return loadPlugin (*format, pluginIdentifier (loadedFormat, *row), sr, block);
    }

    std::string label() const { return std::string (row != nullptr ? row->name : "?") + " " + formatName (loadedFormat); }

    std::map<juce::String, float> heldValues (juce::String* presetName = nullptr) const
    {
        return stateValues (*plugin, presetName);
    }

    Format loadedFormat = Format::vst3;
    const conformance::Row* row = nullptr;
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// The host blob with the plug-in's own block replaced by `inner` (for damaged-state tests).
inline juce::MemoryBlock withInnerState (const juce::MemoryBlock& hostBlob, const juce::MemoryBlock& inner)
{
    const auto s = findInnerState (hostBlob);
    if (s.start < 0)
        return {};
    juce::MemoryBlock decoded (s.decoded.getData(), s.offset);
    decoded.append (inner.getData(), inner.getSize());
    decoded.append (static_cast<const char*> (s.decoded.getData()) + s.offset + s.length, s.decoded.getSize() - s.offset - s.length);
    const auto text = s.hostText.substring (0, s.start) + decoded.toBase64Encoding() + s.hostText.substring (s.end);
    juce::MemoryBlock out;
    if (s.hostIsXml)
    {
        if (auto xml = juce::parseXML (text))
            juce::AudioProcessor::copyXmlToBinary (*xml, out);
    }
    else
        out.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return out;
}

inline juce::MemoryBlock innerStateBlock (const juce::MemoryBlock& hostBlob)
{
    const auto s = findInnerState (hostBlob);
    if (s.start < 0)
        return {};
    return juce::MemoryBlock (static_cast<const char*> (s.decoded.getData()) + s.offset, s.length);
}

} // namespace vh::hosttest
