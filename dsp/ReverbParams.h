#pragma once

namespace vh
{

// The reverb's parameters for one block, as plain values: filled by the reverb module from its
// parameter atomics and read by vh::ReverbEngine and the decay display.
struct ReverbParams
{
    int algorithm = 0;            // 0 Hall, 1 Plate, 2 Room, 3 Chamber, 4 Ambient, 5 Shimmer
    float predelayMs = 20.0f;     // free or synced, at most 2500
    float decaySeconds = 2.4f;
    float size = 0.55f;           // 0..1
    float diffusion = 0.75f;      // 0..1
    float balance = 0.6f;         // early/late, 0..1
    float damping = 0.4f;         // 0..1
    float bassMult = 1.0f;
    float bassXoverHz = 300.0f;
    float modDepth = 0.35f;       // 0..1
    float modRateHz = 0.6f;
    float lowCutHz = 60.0f;
    float highCutHz = 12000.0f;
    float width = 1.0f;           // 0..1.5
    bool freeze = false;
    float shimmer = 0.45f;        // 0..1
    int shimmerInterval = 0;      // 0 "+12", 1 "+7", 2 "+12 +7"
};

// One row per algorithm (Hall, Plate, Room, Chamber, Ambient, Shimmer) of the network's shape:
// 0 shortest line ms, 1 longest line ms, 2 in-loop all-pass ms, 3 all-pass gain base,
// 4 input-diffuser scale, 5 early spread ms, 6 early level, 7 late offset ms, 8 modulation ms,
// 9 damping scale, 10 reflection spacing exponent, 11 damping corner Hz, 12 output gain,
// 13 nested all-pass flag, 14 all-pass modulation ms, 15 decay compensation exponent.
inline constexpr float kReverbAlgorithms[6][16] = {
    { 30.0f, 98.0f, 5.3f, 0.5f, 1.0f, 85.0f, 0.55f, 16.0f, 0.42f, 1.0f, 1.0f, 11000.0f, 1.38f, 0.0f, 0.12f, 0.35f },
    { 9.0f, 41.0f, 2.7f, 0.62f, 0.55f, 9.0f, 0.1f, 0.0f, 0.28f, 0.7f, 1.0f, 16000.0f, 1.03f, 1.0f, 0.2f, 0.46f },
    { 7.0f, 31.0f, 3.6f, 0.58f, 0.45f, 36.0f, 1.0f, 8.0f, 0.3f, 1.2f, 0.65f, 9000.0f, 0.86f, 1.0f, 0.12f, 0.3f },
    { 13.0f, 53.0f, 3.4f, 0.55f, 0.7f, 50.0f, 0.8f, 11.0f, 0.22f, 1.0f, 0.8f, 10500.0f, 1.01f, 1.0f, 0.15f, 0.31f },
    { 42.0f, 150.0f, 8.0f, 0.62f, 2.0f, 140.0f, 0.35f, 28.0f, 0.75f, 1.25f, 1.3f, 8500.0f, 1.92f, 0.0f, 0.25f, 0.44f },
    { 34.0f, 112.0f, 6.0f, 0.55f, 1.3f, 90.0f, 0.4f, 20.0f, 0.5f, 1.0f, 1.0f, 12000.0f, 1.55f, 0.0f, 0.15f, 0.41f },
};

inline constexpr int kReverbLineOrder[16] = { 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15 };

inline int clampAlgorithm (int a) noexcept { return a < 0 ? 0 : (a > 5 ? 5 : a); }

} // namespace vh
