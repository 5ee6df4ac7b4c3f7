#include "dsp/RealFft.h"

#include <cmath>

namespace vh
{

RealFft::RealFft (int order)
    : size (1 << juce::jlimit (2, 16, order)), half (size / 2), complexFft (juce::jlimit (2, 16, order) - 1),
      spectrum ((size_t) half), cosTable ((size_t) half + 1), sinTable ((size_t) half + 1)
{
    for (int k = 0; k <= half; ++k)
    {
        const double a = -2.0 * juce::MathConstants<double>::pi * k / size;
        cosTable[(size_t) k] = (float) std::cos (a);
        sinTable[(size_t) k] = (float) std::sin (a);
    }
}

// The N real samples, read as N/2 complex ones (even samples real, odd imaginary), have the
// spectrum Z = E + iO, with E and O the spectra of the even and odd samples; then
// X[k] = E[k] + W^k O[k] with W = exp (-2 pi i / N). Plain float arithmetic keeps the loops
// vectorisable.
void RealFft::performRealOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies) noexcept
{
    complexFft.perform (reinterpret_cast<const std::complex<float>*> (data), spectrum.data(), false);

    const float* z = reinterpret_cast<const float*> (spectrum.data());
    const float* wr = cosTable.data();
    const float* wi = sinTable.data();
    for (int k = 1; k < half; ++k)
    {
        const float ar = z[2 * k], ai = z[2 * k + 1];
        const float cr = z[2 * (half - k)], ci = z[2 * (half - k) + 1];
        const float er = 0.5f * (ar + cr), ei = 0.5f * (ai - ci);
        const float oddR = 0.5f * (ai + ci), oddI = 0.5f * (cr - ar);
        data[2 * k] = er + wr[k] * oddR - wi[k] * oddI;
        data[2 * k + 1] = ei + wr[k] * oddI + wi[k] * oddR;
    }
    const float z0r = z[0], z0i = z[1];
    data[0] = z0r + z0i;
    data[1] = 0.0f;
    data[size] = z0r - z0i;
    data[size + 1] = 0.0f;

    if (! ignoreNegativeFrequencies)
        for (int k = half + 1; k < size; ++k)
        {
            data[2 * k] = data[2 * (size - k)];
            data[2 * k + 1] = -data[2 * (size - k) + 1];
        }
}

// E[k] = (X[k] + conj X[N/2 - k]) / 2 and O[k] = (X[k] - conj X[N/2 - k]) / 2 W^-k give Z = E + iO,
// whose inverse holds the even and odd samples.
void RealFft::performRealOnlyInverseTransform (float* data) noexcept
{
    float* z = reinterpret_cast<float*> (spectrum.data());
    const float* wr = cosTable.data();
    const float* wi = sinTable.data();
    for (int k = 0; k < half; ++k)
    {
        const float ar = data[2 * k], ai = data[2 * k + 1];
        const float cr = data[2 * (half - k)], ci = data[2 * (half - k) + 1];
        const float er = 0.5f * (ar + cr), ei = 0.5f * (ai - ci);
        const float dr = 0.5f * (ar - cr), di = 0.5f * (ai + ci);
        const float oddR = dr * wr[k] + di * wi[k], oddI = di * wr[k] - dr * wi[k];
        z[2 * k] = er - oddI;
        z[2 * k + 1] = ei + oddR;
    }
    complexFft.perform (spectrum.data(), reinterpret_cast<std::complex<float>*> (data), true);   // scaled by 1/(N/2)
}

} // namespace vh
