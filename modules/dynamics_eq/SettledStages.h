#pragma once

// The dynamic equaliser's settled filter sections (no ramp running) run as state-space steps on the
// cascade's own integrator states: s' = A s + B u, y = C s + D u. That gives the state-variable
// form's output with a shorter dependency chain per sample; the two channels share one vector, and
// up to four sections in series run skewed (section j works on sample t - j at step t), so their
// recurrences overlap in the processor instead of waiting on each other. The dispatched form
// (dsp/Simd.h) and the plain one below give the same bits. Plain C++; any thread; no allocation.
namespace vh
{

struct SettledSection
{
    double a11, a12, a21, a22, b1, b2, c1, c2, d;
};

// A section with its two states, each a left/right pair.
struct SettledStage
{
    SettledSection f;
    double* ic1;
    double* ic2;
};

// Runs n interleaved stereo pairs in place through count stages in series.
void runSettledStages (const SettledStage* stages, int count, double* run, int n) noexcept;

namespace settledstages
{
// The skewed order both forms follow: stepStage (j, i) runs stage j on pair i.
template <int G, typename Step>
void skew (int n, Step&& stepStage) noexcept
{
    const int steps = n + G - 1;
    int t = 0;
    for (; t < (G - 1 < steps ? G - 1 : steps); ++t)   // pipeline filling
        for (int j = 0; j < G; ++j)
            if (t - j >= 0 && t - j < n)
                stepStage (j, t - j);
    for (; t < n; ++t)                                   // every stage busy
        for (int j = 0; j < G; ++j)
            stepStage (j, t - j);
    for (; t < steps; ++t)                               // pipeline draining
        for (int j = 0; j < G; ++j)
            if (t - j >= 0 && t - j < n)
                stepStage (j, t - j);
}

// Groups of four, then what is left as one group.
template <typename RunGroup>
void inGroups (int count, RunGroup&& runGroup) noexcept
{
    for (int g = 0; g < count;)
    {
        const int size = count - g >= 4 ? 4 : count - g;
        runGroup (g, size);
        g += size;
    }
}

namespace scalar
{
template <int G>
void runSkewed (const SettledStage* st, double* run, int n) noexcept
{
    double s1[G][2], s2[G][2];
    for (int j = 0; j < G; ++j)
        for (int c = 0; c < 2; ++c)
        {
            s1[j][c] = st[j].ic1[c];
            s2[j][c] = st[j].ic2[c];
        }
    skew<G> (n, [&] (int j, int i) {
        const auto& f = st[j].f;
        double* x = run + 2 * i;
        for (int c = 0; c < 2; ++c)
        {
            const double u = x[c];
            const double y = (f.c1 * s1[j][c] + f.c2 * s2[j][c]) + f.d * u;
            const double n1 = (f.a11 * s1[j][c] + f.a12 * s2[j][c]) + f.b1 * u;
            const double n2 = (f.a21 * s1[j][c] + f.a22 * s2[j][c]) + f.b2 * u;
            s1[j][c] = n1;
            s2[j][c] = n2;
            x[c] = y;
        }
    });
    for (int j = 0; j < G; ++j)
        for (int c = 0; c < 2; ++c)
        {
            st[j].ic1[c] = s1[j][c];
            st[j].ic2[c] = s2[j][c];
        }
}

inline void run (const SettledStage* stages, int count, double* run, int n) noexcept
{
    inGroups (count, [&] (int g, int size) {
        switch (size)
        {
            case 4: runSkewed<4> (stages + g, run, n); break;
            case 3: runSkewed<3> (stages + g, run, n); break;
            case 2: runSkewed<2> (stages + g, run, n); break;
            default: runSkewed<1> (stages + g, run, n); break;
        }
    });
}
} // namespace scalar
} // namespace settledstages

} // namespace vh
