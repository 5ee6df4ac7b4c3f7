/*
 * Brings a user's impulse response from an audio file to the audio thread. loadImpulseFile checks
 * the file, mixes it to mono and stores it as text in the plug-in state; that change calls back
 * into loadUserIrFromState, which parses the text, resamples it to the current rate, fades and
 * normalises it and publishes it in the inactive buffer. Because the text is the source, a
 * restored state or a new sample rate takes the same path again.
 */
#include "modules/amp_space/Amp.h"
#include "core/NumberText.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>

namespace vh
{

namespace
{
// Used by the parser and by the file import alike, so that an imported file can also be restored.
constexpr double minIrRate = 8000.0;
constexpr double maxIrRate = 1536000.0;   // keeps half a second of a file within reason
constexpr int maxIrFileChannels = 32;

float readLittleEndianFloat (const char* bytes) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, bytes, 4);
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    float v;
    std::memcpy (&v, &bits, 4);
    return v;
}
} // namespace

// Four samples at 48 kHz become "48000.0 4 " and 24 characters of base64 for their 16 bytes.
juce::String AmpCab::userIrText (const float* samples, int n, double rate)
{
    juce::MemoryBlock bytes ((size_t) std::max (0, n) * 4);
    auto* out = static_cast<char*> (bytes.getData());
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, samples + i, 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (out + 4 * i, &bits, 4);
    }
    juce::MemoryOutputStream encoded;
    juce::Base64::convertToBase64 (encoded, bytes.getData(), bytes.getSize());
    return juce::String (rate, 1) + " " + juce::String (n) + " " + encoded.toString();
}

bool AmpCab::parseUserIrText (const juce::String& text, double& rate, std::vector<float>& samples)
{
    const auto tokens = juce::StringArray::fromTokens (text, " ", "");
    if (tokens.size() < 3)
        return false;
    double r = 0.0, count = 0.0;
    if (! parseFiniteNumber (tokens[0], r) || r < minIrRate)
        return false;
    if (! parseFiniteNumber (tokens[1], count) || count < 1.0 || count != std::floor (count))
        return false;
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, tokens[2]))
        return false;
    const auto available = decoded.getDataSize() / 4;
    // Compared as a double before the cast, so an absurd count cannot overflow the integer.
    // Surplus samples are ignored.
    if (count > (double) available)
        return false;
    const auto n = (size_t) count;
    const auto* bytes = static_cast<const char*> (decoded.getData());
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        x[i] = readLittleEndianFloat (bytes + 4 * i);
        if (! std::isfinite (x[i]))
            return false;
    }
    // The outputs are written only once every check has passed; a failed parse leaves the caller's
    // values alone.
    rate = r;
    samples = std::move (x);
    return true;
}

