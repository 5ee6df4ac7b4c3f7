/*
 * Shared helpers for the amp tests: a hosted amp ready to run, repeatable test input, a check for
 * finite output and small audio files on disk. Most tests build an amp with makeAmp, run a noise
 * buffer through it in place and inspect the buffer or the module's members.
 */
#pragma once

#include "tests/unit/ProcessorTestUtil.h"

#include "modules/amp_space/Amp.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <functional>

namespace vh::test
{

using HostedAmp = HostedModule<AmpCab>;

inline std::unique_ptr<HostedAmp> makeAmp (std::initializer_list<std::pair<const char*, float>> settings = {},
                                           double rate = 48000.0, int block = 512, int channels = 2)
{
    auto h = std::make_unique<HostedAmp> (std::make_unique<AmpCab>());
    // Keys go without the amp_ prefix. They are set before prepare, so the sound starts at these
    // values instead of gliding to them.
    for (auto [key, value] : settings)
        h->set (key, value);
    h->module->prepare (rate, block, channels);
    return h;
}

inline juce::AudioBuffer<float> ampNoise (int channels, int samples, float amplitude = 0.2f, int seed = 3)
{
    return noise (channels, samples, amplitude, seed);
}

inline bool allFiniteSamples (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Writes a small audio file (WAV, or AIFF when the extension says so) with one generator per channel.
inline juce::File writeIrFile (const juce::String& name, double rate, int samples, int channels,
                               std::function<float (int channel, int index)> value, int bits = 32)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vh_amp_ir_tests").getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A FileOutputStream appends to an existing file, so one left from an earlier run has to go
    // first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    juce::AudioBuffer<float> data (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            data.setSample (c, i, value (c, i));
    auto* stream = new juce::FileOutputStream (file);
    // The writer owns the stream only if creation succeeds, hence the delete below on failure. At
    // 32 bits JUCE writes WAV as float, which lets a NaN sample reach the file; AIFF needs a lower
    // depth such as 24.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, rate, (unsigned) channels, bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        // An empty File fails the existsAsFile checks in the tests.
        return {};
    }
    writer->writeFromAudioSampleBuffer (data, 0, samples);
    // The writer is destroyed on return, which completes the header and closes the file before the
    // caller opens it.
    return file;
}

} // namespace vh::test
