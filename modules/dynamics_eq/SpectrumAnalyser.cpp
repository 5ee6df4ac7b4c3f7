#include "modules/dynamics_eq/SpectrumAnalyser.h"

#include "core/SampleFifo.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace vh
{

SpectrumAnalyser::SpectrumAnalyser()
    : history ((size_t) fftSize, 0.0f),
      fftData ((size_t) (2 * fftSize), 0.0f),
      levelsDb ((size_t) numBins, floorDb),
      window ((size_t) fftSize, 0.0f)
{
    // Symmetric (0 at both ends), computed in single precision.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f / (float) (fftSize - 1));
}

int SpectrumAnalyser::drain (SampleFifo& fifo) noexcept
{
    float block[chunkSize];
    int total = 0;
    for (;;)
    {
        const int got = fifo.read (block, chunkSize);
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i)
        {
            history[(size_t) writePos] = block[i];
            writePos = (writePos + 1) & (fftSize - 1);
        }
        // Only whether it is zero matters; stop counting before it could overflow.
        pending = (int) std::min<long long> ((long long) pending + got, std::numeric_limits<int>::max());
        total += got;
    }
    return total;
}

void SpectrumAnalyser::analyse() noexcept
{
    if (pending == 0)
    {
        for (auto& level : levelsDb)
            level = std::max (level - 1.2f, floorDb);
        return;
    }
    pending = 0;

    for (int i = 0; i < fftSize; ++i)
        fftData[(size_t) i] = history[(size_t) ((writePos + i) & (fftSize - 1))] * window[(size_t) i];
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    constexpr float scale = 1.0f / 2048.0f;   // a full-scale sine centred on a bin reads about 0 dB
    for (int k = 0; k < numBins; ++k)
    {
        const float x = fftData[(size_t) k] * scale;
        // A non-finite sample would make every bin NaN for the next 8192 samples; read it as silence.
        const float d = (x > 1.0e-6f && std::isfinite (x)) ? 20.0f * std::log10 (x) : floorDb;
        float& level = levelsDb[(size_t) k];
        level += (d - level) * (d > level ? 0.55f : 0.16f);
    }
}

} // namespace vh
