/*
 * Builds and lays out the pitch module's panel, in a full and a compact form, and supplies the
 * note names the other views print. The constructor decides which children exist; history,
 * keyboard, the two choice bars and the MIDI combo stay null in the compact form, so layout and
 * paint branch on compact before they touch them. Parameter changes reach the latency text through
 * modeWatcher, while the held MIDI note is polled by a timer. The layouts also store the MIDI text
 * areas that paint and the timer use later.
 */
#include "modules/vocal/PitchPanel.h"
#include "modules/vocal/PitchCorrect.h"
#include "core/NumberText.h"
#include "core/ParamDeclarer.h"
#include "ui/Fonts.h"
#include "ui/KnobHelpers.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh
{

namespace
{
const juce::Colour dimText (0xff9a9ea8u);
const juce::Colour violet (0xff8c7bffu);
} // namespace

juce::String pitchText (float note)
{
    // Written as a negation so that NaN is caught along with negative notes.
    if (! (note >= 0.0f))
        return "-";
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = (int) std::lround (note);
    // Octaves are numbered so that 60 is C4: 60 / 12 - 1 = 4. Note 69 has 69 % 12 = 9 and reads
    // A4.
    return juce::String (names[n % 12]) + juce::String (n / 12 - 1);
}

// Shares the width equally among the components that are present and visible. Null entries are
// allowed, and hidden ones keep their old bounds and take no space.
void layoutCaldrinPanel (juce::Point<int> origin, juce::Point<int> size, const std::array<juce::Component*, 3>& row)
{
    int count = 0;
    for (auto* c : row)
        if (c != nullptr && c->isVisible())
            ++count;
    // Also keeps the division below from dividing by zero.
    if (count == 0)
        return;
    // Whole-pixel division: 500 pixels for three components give 166 each, and the 2 left over
    // stay empty on the right.
    const int width = juce::jmax (size.x, 0) / count;
    int x = origin.x;
    int left = juce::jmax (size.x, 0);
    for (auto* c : row)
        if (c != nullptr && c->isVisible())
        {
            const int w = juce::jmin (width, left);
            c->setBounds (x, origin.y, w, juce::jmax (size.y, 0));
            x += w;
            left -= w;
        }
}

// ---- Panel ----------------------------------------------------------------------------------------

PitchPanel::PitchPanel (PitchCorrect& m, ModuleUIContext& context)
    : module (m), processor (context.processor), state (*context.state), accent (context.accent), compact (context.compact)
{
    auto id = [this] (const char* key) { return paramId (module.id, key); };
    const KnobBundle bundle { state, module, *this, accent, compact };

    noteMeter = std::make_unique<PitchNoteMeter> (module, accent, compact);
    addAndMakeVisible (*noteMeter);
    keyCombo = std::make_unique<spaceui::ParamCombo> (state, id ("key"));
    scaleCombo = std::make_unique<spaceui::ParamCombo> (state, id ("scale"));
    for (auto* combo : { keyCombo.get(), scaleCombo.get() })
    {
        combo->getProperties().set ("vh_accent", ui::accentProperty (accent));
        addAndMakeVisible (*combo);
    }
    retuneKnob = std::make_unique<ui::Knob> (state, id ("retune"), "Retune Speed", false, accent, compact);
    addAndMakeVisible (*retuneKnob);
    addCompactKnob (humanizeKnob, bundle, "humanize", "Humanize");

    if (! compact)
    {
        history = std::make_unique<PitchHistory> (module, accent);
        addAndMakeVisible (*history);
        keyboard = std::make_unique<PitchKeyboard> (module, state, accent);
        addAndMakeVisible (*keyboard);
        inputBar = std::make_unique<ui::ChoiceBar> (state, id ("input"), juce::String(), accent);
        modeBar = std::make_unique<ui::ChoiceBar> (state, id ("mode"), juce::String(), accent);
        addAndMakeVisible (*inputBar);
        addAndMakeVisible (*modeBar);
        addCompactKnob (flexKnob, bundle, "flex", "Flex");
        addCompactKnob (vibratoKnob, bundle, "vibrato", "Natural Vibrato");
        addCompactKnob (transposeKnob, bundle, "transpose", "Transpose");
        addCompactKnob (mixKnob, bundle, "mix", "Mix");
        addCompactKnob (formantKnob, bundle, "formant", "Formant");
    }

    resetButton.setButtonText ("Reset notes");
    resetButton.onClick = [this] { resetNotes(); };
    resetButton.getProperties().set ("vh_accent", ui::accentProperty (accent));
    // Added hidden, then shown in the full form alone; the compact layout gives this button no
    // bounds.
    addChildComponent (resetButton);
    resetButton.setVisible (! compact);

    // midiCombo doubles as the sign that MIDI is offered: paint and layoutFull test it before they
    // handle the label and status, and the timer runs only when it was made.
    if (! compact && module.midiEnabled && state.getParameter (id ("midi")) != nullptr)
    {
        midiCombo = std::make_unique<spaceui::ParamCombo> (state, id ("midi"));
        midiCombo->getProperties().set ("vh_accent", ui::accentProperty (accent));
        addAndMakeVisible (*midiCombo);
        // The held note is not a parameter, so no watcher reports it and it is polled ten times a
        // second.
        startTimer (100);
    }

    // The module takes a new mode or input type at a block start by itself; re-preparing the
    // whole processor here would stop the audio and drop the other modules' states for nothing.
    modeWatcher = std::make_unique<spaceui::ParamWatcher> (state, juce::StringArray { id ("input"), id ("mode") },
                                                           [this] { repaint(); });
}

PitchPanel::~PitchPanel()
{
    stopTimer();
    // Its callback repaints this panel, so it is removed before the other members go.
    modeWatcher.reset();
}

void PitchPanel::resetNotes()
{
    for (int n = 0; n < 12; ++n)
        if (auto* p = state.getParameter (paramId (module.id, "note" + juce::String (n))))
        {
            p->beginChangeGesture();
            // Value 0 is "Scale", which drops the override. Each note gets its own gesture, so a
            // host sees twelve separate edits.
            p->setValueNotifyingHost (p->convertTo0to1 (0.0f));
            p->endChangeGesture();
        }
}

juce::String PitchPanel::latencyText() const
{
    // Without a bound mode parameter, mode 0 is assumed.
    const int mode = module.mode.value != nullptr ? (int) std::lround (module.mode.get()) : 0;
    if (mode != module.preparedMode.load())
        return "restart playback to apply the new latency";
    // 480 samples at 48 kHz give 10 ms. The lower limit of 1.0 avoids a division by zero while the
    // sample rate is still 0.
    const double ms = module.getLatencySamples() * 1000.0 / juce::jmax (module.sampleRate.load(), 1.0);
    return "latency " + text1 (ms, Tie::Printf) + " ms";
}

// Depends on nothing but the midi mode and the held note, the two values timerCallback compares; a
// further input here would need to be compared there too.
juce::String PitchPanel::midiStatusText() const
{
    const int midiMode = (int) std::lround (module.midi.get());
    if (midiMode == 0)
        return "off - MIDI is ignored";
    const int held = module.heldNote.load();
    if (held < 0)
        return "no notes held - following the scale";
    return "tuning to " + pitchText ((float) held) + (midiMode == 1 ? " (any octave)" : "");
}

juce::Colour PitchPanel::midiStatusColour() const
{
    return (int) std::lround (module.midi.get()) != 0 && module.heldNote.load() >= 0 ? violet : dimText;
}

// A strip 360 wide that ends 6 pixels from the right edge, just below the history.
juce::Rectangle<int> PitchPanel::latencyArea() const
{
    const int top = history != nullptr ? history->getBottom() + 2 : 2;
    return { getWidth() - 6 - 360, top, 360, 14 };
}

void PitchPanel::timerCallback()
{
    const int held = module.heldNote.load();
    const int midiMode = (int) std::lround (module.midi.get());
    if (held != lastHeldNote || midiMode != lastMidiMode)
    {
        lastHeldNote = held;
        lastMidiMode = midiMode;
        // Repaints the status line alone, and just when its text or colour can have changed.
        repaint (midiStatusArea);
    }
}

void PitchPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;
    g.setFont (ui::monoFont (10.5f));
    g.setColour (dimText);
    g.drawText (latencyText(), latencyArea(), juce::Justification::centredRight, false);

    if (midiCombo != nullptr)
    {
        g.setFont (ui::uiFont (true, 11.0f));
        g.setColour (dimText);
        g.drawText ("MIDI notes", midiLabelArea.withWidth (juce::jmin (88, midiLabelArea.getWidth())),
                    juce::Justification::centredLeft, false);
        g.setFont (ui::monoFont (10.0f));
        g.setColour (midiStatusColour());
        g.drawText (midiStatusText(), midiStatusArea, juce::Justification::centredLeft, false);
    }
}

void PitchPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

// Each size is the smaller of its wanted value and what is left, which is then reduced, so no size
// goes negative in a small panel. Whatever is taken first keeps its size longest.
void PitchPanel::layoutFull()
{
    using juce::jmax;
    using juce::jmin;
    const int W = jmax (getWidth() - 12, 0);
    const int H = jmax (getHeight() - 8, 0);

    // Top row: key, scale, then the input and mode bars from the right edge.
    const int top = jmin (H, 32);
    const int rowHeight = jmax (top - 2, 0);
    const int k = jmin (W, 90);
    int rest = W - k;
    const int g1 = jmin (rest, 8);
    rest -= g1;
    const int s = jmin (rest, 200);
    rest -= s;
    rest -= jmin (rest, 20);
    keyCombo->setBounds (6, 5, k, rowHeight);
    scaleCombo->setBounds (6 + k + g1, 5, s, rowHeight);
    // The mode bar takes its width before the input bar, though it stands to the right of it, so
    // the input bar shrinks first. At a panel width of 956 both fit, with 112 pixels to spare.
    const int m = jmin (rest, 170);
    rest -= m;
    const int g3 = jmin (rest, 14);
    rest -= g3;
    const int iw = jmin (rest, 330);
    modeBar->setBounds (6 + W - m, 5, m, rowHeight);
    inputBar->setBounds (6 + W - m - g3 - iw, 5, iw, rowHeight);

    // Second row: note meter and history.
    int restH = H - top;
    const int g2 = jmin (restH, 8);
    restH -= g2;
    const int y2 = top + g2 + 4;
    // The meter and the history share this height, so whatever is left below it goes to the third
    // band. For a panel 556 high that is 262 pixels after the gap.
    const int v = jmin (restH, 236);
    restH -= v;
    const int u = jmin (W, 270);
    noteMeter->setBounds (6, y2, u, v);
    int restW = W - u;
    const int gh = jmin (restW, 8);
    history->setBounds (6 + u + gh, y2, restW - gh, v);

    // Third band: keyboard, reset and MIDI on the left; the knobs on the right.
    const int gb = jmin (restH, 10);
    const int t = y2 + v + gb;
    const int b = restH - gb;
    const int B = jmin (b, 184);
    // The 34 pixels kept free under the keyboard hold a 6 pixel gap, the 24 pixel reset button and
    // 4 pixels below it.
    keyboard->setBounds (6, t, u, jmax (B - 34, 0));
    resetButton.setBounds (6 + (u - 120) / 2, t + B - 28, 120, 24);
    if (midiCombo != nullptr)
    {
        // Height left under the reset button: with b = 262 and B = 184 it is 262 - 150 - 30 = 82.
        // It can be negative in a low panel, hence the limits at 0 below.
        const int C = b - (B - 34) - 30;
        const int D = jmax (jmin (C, 8), 0);
        const int y = t + B - 4 + D;
        const int e = jmax (jmin (C - D, 24), 0);
        midiLabelArea = { 6, y, u, e };
        midiCombo->setBounds (98, y, 130, e);
        // Same width as the left column; paint draws the status text here and the timer repaints
        // it, so both depend on this assignment.
        midiStatusArea = { 6, y + e + 4, u, jmax (jmin (C - D - e, 18) - 4, 0) };
    }

    // Counted from the left column and not from the history, so the knobs start 18 pixels after
    // it, where the history starts after 8.
    const int gr = jmin (restW, 18);
    restW -= gr;
    const int x0 = 6 + u + gr;
    const int rw = jmin (restW, 200);
    const int rh = jmin (b, 200);
    // Centred vertically in the band: 262 high with a 200 pixel knob leaves 31 above it.
    retuneKnob->setBounds (x0, t + (b - rh) / 2, rw, rh);
    restW -= rw;
    const int gk = jmin (restW, 8);
    restW -= gk;
    const int xs = x0 + rw + gk;
    // Each knob row gets half the band less 4 pixels, which is 127 for a band of 262. Halves under
    // 5 pixels collapse to 0.
    const int h1 = b / 2 < 5 ? 0 : b / 2 - 4;
    layoutCaldrinPanel ({ xs, t + 2 }, { restW, h1 }, { humanizeKnob.get(), flexKnob.get(), vibratoKnob.get() });
    layoutCaldrinPanel ({ xs, t + b / 2 + 2 }, { restW, jmax (b - b / 2 - 4, 0) },
                        { transposeKnob.get(), formantKnob.get(), mixKnob.get() });
}

