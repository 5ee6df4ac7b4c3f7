#include "modules/vocal_extra/Exciter.h"
#include "core/FrequencyText.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
struct ExciterStart
{
    float freqHz, amountBase, character, body;
};

// Where each kind of source usually wants its harmonics, by source class (1 vocal .. 7 full mix).
ExciterStart startFor (int sourceClass) noexcept
{
    switch (sourceClass)
    {
        case 1: return { 3500.0f, 22.0f, 35.0f, 0.0f };
        case 2: return { 5000.0f, 15.0f, -10.0f, 0.0f };
        case 3: return { 1500.0f, 18.0f, 20.0f, 35.0f };
        case 4: return { 2500.0f, 22.0f, -30.0f, 0.0f };
        case 5:
        case 6: return { 4000.0f, 18.0f, 0.0f, 0.0f };
        case 7: return { 6000.0f, 10.0f, 10.0f, 0.0f };
        default: return { 4000.0f, 20.0f, 0.0f, 0.0f };
    }
}
} // namespace

// A dull top (little air) asks for more harmonics, up to one and a half times the class's amount,
// a bright one for as little as half. Upper mids that already stand out take 30 % less and lean
// towards the sweeter even harmonics.
void Exciter::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const auto start = startFor (a.sourceClass);
    float character = start.character;

    const float airDb = std::isnan (a.airRatio) ? -30.0f : a.airRatio;
    const float g = (-30.0f - airDb) * 0.125f;
    const float factor = g < -1.0f ? 0.5f : 1.0f + 0.5f * std::min (g, 1.0f);
    float amountValue = factor * start.amountBase;
    amountValue = amountValue < 5.0f ? 5.0f : std::min (amountValue, 45.0f);

    if (a.harshRatio > 2.0f)
    {
        amountValue *= 0.7f;
        if (character < 20.0f)
            character = 20.0f;
    }

    out.set (paramId (id, "freq"), start.freqHz);
    out.set (paramId (id, "amount"), std::round (amountValue));
    out.set (paramId (id, "char"), character);
    out.set (paramId (id, "body"), start.body);
    out.set (paramId (id, "mix"), 100.0f);

    const char* flavour = character > 15.0f    ? "even harmonics: sweet, not edgy"
                          : character < -15.0f ? "odd harmonics: bite and presence"
                                               : "balanced harmonics";
    out.note ("Exciter above " + formatFrequency (start.freqHz) + ", " + textInt (amountValue) + "% - " + flavour);
}

} // namespace vh
