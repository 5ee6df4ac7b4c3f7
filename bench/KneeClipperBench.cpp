// Cost of the knee clipper in nanoseconds per sample: its antiderivative step next to the plain
// curve (the baseline: what a clipper without anti-aliasing pays) and the shared rational clip
// curve, on input that sits mostly above the knee (the expensive case) and mostly below it.
#include "dsp/KneeClipper.h"
#include "dsp/ShaperTables.h"
#include <juce_core/juce_core.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
volatile double sink = 0.0;

template <typename Fn>
void report (const char* name, int calls, Fn&& fn)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        double acc = 0.0;
        for (int i = 0; i < calls; ++i)
            acc += fn (i);
        const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        sink = sink + acc;
        best = std::min (best, ns / calls);
    }
    std::printf ("%-52s %8.2f ns\n", name, best);
}
} // namespace

int main()
{
    const int n = 1 << 22;
    std::vector<double> hot ((size_t) n), cold ((size_t) n);
    juce::Random rng (1);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        phase += 0.05 + 0.01 * rng.nextDouble();
        hot[(size_t) i] = 2.5 * std::sin (phase);   // past the knee most of the time
        cold[(size_t) i] = 0.5 * std::sin (phase);  // under the knee start
    }
    const vh::KneeClipper soft (0.2056718), hard (0.0);

    for (const auto* set : { &hot, &cold })
    {
        const auto& x = *set;
        const bool isHot = set == &hot;
        std::printf ("%s\n", isHot ? "input mostly above the knee (peaks 2.5):" : "input under the knee (peaks 0.5):");
        report ("  KneeClipper::step, soft knee", n, [&] (int i) { return soft.step (x[(size_t) i], x[(size_t) ((i - 1) & (n - 1))]); });
        report ("  KneeClipper::step, hard clip", n, [&] (int i) { return hard.step (x[(size_t) i], x[(size_t) ((i - 1) & (n - 1))]); });
        report ("  baseline KneeClipper::curve (no anti-aliasing)", n, [&] (int i) { return soft.curve (x[(size_t) i]); });
        report ("  baseline vh::clipCurve", n, [&] (int i) { return vh::clipCurve (x[(size_t) i]); });
    }
    return 0;
}