// Three rows: the combos, the note meter and two knobs. The knobs get the remainder of the halved
// height, so an odd pixel goes to them. At 300 by 230 the meter is 99 high and the knob row 97
// after its gap.
void PitchPanel::layoutCompact()
{
    using juce::jmax;
    using juce::jmin;
    const int W = jmax (getWidth() - 8, 0);
    const int H = jmax (getHeight() - 4, 0);
    const int r = jmin (H, 24);
    const int g = jmin (H - r, 4);
    const int k = jmin (W, 64);
    keyCombo->setBounds (4, 2, k, r);
    const int gs = jmin (W - k, 4);
    scaleCombo->setBounds (4 + k + gs, 2, W - k - gs, r);
    const int h1 = (H - r - g) / 2;
    noteMeter->setBounds (4, r + g + 2, W, h1);
    const int h2 = H - r - g - h1;
    const int gk = jmin (h2, 2);
    layoutCaldrinPanel ({ 4, r + g + 2 + h1 + gk }, { W, h2 - gk }, { retuneKnob.get(), humanizeKnob.get(), nullptr });
}

// ---- Module slots ---------------------------------------------------------------------------------

std::unique_ptr<juce::Component> PitchCorrect::createPanel (ModuleUIContext& context)
{
    // PitchPanel dereferences the state in its constructor, so without one the base class supplies
    // the panel.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<PitchPanel> (*this, context);
}

// The full size gives every item in layoutFull its wanted width and height; a smaller one makes
// the limits there take effect.
juce::Point<int> PitchCorrect::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 956, 556 };
}

} // namespace vh
