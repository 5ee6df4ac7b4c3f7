/*
 * Runs the suppressor on synthetic signals and checks its sound, meters, latency and internal
 * state. Most tests follow one path: build noise with known peaks, set the parameters, prepare the
 * rig, run the buffer in place, then compare the output with a copy of the input shifted by the
 * latency. Behaviour at 48 kHz sits in a table of named scenarios run by one parameterised test.
 * Separate tests cover the parameter list, latency across rates, unusual rates and channel counts,
 * and reset. Comparisons with a tolerance of zero mark places where the result must be
 * bit-identical.
 */
#include "tests/unit/vocal/ResonanceSuppressorRig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace vh::test
{
namespace
{

constexpr double kRate = 48000.0;

// Both pointers must have n readable samples; callers shift one of them by the latency to line
// output up with input.
float maxAbsDifference (const float* a, const float* b, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}

// Starts at zero, so it also returns zero when the condition picks no bin. Tests that expect zero
// attenuation therefore mostly add a second check that something was cut elsewhere.
float maxOf (const std::vector<float>& v, std::function<bool (int)> where)
{
    float m = 0.0f;
    for (int k = 0; k < (int) v.size(); ++k)
        if (where (k))
            m = std::max (m, v[(size_t) k]);
    return m;
}

float curveMax (const ResonanceSuppressor& r, int* at = nullptr)
{
    // Starting below zero makes the first point count even on a flat curve of zeros, so the
    // position is set there too. Of equal points the first one wins.
    float m = -1.0f;
    for (int i = 0; i < ResonanceSuppressor::displayPoints; ++i)
        if (r.reductionCurveDb[(size_t) i].load() > m)
        {
            m = r.reductionCurveDb[(size_t) i].load();
            if (at != nullptr)
                *at = i;
        }
    return m;
}

// Maps a display point to its frequency on a logarithmic scale of 160 points: point 0 is 20 Hz,
// point 159 is 20 kHz and point 100 is about 1.54 kHz.
double curveHz (int point) { return 20.0 * std::pow (1000.0, point / 159.0); }

// Output band power minus the aligned input's, over the last second.
double bandChangeDb (const std::vector<float>& in, const juce::AudioBuffer<float>& out, int channel, int latency,
                     double loHz, double hiHz)
{
    const int length = (int) kRate;
    // The input is read earlier by the latency, so the signal must be at least one second plus the
    // latency long. Using the last second also leaves the start-up of the mask out of the
    // measurement.
    const int start = out.getNumSamples() - length;
    return bandPowerDb (out.getReadPointer (channel), start, length, kRate, loHz, hiHz)
         - bandPowerDb (in.data(), start - latency, length, kRate, loHz, hiHz);
}

// Pink noise with a ringing peak: the suppressor's main case.
std::vector<float> noiseWithPeak (int n, double hz = 2500.0, double gainDb = 15.0, int seed = 7)
{
    auto x = pinkNoise (n, seed);
    addResonance (x, kRate, hz, gainDb, 8.0);
    return x;
}

//==============================================================================
TEST (ResonanceSuppressor, DeclaresItsParametersInOrder)
{
    ResonanceRig rig (60.0f);
    const char* keys[] = { "on", "depth", "sharpness", "selectivity", "attack", "release", "lowfreq", "highfreq", "tilt",
                           "mode", "latency", "delta", "sc", "mix", "stereo", "protect", "protlo", "prothi" };
    // Stops here on a wrong count, since the loop below indexes the list.
    ASSERT_EQ (rig.res->paramIds.size(), 18);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (rig.res->paramIds[i], juce::String ("res_") + keys[i]);
    EXPECT_EQ (rig.res->id, "res");
    EXPECT_EQ (rig.res->displayName, "Resonance");
    EXPECT_EQ (rig.res->colourTemperature, "5000K");
    // The default given to the constructor must arrive as the value of the bound parameter.
    EXPECT_FLOAT_EQ (rig.res->depth.get(), 60.0f);

    // Skew centres sit at mid-travel; tilt is linear even though its range holds -1.
    struct Centre { const char* key; float value; float normalised; };
    for (const auto& c : { Centre { "attack", 5.0f, 0.5f }, Centre { "release", 80.0f, 0.5f }, Centre { "lowfreq", 1000.0f, 0.5f },
                           Centre { "highfreq", 1000.0f, 0.5f }, Centre { "protlo", 1000.0f, 0.5f }, Centre { "prothi", 1000.0f, 0.5f },
                           Centre { "tilt", -3.0f, 0.25f }, Centre { "depth", 25.0f, 0.25f } })
        EXPECT_NEAR (rig.tree->state.getParameter (juce::String ("res_") + c.key)->convertTo0to1 (c.value), c.normalised, 1e-4) << c.key;
}

// Latency per rate and stage, and the measured alignment: at depth 0 the output is the input
// delayed by exactly the reported latency.
TEST (ResonanceSuppressor, LatencyMatchesTheMeasuredDelay)
{
    // Latency is checked at each rate, but audio is only run where measure is set.
    struct Case { double rate; int normal; int low; bool measure; };
    const Case cases[] = { { 44100.0, 2048, 512, true }, { 48000.0, 2048, 512, true }, { 88200.0, 4096, 1024, false },
                           { 96000.0, 4096, 1024, true }, { 192000.0, 8192, 2048, false }, { 384000.0, 8192, 2048, false },
                           { 8000.0, 2048, 512, false } };
    for (const auto& c : cases)
        for (bool low : { false, true })
        {
            SCOPED_TRACE (juce::String (c.rate) + (low ? " Low" : " Normal"));
            ResonanceRig rig;
            rig.set ("depth", 0.0f);
            rig.set ("latency", low ? 1.0f : 0.0f);
            rig.prepare (c.rate);
            const int expected = low ? c.low : c.normal;
            EXPECT_EQ (rig.res->getLatencySamples(), expected);
            // The maximum stays at the Normal stage's latency even while Low is chosen.
            EXPECT_EQ (rig.res->getMaxLatencySamples(), c.normal);
            if (! c.measure)
                continue;

            // Long enough for the comparison below in both stages: 9192 samples at 48 kHz.
            const int n = 4 * c.normal + 1000;
            auto x = pinkNoise (n, 3, 0.5f);
            auto buf = toBuffer (x, pinkNoise (n, 4, 0.5f));
            // The run overwrites its buffer, so the input has to be copied first.
            const auto original = buf;
            rig.run (buf, 333);   // an odd block size on purpose
            // Output from twice the latency is held against input from once the latency, which is
            // a shift of exactly one latency. With 2048, output sample 4096 must equal input
            // sample 2048.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LT (maxAbsDifference (buf.getReadPointer (ch, 2 * expected), original.getReadPointer (ch, expected), n - 2 * expected), 1e-5f);
        }
}

//==============================================================================
// Behaviour at 48 kHz, one scenario per row.
struct AudioCase
{
    const char* name;
    std::function<void()> check;
};

// Each row makes its own rig, so no scenario depends on another or on the order in which they run.
const AudioCase audioCases[] = {
    { "depth 0 is the input delayed by N, in any block size", []
      {
          // One sample at a time, a size that does not divide the frame length, and a usual block
          // size must all give the same delay.
          for (int block : { 1, 37, 512 })
          {
              ResonanceRig rig;
              rig.set ("depth", 0.0f);
              rig.prepare (kRate);
              // 6144 samples, of which the last 2048 are compared with the middle third of the
              // input.
              const int n = 3 * 2048;
              auto buf = toBuffer (pinkNoise (n, 11, 0.5f), pinkNoise (n, 12, 0.5f));
              const auto original = buf;
              rig.run (buf, block);
              for (int ch = 0; ch < 2; ++ch)
                  EXPECT_LT (maxAbsDifference (buf.getReadPointer (ch, 4096), original.getReadPointer (ch, 2048), n - 4096), 1e-5f) << block;
          }
      } },
    { "mix 0 is exactly the dry input delayed by N", []
      {
          ResonanceRig rig;
          rig.set ("depth", 100.0f);
          rig.set ("mix", 0.0f);
          rig.prepare (kRate);
          const int n = (int) kRate;
          auto buf = toBuffer (noiseWithPeak (n));
          const auto original = buf;
          rig.run (buf);
          // No tolerance here: the dry path only delays, and it has to line up from the first
          // sample that comes out.
          EXPECT_EQ (maxAbsDifference (buf.getReadPointer (0, 2048), original.getReadPointer (0), n - 2048), 0.0f);
          EXPECT_GT (rig.res->meterValue.load(), 1.0f);   // the wet path was busy all the same
      } },
    { "delta at depth 0 and mix 100 is silent", []
      {
          ResonanceRig rig;
          rig.set ("depth", 0.0f);
          rig.set ("delta", 1.0f);
          rig.prepare (kRate);
          auto buf = toBuffer (noiseWithPeak ((int) kRate));
          rig.run (buf);
          // The difference between input and output has to cancel completely, not just become
          // small.
          EXPECT_EQ (buf.getMagnitude (0, buf.getNumSamples()), 0.0f);
      } },
    { "delta gives what the normal output removes", []
      {
          const int n = 2 * (int) kRate;
          const auto x = noiseWithPeak (n);
          ResonanceRig normal, delta;
          for (auto* r : { &normal, &delta })
          {
              // Both instances get identical settings, so they compute the same mask and differ
              // only in what they send out.
              r->set ("depth", 100.0f);
              r->prepare (kRate);
          }
          delta.set ("delta", 1.0f);
          auto a = toBuffer (x), b = toBuffer (x);
          normal.run (a);
          delta.run (b);
          // Kept part plus removed part must add up to the input. The sum starts at 2048 because
          // nothing of the input has come out before that.
          for (int i = 2048; i < n; ++i)
              ASSERT_NEAR (a.getSample (0, i) + b.getSample (0, i), x[(size_t) (i - 2048)], 1e-5f) << i;
      } },
    { "a ringing peak over pink noise is cut in its band only", []
      {
          ResonanceRig rig;
          rig.set ("depth", 100.0f);
          rig.prepare (kRate);
          const int n = 3 * (int) kRate;
          const auto x = noiseWithPeak (n);
          auto buf = toBuffer (x);
          rig.run (buf);

          int at = 0;
          const float peak = curveMax (*rig.res, &at);
          // The strongest point of the curve must lie within a third of an octave of the 2500 Hz
          // peak, roughly 1984 to 3150 Hz.
          EXPECT_NEAR (std::log2 (curveHz (at) / 2500.0), 0.0, 1.0 / 3.0);
          EXPECT_GT (peak, 6.0f);
          EXPECT_LE (maxOf (rig.res->normalStage.attenuationDb, [] (int) { return true; }), 27.0f);
          // The band around the peak has to drop by more than 6 dB, while one band well below and
          // one well above stay within 1 dB.
          EXPECT_LT (bandChangeDb (x, buf, 0, 2048, 2300.0, 2700.0), -6.0);
          EXPECT_NEAR (bandChangeDb (x, buf, 0, 2048, 400.0, 600.0), 0.0, 1.0);
          EXPECT_NEAR (bandChangeDb (x, buf, 0, 2048, 7000.0, 9000.0), 0.0, 1.0);

          // The meters follow the curve: the peak meter is its maximum over all bins, the average
          // lies between nothing and that.
          const float meter = rig.res->meterValue.load();
          // The curve has only 160 points and can miss the highest bin, so the meter may read a
          // little more than the curve but not less.
          EXPECT_GE (meter, peak);
          EXPECT_LT (meter, peak + 1.0f);
          EXPECT_GT (rig.res->avgReductionDb.load(), 0.05f);
          EXPECT_LT (rig.res->avgReductionDb.load(), meter);
          EXPECT_GT (rig.res->displaySpectrumDb[100].load(), -100.0f);

          // The ringing stops: the curve and both meters come back down.
          auto quiet = toBuffer (pinkNoise (2 * (int) kRate, 8));
          // The same instance goes on with plain noise, so its attenuation has to be released from
          // the state the peak left behind.
          rig.run (quiet);
          EXPECT_LT (curveMax (*rig.res), 0.5f * peak);
          EXPECT_LT (rig.res->meterValue.load(), 0.5f * meter);
      } },
    { "depth sets the ceiling: 27 dB at 100, 16.2 dB at 60", []
      {
          for (float depthPercent : { 100.0f, 60.0f })
          {
              ResonanceRig rig;
              rig.set ("depth", depthPercent);
              rig.prepare (kRate);
              // A 60 dB peak asks for far more than is allowed, so the attenuation is driven
              // against its ceiling.
              auto buf = toBuffer (noiseWithPeak (3 * (int) kRate, 2500.0, 60.0));
              rig.run (buf);
              // 27 dB spread over 100 percent: a depth of 60 gives 16.2 dB. The small margin below
              // allows for float rounding only.
              const float ceiling = 0.27f * depthPercent;
              const float reached = maxOf (rig.res->normalStage.attenuationDb, [] (int) { return true; });
              EXPECT_LE (reached, ceiling + 1e-4f) << depthPercent;
              EXPECT_GT (reached, ceiling - 1.0f) << depthPercent;
              EXPECT_LE (rig.res->meterValue.load(), ceiling + 1e-4f);
          }
      } },
    { "nothing is cut outside the range, below 20 Hz or above 20 kHz", []
      {
          ResonanceRig rig;
          rig.set ("depth", 100.0f);
          rig.set ("lowfreq", 1000.0f);
          rig.set ("highfreq", 5000.0f);
          rig.prepare (kRate);
          auto x = pinkNoise (2 * (int) kRate, 5);
          // The peaks at 300 Hz and 12 kHz are as strong as the one inside the range, so only the
          // range can keep them from being cut.
          for (double hz : { 300.0, 2500.0, 12000.0 })
              addResonance (x, kRate, hz, 20.0, 8.0);
          auto buf = toBuffer (x);
          // A reference to the live stage, so each read below sees the state after the latest
          // block.
          const auto& stage = rig.res->normalStage;
          // A third of an octave, a factor of 1.26, is allowed for the slopes at the edges. Bins
          // below 794 Hz or above 6300 Hz must be at exactly zero.
          const double edge = std::exp2 (1.0 / 3.0);
          auto outside = [&] (int k) { const double f = k * stage.binHz; return f < 1000.0 / edge || f > 5000.0 * edge; };
          // Looks after every 4096 samples and not just at the end, so attenuation that comes and
          // goes during the run is caught as well.
          for (int start = 0; start < buf.getNumSamples(); start += 4096)
          {
              juce::AudioBuffer<float> part (buf.getArrayOfWritePointers(), 2, start, std::min (4096, buf.getNumSamples() - start));
              rig.res->process (part, {});
              ASSERT_EQ (maxOf (stage.attenuationDb, outside), 0.0f);
          }
          // Shows that the mask was working, since an idle one would pass the zero check above
          // too.
          EXPECT_GT (maxOf (stage.attenuationDb, [&] (int k) { return std::abs (k * stage.binHz - 2500.0) < 200.0; }), 3.0f);
          // The published curve, allowing for the smoothing across frequency.
          const double margin = std::exp2 (1.0 / 48.0) * 1.02;
          // With the margin, points below about 742 Hz or above about 6544 Hz must read zero. The
          // 25 Hz on either side adds room on top of the factor.
          for (int i = 0; i < ResonanceSuppressor::displayPoints; ++i)
          {
              if (curveHz (i) < 1000.0 / edge / margin - 25.0 || curveHz (i) > 5000.0 * edge * margin + 25.0)
              {
                  EXPECT_EQ (rig.res->reductionCurveDb[(size_t) i].load(), 0.0f) << curveHz (i);
              }
          }

          // Full range: a peak above 20 kHz is left alone, and so is DC.
          ResonanceRig wide;
          wide.set ("depth", 100.0f);
          wide.set ("lowfreq", 20.0f);
          wide.set ("highfreq", 20000.0f);
          wide.prepare (kRate);
          auto y = pinkNoise (2 * (int) kRate, 6);
          addResonance (y, kRate, 2500.0, 20.0, 8.0);
          // A strong tone above 20 kHz and, below, a constant offset of 0.2 give both excluded
          // regions plenty of energy.
          addSine (y, kRate, 22000.0, 0.3);
          for (auto& v : y)
              v += 0.2f;
          auto wideBuf = toBuffer (y);
          wide.run (wideBuf);
          const auto& ws = wide.res->normalStage;
          EXPECT_EQ (maxOf (ws.attenuationDb, [&] (int k) { return k == 0 || k * ws.binHz > 20000.0; }), 0.0f);
          // The peak at 2500 Hz must still be cut, otherwise the zeros just checked would prove
          // nothing.
          EXPECT_GT (maxOf (ws.attenuationDb, [] (int) { return true; }), 3.0f);
      } },
    { "protect keeps a peak inside the protected band", []
      {
          ResonanceRig rig;
          rig.set ("depth", 100.0f);
          rig.set ("protect", 100.0f);
          rig.set ("protlo", 300.0f);
          rig.set ("prothi", 1500.0f);
          rig.prepare (kRate);
          auto x = pinkNoise (3 * (int) kRate, 9);
          // Two equal peaks, one inside the protected band and one outside, show that protection
          // acts on its own band and does not switch the mask off.
          addResonance (x, kRate, 800.0, 15.0, 8.0);
          addResonance (x, kRate, 2500.0, 15.0, 8.0);
          auto buf = toBuffer (x);
          rig.run (buf);
          const auto& stage = rig.res->normalStage;
          // Full protection means zero attenuation in every bin from 300 to 1500 Hz, both edges
          // included.
          EXPECT_EQ (maxOf (stage.attenuationDb, [&] (int k) { const double f = k * stage.binHz; return f >= 300.0 && f <= 1500.0; }), 0.0f);
          EXPECT_NEAR (bandChangeDb (x, buf, 0, 2048, 700.0, 900.0), 0.0, 0.3);
          EXPECT_LT (bandChangeDb (x, buf, 0, 2048, 2300.0, 2700.0), -5.0);
      } },
    { "a steady tone below the threshold less half the knee is left alone", []
      {
          // Depth 50 and selectivity 100: threshold offset 4.5 dB, soft knee 6 dB, so a long-term
          // excess below 1.5 dB is below the knee.
          for (double amplitude : { 0.002, 0.016 })
          {
              // The louder tone is eight times the quieter one, about 18 dB more, and must be cut;
              // it shows that the quiet tone is spared because of its level.
              ResonanceRig rig;
              rig.set ("depth", 50.0f);
              rig.set ("selectivity", 100.0f);
              rig.prepare (kRate);
              auto x = pinkNoise (3 * (int) kRate, 7);
              addSine (x, kRate, 2500.0, amplitude);
              auto buf = toBuffer (x);
              const auto& stage = rig.res->normalStage;
              float most = 0.0f;
              for (int start = 0; start < buf.getNumSamples(); start += 4096)
              {
                  juce::AudioBuffer<float> part (buf.getArrayOfWritePointers(), 2, start, std::min (4096, buf.getNumSamples() - start));
                  rig.res->process (part, {});
                  // The first second is skipped for the maximum, while the audio itself still runs
                  // through so that the average can form.
                  if (start >= (int) kRate)   // once the long-term picture has settled
                      most = std::max (most, maxOf (stage.attenuationDb, [] (int) { return true; }));
              }
              // The bin nearest to the tone, found from the stage's own bin width.
              const int k = (int) std::lround (2500.0 / stage.binHz);
              if (amplitude < 0.01)
              {
                  EXPECT_GT (stage.longTermExcessDb[(size_t) k], 0.5f);   // the tone is there ...
                  EXPECT_LT (stage.longTermExcessDb[(size_t) k], 1.4f);   // ... but below the knee
                  EXPECT_LT (most, 1e-3f);   // what is left of the first second's unsettled frames
              }
              else
              {
                  EXPECT_GT (most, 3.0f);
              }
          }
      } },
    { "switching to Low mutes for 576 + 512 + 576 samples and changes the latency", []
      {
          // Mix 0 and a constant input: the output is the switch gain itself.
          ResonanceRig rig;
          rig.set ("mix", 0.0f);
          rig.set ("depth", 0.0f);
          rig.prepare (kRate);
          juce::AudioBuffer<float> buf (2, 64);
          // The block is filled with ones again before each call because processing overwrites it.
          auto runBlock = [&] { for (int c = 0; c < 2; ++c) juce::FloatVectorOperations::fill (buf.getWritePointer (c), 1.0f, 64); rig.res->process (buf, {}); };
          // 64 blocks of 64 are 4096 samples, more than the 2048 of latency, so the delayed input
          // has reached its constant value before the switch.
          for (int b = 0; b < 64; ++b)
              runBlock();
          ASSERT_EQ (buf.getSample (0, 63), 1.0f);

          rig.set ("latency", 1.0f);
          std::vector<float> gain;
          std::vector<int> latency;
          // 2560 samples, which covers the 1664 of the whole switch and leaves a stretch at full
          // gain to check.
          for (int b = 0; b < 40; ++b)
          {
              runBlock();
              for (int i = 0; i < 64; ++i)
                  gain.push_back (buf.getSample (0, i));
              latency.push_back (rig.res->getLatencySamples());
          }
          // A smooth S-curve from 0 to 1 with flat ends and 0.5 in the middle.
          auto curve = [] (double k) { return (float) (k * k * (3.0 - 2.0 * k)); };
          // The fade already moves on its first sample, 575/576 of the way up the curve, and
          // reaches exactly zero at sample 575.
          for (int i = 0; i < 576; ++i)
              ASSERT_NEAR (gain[(size_t) i], curve ((575 - i) / 576.0), 1e-5f) << i;
          for (int i = 576; i < 576 + 512; ++i)
              ASSERT_EQ (gain[(size_t) i], 0.0f) << i;
          // The fade in starts at sample 1088, right after the silence, and is back at exactly one
          // on its last sample, 1663.
          for (int i = 0; i < 576; ++i)
              ASSERT_NEAR (gain[(size_t) (1088 + i)], curve ((i + 1) / 576.0), 1e-5f) << i;
          for (size_t i = 1088 + 576; i < gain.size(); ++i)
              ASSERT_EQ (gain[i], 1.0f) << i;
          // The fade out takes 576 / 64 = 9 blocks, numbered 0 to 8, so block 9 is the first that
          // can report the new latency.
          EXPECT_EQ (latency[8], 2048);   // still fading out
          EXPECT_EQ (latency[9], 512);    // switched at the start of this block

          // Once switched, the Low stage is aligned with its own latency.
          rig.set ("mix", 100.0f);
          auto noise = toBuffer (pinkNoise (48000, 21, 0.5f));
          const auto original = noise;
          rig.run (noise, 64);
          // The comparison starts at sample 4000, well after the mix ramp of 1440 samples, and
          // pairs it with input sample 3488, 512 earlier.
          EXPECT_LT (maxAbsDifference (noise.getReadPointer (0, 4000), original.getReadPointer (0, 4000 - 512), 40000), 1e-5f);
      } },
    { "a mix change ramps over 30 ms and restarts from where it is", []
      {
          // Depth 0 with delta: the wet path is silent, so a constant input shows 1 - mix.
          ResonanceRig rig;
          rig.set ("depth", 0.0f);
          rig.set ("delta", 1.0f);
          rig.set ("mix", 0.0f);
          rig.prepare (kRate);
          // A block is 1 ms, so the 30 ms ramp takes 30 blocks or 1440 samples.
          juce::AudioBuffer<float> buf (2, 48);
          std::vector<float> out;
          auto runBlocks = [&] (int count)
          {
              for (int b = 0; b < count; ++b)
              {
                  for (int c = 0; c < 2; ++c)
                      juce::FloatVectorOperations::fill (buf.getWritePointer (c), 1.0f, 48);
                  rig.res->process (buf, {});
                  for (int i = 0; i < 48; ++i)
                      out.push_back (buf.getSample (0, i));
              }
          };
          // 4800 samples fill the dry delay with ones before the mix is moved.
          runBlocks (100);
          ASSERT_EQ (out.back(), 1.0f);
          out.clear();
          rig.set ("mix", 100.0f);
          runBlocks (10);   // a third of the ramp
          // The mix has reached only a third here, so the output stands at 2/3 when the target
          // turns back.
          rig.set ("mix", 0.0f);
          // 40 blocks cover a complete new ramp of 1440 samples with some to spare.
          runBlocks (40);
          for (int i = 0; i < 480; ++i)
              ASSERT_NEAR (out[(size_t) i], 1.0f - (i + 1) / 1440.0f, 1e-5f) << i;
          // The way back takes the full 30 ms again although only a third of the distance is left,
          // so the slope is a third of the first one. It runs from 2/3 up to 1.
          for (int i = 0; i < 1440; ++i)
              ASSERT_NEAR (out[(size_t) (480 + i)], 1.0f - (1.0f / 3.0f) * (1.0f - (i + 1) / 1440.0f), 1e-5f) << i;
          EXPECT_EQ (out[480 + 1439], 1.0f);   // lands exactly
      } },
    { "mid or side mode shapes only that component", []
      {
          const int n = 3 * (int) kRate;
          auto mid = pinkNoise (n, 31);
          auto side = pinkNoise (n, 32);
          addResonance (mid, kRate, 2500.0, 18.0, 8.0);
          addResonance (side, kRate, 2500.0, 18.0, 8.0);
          std::vector<float> left ((size_t) n), right ((size_t) n);
          // Left and right are the sum and difference, so half the sum of the outputs gives mid
          // back and half the difference gives side. Both components hold the same kind of peak,
          // so either could be cut if it were shaped.
          for (size_t i = 0; i < (size_t) n; ++i)
          {
              left[i] = mid[i] + side[i];
              right[i] = mid[i] - side[i];
          }
          for (int mode : { 1, 2 })
              for (bool delta : { false, true })
              {
                  SCOPED_TRACE (juce::String (mode == 1 ? "Mid" : "Side") + (delta ? " delta" : ""));
                  ResonanceRig rig;
                  rig.set ("depth", 100.0f);
                  rig.set ("stereo", (float) mode);
                  rig.set ("delta", delta ? 1.0f : 0.0f);
                  rig.prepare (kRate);
                  auto buf = toBuffer (left, right);
                  rig.run (buf);
                  std::vector<float> outMid ((size_t) n), outSide ((size_t) n);
                  for (int i = 0; i < n; ++i)
                  {
                      outMid[(size_t) i] = 0.5f * (buf.getSample (0, i) + buf.getSample (1, i));
                      outSide[(size_t) i] = 0.5f * (buf.getSample (0, i) - buf.getSample (1, i));
                  }
                  const auto& shaped = mode == 1 ? outMid : outSide;
                  const auto& kept = mode == 1 ? outSide : outMid;
                  const auto& keptIn = mode == 1 ? side : mid;
                  // In delta only the removed part is heard. The component that is not shaped
                  // loses nothing, so it must be silent; without delta it must be its own input
                  // delayed by 2048.
                  if (delta)
                      EXPECT_LT (maxAbsDifference (kept.data() + 2048, std::vector<float> ((size_t) n).data(), n - 2048), 1e-6f);
                  else
                      EXPECT_LT (maxAbsDifference (kept.data() + 2048, keptIn.data(), n - 2048), 1e-5f);
                  // The band measurement reads from a buffer, so the shaped component is wrapped
                  // as a single channel.
                  juce::AudioBuffer<float> shapedBuf (1, n);
                  shapedBuf.copyFrom (0, 0, shaped.data(), n);
                  const double change = bandChangeDb (mode == 1 ? mid : side, shapedBuf, 0, 2048, 2300.0, 2700.0);
                  // The cut is checked on the normal output only, since delta holds what was
                  // removed.
                  if (! delta)
                  {
                      EXPECT_LT (change, -5.0);
                  }
              }
      } },
    { "the external key steers the mask; without a sidechain the main input is analysed", []
      {
          const int n = 3 * (int) kRate;
          // The main signal is plain noise without a peak, so a cut at 2500 Hz can only come from
          // the key.
          const auto main = pinkNoise (n, 41);
          const auto keyed = toBuffer (noiseWithPeak (n, 2500.0, 20.0, 42));
          auto process = [&] (bool sc, const juce::AudioBuffer<float>* key)
          {
              ResonanceRig rig;
              rig.set ("depth", 100.0f);
              rig.set ("sc", sc ? 1.0f : 0.0f);
              rig.prepare (kRate);
              auto buf = toBuffer (main);
              rig.run (buf, 512, key);
              return buf;
          };
          const auto steered = process (true, &keyed);
          EXPECT_LT (bandChangeDb (main, steered, 0, 2048, 2300.0, 2700.0), -6.0);
          EXPECT_NEAR (bandChangeDb (main, steered, 0, 2048, 400.0, 600.0), 0.0, 0.5);

          const auto plain = process (false, nullptr);
          // The key counts only when the switch is on and a sidechain is given. With either one
          // lacking, the output must be identical to the plain run.
          for (const auto& other : { process (true, nullptr), process (false, &keyed) })
              EXPECT_EQ (maxAbsDifference (other.getReadPointer (0), plain.getReadPointer (0), n), 0.0f);

          // A key block shorter than the main block is ignored as well.
          ResonanceRig rig;
          rig.set ("depth", 100.0f);
          rig.set ("sc", 1.0f);
          rig.prepare (kRate);
          auto buf = toBuffer (main);
          juce::AudioBuffer<float> shortKey (2, 256);
          // Whole blocks only: 281 blocks of 512 make 143872 samples, and the comparison below
          // stops there as well.
          for (int start = 0; start + 512 <= n; start += 512)
          {
              juce::AudioBuffer<float> part (buf.getArrayOfWritePointers(), 2, start, 512);
              for (int c = 0; c < 2; ++c)
                  shortKey.copyFrom (c, 0, keyed, c, start, 256);
              ProcessContext context;
              context.sidechain = &shortKey;
              rig.res->process (part, context);
          }
          EXPECT_EQ (maxAbsDifference (buf.getReadPointer (0), plain.getReadPointer (0), n / 512 * 512), 0.0f);
      } },
    { "a NaN does not poison the state", []
      {
          ResonanceRig rig;
          rig.set ("depth", 100.0f);
          rig.set ("sc", 1.0f);
          rig.prepare (kRate);
          const int n = 3 * (int) kRate;
          auto x = noiseWithPeak (n);
          auto input = x;
          // Only the copy is damaged; x stays intact as the reference for the level comparisons.
          input[100] = std::numeric_limits<float>::quiet_NaN();
          input[101] = std::numeric_limits<float>::infinity();
          auto buf = toBuffer (input);
          auto key = toBuffer (input);   // the key carries them too
          rig.run (buf, 512, &key);
          for (int c = 0; c < 2; ++c)
              for (int i = 0; i < n; ++i)
                  ASSERT_TRUE (std::isfinite (buf.getSample (c, i))) << i;
          // The peak must still be cut almost three seconds after the bad samples, and the band
          // beside it left alone, which shows that the analysis recovered.
          EXPECT_LT (bandChangeDb (x, buf, 0, 2048, 2300.0, 2700.0), -6.0);
          EXPECT_NEAR (bandChangeDb (x, buf, 0, 2048, 400.0, 600.0), 0.0, 1.0);
          // No dropout while the bad samples pass through the frames.
          const float rmsIn = toBuffer (x).getRMSLevel (0, 0, 2048);
          // Output samples 2048 to 4095 are the delayed first 2048 of the input, the stretch
          // holding the bad samples. They must keep at least 80 percent of the level.
          EXPECT_GT (buf.getRMSLevel (0, 2048, 2048), 0.8f * rmsIn);
          // An average carries its value from frame to frame, so a NaN that got in would stay
          // there even when the output sounds right.
          for (float v : rig.res->normalStage.longTermAverage)
              ASSERT_TRUE (std::isfinite (v));
      } },
};

class ResonanceAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P (ResonanceAudio, At48k)
{
    // Names the scenario in the message of each failure, since the checks sit inside the table's
    // lambdas.
    SCOPED_TRACE (GetParam().name);
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P (Scenarios, ResonanceAudio, ::testing::ValuesIn (audioCases));

//==============================================================================
// Odd rates, odd shapes: finite output; a mono buffer ignores the stereo choice; channels past
// the second pass untouched.
TEST (ResonanceSuppressor, OddRatesBlocksAndChannelCounts)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        // 0.4 seconds is 3200 samples at 8 kHz, still longer than the latency of 2048 at that
        // rate.
        const int n = (int) (rate * 0.4);
        auto x = pinkNoise (n, 51, 0.5f);
        addResonance (x, rate, 1000.0, 20.0, 8.0);

        ResonanceRig rig;
        rig.set ("depth", 100.0f);
        rig.prepare (rate);
        // A buffer without samples and one without channels must both be accepted before any audio
        // has run.
        juce::AudioBuffer<float> empty (2, 0);
        rig.res->process (empty, {});
        juce::AudioBuffer<float> none (0, 16);
        rig.res->process (none, {});

        juce::AudioBuffer<float> three (3, n);
        for (int c = 0; c < 3; ++c)
            three.copyFrom (c, 0, x.data(), n);
        // Single-sample blocks put every frame boundary inside its own call.
        rig.run (three, 1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (three.getSample (c, i)));
        // The third channel is compared without a shift: it is neither processed nor delayed.
        EXPECT_EQ (maxAbsDifference (three.getReadPointer (2), x.data(), n), 0.0f);
        // Display points above Nyquist (at low rates) hold the last bin's level, never an extrapolation.
        int firstAbove = -1;
        for (int i = 0; i < ResonanceSuppressor::displayPoints; ++i)
        {
            const float v = rig.res->displaySpectrumDb[(size_t) i].load();
            ASSERT_TRUE (v > -150.0f && v < 10.0f) << i << ": " << v;
            ASSERT_TRUE (std::isfinite (rig.res->reductionCurveDb[(size_t) i].load()));
            // Only matters when half the rate lies below 20 kHz, as at 8 kHz, where points from 4
            // kHz up must all repeat the first of them.
            if (curveHz (i) >= rate / 2.0)
            {
                firstAbove = firstAbove < 0 ? i : firstAbove;
                EXPECT_FLOAT_EQ (v, rig.res->displaySpectrumDb[(size_t) firstAbove].load()) << curveHz (i);
            }
        }

        juce::AudioBuffer<float> monoOut[2];
        for (int stereoChoice : { 0, 2 })
        {
            ResonanceRig mono;
            mono.set ("depth", 100.0f);
            mono.set ("stereo", (float) stereoChoice);
            mono.prepare (rate);
            // The choices 0 and 2 land in entries 0 and 1.
            auto& buf = monoOut[stereoChoice / 2];
            buf.setSize (1, n);
            buf.copyFrom (0, 0, x.data(), n);
            mono.run (buf, 77);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buf.getSample (0, i)));
        }
        // With one channel there is no side signal to shape, so both choices must give the same
        // samples.
        EXPECT_EQ (maxAbsDifference (monoOut[0].getReadPointer (0), monoOut[1].getReadPointer (0), n), 0.0f);
        // Checks the second half for sound, because two silent outputs would be equal too.
        EXPECT_GT (monoOut[0].getMagnitude (0, n / 2, n / 2), 0.01f);
    }
}

