// Real-time factor of the vocal glue alone (stereo noise, 48 kHz, 512-sample blocks, handles on
// plain atomics at their defaults): the Beat role with no vocal linked, the Beat role carving for a
// singing vocal published in its link channel every block, and the Vocal role with its whole chain
// (ride, tone, glue, plate, output safety). Best of five passes.
#include "modules/glue/WendalGlue.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
volatile float sink = 0.0f;

void benchGlue (float roleValue, bool vocalLinked, const char* label)
{
    constexpr double fs = 48000.0;
    constexpr int block = 512, totalSeconds = 10;
    auto glue = std::make_unique<vh::WendalGlue>();
    std::atomic<float> role { roleValue }, link { 3.0f }, pocket { 100.0f };
    std::atomic<float> wend { 60.0f }, sit { 1.5f }, range { 9.0f }, tone { 60.0f }, room { 50.0f }, amount { 45.0f },
                       space { 35.0f }, autoSpace { 1.0f };
    glue->roleParam.value = &role;
    glue->linkParam.value = &link;
    glue->pocketParam.value = &pocket;
    glue->wendParam.value = &wend;
    glue->sitParam.value = &sit;
    glue->rangeParam.value = &range;
    glue->toneParam.value = &tone;
    glue->roomParam.value = &room;
    glue->glueParam.value = &amount;
    glue->spaceParam.value = &space;
    glue->autoSpaceParam.value = &autoSpace;
    glue->prepare (fs, block, 2);

    static const int partner = 0;
    vh::GlueVocalHalf vocal;
    vocal.activity = 1.0f;
    std::fill (std::begin (vocal.bandDb), std::end (vocal.bandDb), 0.0f);

    juce::AudioBuffer<float> audio (2, block);
    juce::Random rng (9);
    const int blocks = (int) (totalSeconds * fs / block);
    double busy = 1e9;
    for (int pass = 0; pass < 5; ++pass)
    {
        double passBusy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            if (vocalLinked)
                vh::publishVocal (vh::glueLinkTable().channels[3], vocal, vh::glueClockMs(), &partner);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    audio.setSample (c, i, 0.5f * (rng.nextFloat() - 0.5f));
            const auto start = Clock::now();
            glue->process (audio, {});
            passBusy += std::chrono::duration<double> (Clock::now() - start).count();
        }
        busy = std::min (busy, passBusy);
    }
    sink = sink + audio.getSample (0, 0);
    std::printf ("WendalGlue %-22s stereo 48 kHz / 512: %7.1f x real time (%.2f us per block)\n", label,
                 totalSeconds / busy, 1e6 * busy / blocks);
}
} // namespace

int main()
{
    benchGlue (1.0f, false, "Beat, no vocal");
    benchGlue (1.0f, true, "Beat, carving");
    benchGlue (0.0f, false, "Vocal");
    return 0;
}
