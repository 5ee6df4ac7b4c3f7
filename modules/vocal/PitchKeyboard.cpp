/*
 * Shows one octave of piano keys and lets a click change whether a note is allowed. The
 * constructor watches the key, the scale and the twelve note parameters and repaints when they
 * change. Painting and clicking both take their geometry from keySlot, and both compare the plain
 * scale mask with the mask after overrides. mouseDown writes just the note parameter; the new look
 * comes back through the watcher.
 */
#include "modules/vocal/PitchPanel.h"
#include "modules/vocal/PitchCorrect.h"
#include "core/ParamDeclarer.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

namespace
{
const juce::Colour lineColour (0xff30343bu);
const juce::Colour dimText (0xff9a9ea8u);
const juce::Colour lightText (0xfff3f4f7u);
const juce::Colour ivory (0xffe2e0dau);
const juce::Colour ink (0xff111214u);
const juce::Colour red (0xffff3b30u);

constexpr int whiteKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int blackKeys[5] = { 1, 3, 6, 8, 10 };
// The white-key edge each black key is centred on, counted from the left: 1 lies between C and D,
// 4 between F and G. The order must match blackKeys.
constexpr int blackBoundaries[5] = { 1, 2, 4, 5, 6 };
const char* const whiteNames[7] = { "C", "D", "E", "F", "G", "A", "B" };

bool isBlack (int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }
} // namespace

PitchKeyboard::PitchKeyboard (PitchCorrect& m, juce::AudioProcessorValueTreeState& s, juce::Colour a)
    : module (m), state (s), accent (a)
{
    juce::StringArray ids { paramId (module.id, "key"), paramId (module.id, "scale") };
    for (int n = 0; n < 12; ++n)
        ids.add (paramId (module.id, "note" + juce::String (n)));
    watcher = std::make_unique<spaceui::ParamWatcher> (state, ids, [this] { repaint(); });
}

// The watcher's callback uses this object, so the watcher goes first.
PitchKeyboard::~PitchKeyboard() { watcher.reset(); }

juce::Rectangle<float> PitchKeyboard::keySlot (int pc) const
{
    const float kw = (float) juce::jmax (getWidth() - 2, 0) / 7.0f;
    const float kh = (float) juce::jmax (getHeight() - 2, 0);
    for (int i = 0; i < 7; ++i)
        if (whiteKeys[i] == pc)
            return { 1.0f + (float) i * kw, 1.0f, kw, kh };
    // With kw at 40, C# starts at 1 + 0.68 * 40 = 28.2 and is 25.6 wide, which centres it on the
    // white-key edge at 41.
    for (int i = 0; i < 5; ++i)
        if (blackKeys[i] == pc)
            return { 1.0f + ((float) blackBoundaries[i] - 0.32f) * kw, 1.0f, 0.64f * kw, 0.6f * kh };
    return {};
}

int PitchKeyboard::keyAt (juce::Point<float> p) const
{
    // The right edge is excluded, so a point on the edge between two white keys belongs to the
    // right one alone.
    auto hits = [&p] (juce::Rectangle<float> r)
    { return p.x >= r.getX() && p.x < r.getRight() && p.y >= 1.0f && p.y < r.getBottom(); };
    // Black keys overlap the white ones, so they must be tested first.
    for (int pc : blackKeys)
        if (hits (keySlot (pc)))
            return pc;
    for (int pc : whiteKeys)
        if (hits (keySlot (pc)))
            return pc;
    return -1;
}

void PitchKeyboard::mouseDown (const juce::MouseEvent& e)
{
    const int pc = keyAt (e.position);
    if (pc < 0)
        return;
    auto* parameter = state.getParameter (paramId (module.id, "note" + juce::String (pc)));
    if (parameter == nullptr)
        return;

    // A double click keeps this value and so clears the override. Its first press arrives as a
    // single click and has already flipped the note.
    float value = 0.0f;   // "Scale"
    if (e.getNumberOfClicks() < 2)
    {
        // In scale and allowed gives "Off", out of scale and not allowed gives "On". In the other
        // two cases an override causes the difference, and going back to "Scale" undoes it.
        const bool inScale = scaleMask ((int) std::lround (module.key.get()), (int) std::lround (module.scale.get()))[(size_t) pc];
        const bool allowed = activeNoteMask (module)[(size_t) pc];
        // Flip whether the note is allowed, with an explicit override only where the scale alone
        // would not give that.
        if (inScale && allowed)
            value = 2.0f;   // "Off"
        else if (! inScale && ! allowed)
            value = 1.0f;   // "On"
    }
    // The gesture pair lets the host record the click as one complete edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

void PitchKeyboard::paint (juce::Graphics& g)
{
    const auto allowed = activeNoteMask (module);
    const auto inScale = scaleMask ((int) std::lround (module.key.get()), (int) std::lround (module.scale.get()));
    const float targetNow = module.targetPitch.load();
    // Rounded to the nearest note, then folded into one octave: 61.6 gives 62 and class 2, which
    // is D. -1 matches no key, so no bar is drawn.
    const int targetClass = targetNow >= 0.0f ? (int) std::lround (targetNow) % 12 : -1;

    auto drawKey = [&] (int pc, const char* name)
    {
        const auto slot = keySlot (pc);
        const bool black = isBlack (pc);
        const bool on = allowed[(size_t) pc];
        // Drawn 1 pixel in from each side of the slot; clicks in that gap still count, because
        // keyAt uses the whole slot.
        const juce::Rectangle<float> key (slot.getX() + 1.0f, 1.0f, juce::jmax (slot.getWidth() - 2.0f, 0.0f), slot.getHeight());
        if (black)
            g.setColour (on ? accent.withSaturation (accent.getSaturation() * 0.75f) : juce::Colour (0xff0d0e10u));
        else
            g.setColour (on ? ivory.interpolatedWith (accent, 0.18f) : juce::Colour (0xff23262cu));
        g.fillRoundedRectangle (key, 3.0f);

        if (pc == targetClass)
        {
            const auto bar = juce::Rectangle<float> (key.getX() + 3.0f, key.getBottom() - 6.0f, juce::jmax (key.getWidth() - 6.0f, 0.0f), 6.0f);
            g.setColour (black ? lightText
                               : juce::Colour ((juce::uint8) juce::roundToInt (accent.getRed() / 1.3f),
                                               (juce::uint8) juce::roundToInt (accent.getGreen() / 1.3f),
                                               (juce::uint8) juce::roundToInt (accent.getBlue() / 1.3f), accent.getAlpha()));
            g.fillRoundedRectangle (bar, 2.0f);
        }
        g.setColour (lineColour);
        g.drawRoundedRectangle (key, 3.0f, 1.0f);

        // The dot marks an override that changes the scale's answer: accent for a note added, red
        // for one taken out. An override that agrees with the scale shows none.
        if (on != inScale[(size_t) pc])
        {
            g.setColour (on ? accent : red);
            g.fillEllipse (key.getCentreX() - 2.5f, 5.5f, 5.0f, 5.0f);
        }
        if (name != nullptr)
        {
            g.setFont (ui::uiFont (on, 10.0f));
            g.setColour (on ? ink : ui::atAlpha (dimText, 0.5f));
            g.drawText (name, juce::Rectangle<float> (key.getX(), key.getBottom() - 20.0f, key.getWidth(), 20.0f),
                        juce::Justification::centred, false);
        }
    };
    // White keys come first, so that the black keys cover them.
    for (int i = 0; i < 7; ++i)
        drawKey (whiteKeys[i], whiteNames[i]);
    for (int pc : blackKeys)
        drawKey (pc, nullptr);
}

} // namespace vh