// reset() clears lazily (the active stage now, the other when it takes over); what follows a
// reset must still sound exactly like a freshly prepared instance.
TEST (ResonanceSuppressor, ResetSoundsLikeAFreshStart)
{
    const int n = (int) kRate;
    // The history has its peaks at other frequencies than the signal that follows, so any state
    // left over would change the result.
    const auto history = toBuffer (noiseWithPeak (n, 1800.0, 18.0, 61), noiseWithPeak (n, 3100.0, 18.0, 62));
    const auto after = toBuffer (noiseWithPeak (2 * n, 2500.0, 15.0, 63), noiseWithPeak (2 * n, 2500.0, 15.0, 64));

    auto play = [&] (ResonanceRig& rig)
    {
        // Works on a copy, so both instances are played the same input; first and second are views
        // of its two halves.
        auto buf = after;
        juce::AudioBuffer<float> first (buf.getArrayOfWritePointers(), 2, 0, n);
        rig.run (first);
        rig.set ("latency", 1.0f);   // the stage that sat idle through the reset takes over
        juce::AudioBuffer<float> second (buf.getArrayOfWritePointers(), 2, n, n);
        rig.run (second);
        return buf;
    };

    ResonanceRig used;
    used.set ("depth", 100.0f);
    used.prepare (kRate);
    // Low runs first and Normal second, so both stages hold old state and the instance ends in
    // Normal, where a fresh one starts.
    for (float latencyChoice : { 1.0f, 0.0f })
    {
        used.set ("latency", latencyChoice);
        auto buf = history;
        used.run (buf);
    }
    used.res->reset();
    const auto afterReset = play (used);

    ResonanceRig fresh;
    fresh.set ("depth", 100.0f);
    fresh.prepare (kRate);
    const auto afterPrepare = play (fresh);

    // Both halves must match to the bit, including the fade into the Low stage and everything that
    // stage puts out afterwards.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (maxAbsDifference (afterReset.getReadPointer (c), afterPrepare.getReadPointer (c), 2 * n), 0.0f);
    EXPECT_EQ (used.res->getLatencySamples(), 512);
}

} // namespace
} // namespace vh::test
