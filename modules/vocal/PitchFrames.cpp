/*
 * Keeps the newest analysis frames in a ring and gives their values at any sample time. count is
 * the number ever appended and serves as an absolute index, masked down to a slot, so slots must
 * be a power of two. append keeps positions rising strictly, and both the backward spread and the
 * lookup rely on that order.
 */
#include "modules/vocal/PitchFrames.h"
#include <algorithm>

namespace vh
{

void PitchFrameRing::prepare()
{
    frames.assign ((size_t) slots, PitchAnalysisFrame {});
    count = 0;
}

int64_t PitchFrameRing::append (int64_t position, float period, float ratio, bool voiced) noexcept
{
    if (frames.empty())
        return position;
    // Positions must rise strictly: the readers interpolate between neighbours.
    if (count > 0)
        position = std::max (position, (*this)[count - 1].position + 1);
    frames[(size_t) (count & (slots - 1))] = { position, period, ratio, period / ratio, voiced };
    ++count;
    return position;
}

void PitchFrameRing::spreadOnsetBack (int64_t lower) noexcept
{
    if (count == 0)
        return;
    // Taken by value, because the loop writes to the ring.
    const auto newest = (*this)[count - 1];
    const int64_t stop = std::max (oldestIndex(), count - onsetReach);
    for (int64_t i = count - 1; i >= stop; --i)
    {
        auto& f = frames[(size_t) (i & (slots - 1))];
        // Positions fall steadily on the way back, so all remaining frames are earlier still.
        if (f.position < lower)
            break;
        f.period = newest.period;
        f.ratio = newest.ratio;
        f.outputPeriod = newest.outputPeriod;
        f.voiced = true;
    }
}

namespace
{
PitchFrameValues valuesOf (const PitchAnalysisFrame& f) noexcept
{
    return { f.outputPeriod, f.voiced, f.period, f.ratio };
}

float between (float a, float b, double h) noexcept
{
    return (float) ((double) a + h * ((double) b - (double) a));
}
} // namespace

PitchFrameValues PitchFrameRing::at (double t, int hop, int frameStep) const noexcept
{
    // Before the first frame the values are neutral: unvoiced, and a ratio of 1.
    if (count == 0)
        return { (float) hop, false, (float) hop, 1.0f };
    const int64_t newest = count - 1, oldest = oldestIndex();
    const auto& last = (*this)[newest];
    if (t >= (double) last.position)
        return valuesOf (last);

    // Frames lie about frameStep apart, so the estimate is usually right or one off.
    const double back = ((double) last.position - t) / std::max (1, frameStep);
    int64_t r = std::clamp (newest - (int64_t) back - 1, oldest, newest);
    // The two walks correct the estimate in either direction, ending on the last frame at or
    // before t, or on the oldest kept.
    while (r > oldest && (double) (*this)[r].position > t)
        --r;
    while (r < newest && (double) (*this)[r + 1].position <= t)
        ++r;
    const auto& a = (*this)[r];
    if ((double) a.position >= t)
        return valuesOf (a);   // exactly on a frame, or before every kept frame

    // t is past a but before the newest frame, so a next frame exists. Positions 1000 and 1064
    // with t = 1016 give h = 0.25, and periods of 240 and 248 then give 242.
    const auto& b = (*this)[r + 1];
    const double h = (t - (double) a.position) / std::max ((double) (b.position - a.position), 1.0);
    if (a.voiced && b.voiced)
        return { between (a.outputPeriod, b.outputPeriod, h), true, between (a.period, b.period, h),
                 between (a.ratio, b.ratio, h) };
    return valuesOf (h >= 0.5 ? b : a);
}

} // namespace vh
