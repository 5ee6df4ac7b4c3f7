#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vh
{

// What the tracking decided about the voice around one sample time: its period, the pitch ratio
// to apply there and the period the output should have.
struct PitchAnalysisFrame
{
    int64_t position = 0;       // sample time the frame describes
    float period = 0.0f;        // samples
    float ratio = 1.0f;
    float outputPeriod = 0.0f;  // period / ratio
    bool voiced = false;
};

// An analysis frame as the resynthesis reads it at a sample time, possibly between two frames.
struct PitchFrameValues
{
    float outputPeriod = 0.0f;
    bool voiced = false;
    float period = 0.0f;
    float ratio = 1.0f;
};

// The analysis frames of the last 2048 detection frames, oldest overwritten first. Only the
// resynthesis reads them; it may look back past several frames, because grains run later than
// the analysis. Allocates in prepare only.
class PitchFrameRing
{
public:
    static constexpr int slots = 2048;
    // How far back a voicing onset may rewrite frames.
    static constexpr int onsetReach = 64;

    void prepare();
    void reset() noexcept { count = 0; }

    // Appends a frame; its position is moved to one past the previous frame's when not later.
    // Returns the stored position.
    int64_t append (int64_t position, float period, float ratio, bool voiced) noexcept;

    // A voicing onset: the newest frames back to sample time `lower` take the values of the
    // newest frame, so that the grains just before the onset already see the voice.
    void spreadOnsetBack (int64_t lower) noexcept;

    // The frame values at sample time t: the newest frame at or after its position; between two
    // voiced frames the values in between; next to an unvoiced frame the nearer of the two; before
    // every kept frame the oldest. With no frame yet, an unvoiced frame of the hop.
    PitchFrameValues at (double t, int hop, int frameStep) const noexcept;

    int64_t size() const noexcept { return count; }
    size_t capacity() const noexcept { return frames.size(); }
    int64_t oldestIndex() const noexcept { return count > slots ? count - slots : 0; }
    // Frame i, counted from the first frame since the last reset (i from oldestIndex() to size() - 1).
    const PitchAnalysisFrame& operator[] (int64_t i) const noexcept { return frames[(size_t) (i & (slots - 1))]; }

private:
    std::vector<PitchAnalysisFrame> frames;
    int64_t count = 0;
};

} // namespace vh