void AmpCab::loadUserIrFromState()
{
    std::lock_guard<std::mutex> lock (reloadLock);
    if (stateTree == nullptr)
        return;
    const auto text = stateTree->state.getProperty (userIrKey).toString();

    std::vector<float> h;
    // Empty text leaves h empty, and a length of 0 is published, which turns the user response
    // off.
    bool clear = text.isEmpty();
    if (! clear)
    {
        double rate = 0.0;
        std::vector<float> x;
        if (! parseUserIrText (text, rate, x))
            return;   // a bad text changes nothing: the previous response keeps playing
        const double sr = sampleRate;
        const double ratio = rate / sr;
        const int N = (int) x.size();
        // ratio is file samples per output sample. 1001 samples at 96 kHz played at 48 kHz give
        // floor (1000 / 2) = 500 taps, which keeps every read position inside the file.
        const double lr = std::floor ((double) (N - 1) / ratio);
        const int L = (int) std::min (lr, (double) maxIrTaps);
        h.resize ((size_t) std::max (0, L));
        for (int i = 0; i < L; ++i)
        {
            // Linear interpolation: from 44.1 to 48 kHz, tap 2 lies at 1.8375, so it is x[1] plus
            // 0.8375 of the step to x[2].
            const double p = i * ratio;
            const int m = (int) p;
            const float a = x[(size_t) m], b = x[(size_t) std::min (m + 1, N - 1)];
            h[(size_t) i] = a + (b - a) * (float) (p - m);
        }
        // Fades the last 3 ms, or an eighth of a short response, down to zero so that the cut end
        // does not click: 500 taps at 48 kHz fade over 62.
        const int F = std::min (L / 8, (int) (0.003 * sr));
        for (int i = 0; i < F; ++i)
            h[(size_t) (L - 1 - i)] *= (float) i / (float) F;

        // The response curve, before the normalisation (which cancels in it).
        const auto responseAt = [&h, sr] (double f) {
            std::complex<double> sum {};
            const double w = -2.0 * 3.141592653589793 * f / sr;
            for (size_t k = 0; k < h.size(); ++k)
                sum += (double) h[k] * std::polar (1.0, w * (double) k);
            return std::norm (sum);
        };
        // The curve is relative to 1 kHz, and the tiny addend keeps the logarithm finite for a
        // silent response.
        const double refDb = 10.0 * std::log10 (responseAt (1000.0) + 1e-20);
        const double fmax = std::min (0.49 * sr, 20000.0);
        for (int c = 0; c < curvePoints; ++c)
        {
            const double f = 40.0 * std::pow (fmax / 40.0, c / 120.0);
            irResponseDb[c].store ((float) (10.0 * std::log10 (responseAt (f) + 1e-20) - refDb), std::memory_order_relaxed);
        }
    }

    double energy = 0.0;
    for (auto v : h)
        energy += (double) v * v;
    // Scales to unit energy, so responses play at comparable loudness: taps 3 and 4 have energy 25
    // and become 0.6 and 0.8. An all-zero response gets 0 instead of a division by zero.
    const float norm = energy > 1e-12 ? (float) (1.0 / std::sqrt (energy)) : 0.0f;

    // Wait until the audio thread has let go of the buffer that became inactive at the last
    // publish: it was busy with it then, and finishing that sub-block bumps the count.
    unsigned cur = irSwitch.load (std::memory_order_acquire);
    for (int tries = 0; lastPublishWhileBusy && (cur >> 2) == lastPublishCount && (cur & 2u) != 0 && tries < 2000; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (500));
        cur = irSwitch.load (std::memory_order_acquire);
    }
    const int j = 1 - (int) (cur & 1u);
    auto& buffer = irBuffers[j];
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    const int L = (int) h.size();
    // Reversed and right-aligned for the dot product in processSubBlock: three taps fill slots
    // 4093 to 4095, with the first one last.
    for (int k = 0; k < L; ++k)
        buffer[(size_t) (maxIrTaps - 1 - k)] = norm * h[(size_t) k];
    irLength[j] = L;

    // Publish: flip the active bit, and note whether the audio thread was inside a sub-block.
    unsigned expected = irSwitch.load (std::memory_order_acquire);
    // The audio thread may change the busy bit and the count at any moment, so the exchange
    // retries and replaces bit 0 alone. Its release order makes the taps and length written above
    // visible to the audio thread. Afterwards expected holds the value from just before the flip.
    while (! irSwitch.compare_exchange_weak (expected, (expected & ~1u) | (unsigned) j, std::memory_order_acq_rel))
    {
    }
    lastPublishWhileBusy = (expected & 2u) != 0;
    lastPublishCount = expected >> 2;
}

void AmpCab::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == userIrKey)
        loadUserIrFromState();
}

// Replacing the whole state sends no change for the single property, so the response is reloaded
// here.
void AmpCab::valueTreeRedirected (juce::ValueTree&)
{
    loadUserIrFromState();
}

juce::String loadImpulseFile (AmpCab& amp, const juce::File& file)
{
    const juce::String unreadable = "Not an audio file this plugin can read (use .wav or .aiff)";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 || (int) reader->numChannels > maxIrFileChannels)
        return unreadable;

    // A response the restore would reject must not be stored and reported as loaded.
    const double rate = reader->sampleRate;
    if (! std::isfinite (rate) || rate < minIrRate)
        return "The file's sample rate is too low for a cabinet impulse response (at least 8000 Hz)";
    if (rate > maxIrRate)
        return unreadable;

    // At most half a second is kept: 24000 samples at 48 kHz.
    const juce::int64 len64 = std::min (reader->lengthInSamples, (juce::int64) (rate * 0.5));
    if (len64 <= 15)
        return "That file is too short to be an impulse response";
    const int len = (int) len64;
    const int channels = (int) reader->numChannels;

    juce::AudioBuffer<float> data (channels, len);
    data.clear();
    if (! reader->read (&data, 0, len, 0, true, true))
        return unreadable;
    std::vector<float> mono ((size_t) len, 0.0f);
    for (int i = 0; i < len; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += data.getSample (c, i);
        mono[(size_t) i] = sum / (float) channels;
        if (! std::isfinite (mono[(size_t) i]))
            return "That file holds samples that are not numbers";
    }

    if (amp.stateTree == nullptr)
        return "Not ready";

    auto& state = amp.stateTree->state;
    // The name goes first because setting the response text loads and publishes it at once. The
    // cabinet switches last, so it changes over to the new response and not the previous one.
    state.setProperty (amp.userIrNameKey, file.getFileName(), nullptr);
    state.setProperty (amp.userIrKey, AmpCab::userIrText (mono.data(), len, rate), nullptr);
    if (auto* p = amp.cab.param)
        p->setValueNotifyingHost (p->convertTo0to1 (4.0f));
    return {};
}

} // namespace vh
