/*
 * Builds the on-screen controls of the compressor and places them in a full or a compact layout.
 * The ratio buttons follow their parameter through an attachment: a click only sets the parameter,
 * and the attachment's callback then updates the lit cell and repaints. The panel binds its other
 * controls by parameter id, and a timer polls the revision and meter choices to swap the stripe
 * and the needles. Captions are placed from the children's current bounds, so painting relies on
 * the layout having run. The panel and its needle callbacks hold references to the module, which
 * must outlive them.
 */
#include "modules/dynamics_eq/FetPanel.h"
#include "modules/dynamics_eq/FetComp.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"
#include "ui/TrackedText.h"
#include "ui/SidechainInput.h"

namespace vh
{

// ---- Ratio buttons ------------------------------------------------------------------------

FetRatioButtons::FetRatioButtons (juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                                  juce::Colour accentColour, bool compactLayout)
    : accent (accentColour), compact (compactLayout)
{
    // A missing parameter leaves attachment null; index then stays 0 and mouseDown returns early.
    if (auto* p = state.getParameter (paramId))
    {
        // The callback receives the plain choice number, not the normalised 0..1 value, so
        // rounding gives the choice index directly.
        attachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float v) {
            index = juce::roundToInt (v);
            repaint();
        });
        // Fetches the current value now, because the attachment otherwise reports only later
        // changes.
        attachment->sendInitialUpdate();
    }
}

FetRatioButtons::~FetRatioButtons()
{
    // The callback captures this and calls repaint, so it is detached first, while the component
    // is still whole.
    attachment.reset();
}

// Divides in float so that the six cells tile the component without rounding gaps. In the full
// layout a 178 px column gives cells of about 29.7 px.
juce::Rectangle<float> FetRatioButtons::cellBounds (int cell) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    return compact ? juce::Rectangle<float> ((float) cell * w / 6.0f, 0.0f, w / 6.0f, h)
                   : juce::Rectangle<float> (0.0f, (float) cell * h / 6.0f, w, h / 6.0f);
}

// Rectangle::contains excludes the right and bottom edges, so a point on a shared border belongs
// to the later cell.
int FetRatioButtons::cellAt (juce::Point<float> position) const
{
    for (int cell = 0; cell < 6; ++cell)
        if (cellBounds (cell).contains (position))
            return cell;
    return -1;
}

// Compares choice numbers, not cell positions: choice 0 lights cell 1, labelled "4". With ALL
// (choice 4), cell 5 lights through the first test and cells 1 to 4 through the second, which
// leaves only "2" dark.
bool FetRatioButtons::isLit (int cell) const noexcept
{
    return index == choiceOfCell[cell] || (index == FetComp::allMode && cell >= 1 && cell <= 4);
}

void FetRatioButtons::mouseDown (const juce::MouseEvent& e)
{
    const int cell = cellAt (e.position);
    if (cell < 0 || attachment == nullptr)
        return;
    // Wraps the change in a begin and end gesture, so a host sees one complete edit. index is not
    // touched here; it changes when the attachment calls back.
    attachment->setValueAsCompleteGesture ((float) choiceOfCell[cell]);
}

void FetRatioButtons::paint (juce::Graphics& g)
{
    const auto white = juce::Colours::white;
    for (int cell = 0; cell < 6; ++cell)
    {
        // Only the drawing is shrunk. cellAt tests the full cell, so a click in the gap between
        // two buttons still selects one.
        const auto r = ui::shrunk (cellBounds (cell), 2.0f);
        const bool lit = isLit (cell);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle (r.translated (0.0f, 1.5f), 4.0f);
        if (lit)
        {
            // The glow is larger than the button and must be drawn before the body, which covers
            // its middle.
            g.setColour (accent.withAlpha ((juce::uint8) 0x47));
            g.fillRoundedRectangle (r.expanded (2.5f), 6.0f);
            const auto shifted = ui::partnerColour (accent).withAlpha (accent.getAlpha());
            g.setGradientFill (juce::ColourGradient (accent, r.getTopLeft(), shifted, r.getBottomRight(), false));
            g.fillRoundedRectangle (r, 4.0f);
            // The highlight fades to transparent at the vertical centre, so only the upper half is
            // brightened.
            g.setGradientFill (juce::ColourGradient (white.withAlpha ((juce::uint8) 0x38), r.getCentreX(), r.getY(),
                                                     white.withAlpha ((juce::uint8) 0), r.getCentreX(), r.getCentreY(), false));
            g.fillRoundedRectangle (r, 4.0f);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d44u), r.getCentreX(), r.getY(),
                                                     juce::Colour (0xff1f2125u), r.getCentreX(), r.getBottom(), false));
            g.fillRoundedRectangle (r, 4.0f);
        }
        g.setColour (white.withAlpha ((juce::uint8) (lit ? 0x59 : 0x1a)));
        g.drawRoundedRectangle (ui::shrunk (r, 0.5f), 4.0f, 1.0f);

        g.setColour (ui::Palette::text.withAlpha ((juce::uint8) (lit ? 0xff : 0xd9)));
        // Text scales with the button height until about 27 px, where the 13 px cap takes over.
        g.setFont (ui::uiFont (true, juce::jmin (0.48f * r.getHeight(), 13.0f)));
        g.drawText (labels[cell], r, juce::Justification::centred, false);
    }
}

// ---- Panel ----------------------------------------------------------------------------------

namespace
{
    // Ids combine the module's own id with the key, so each control binds to this instance's
    // parameters.
    juce::String fetId (const FetComp& m, const char* key) { return paramId (m.id, key); }
}

// Members are initialised in header order, whatever the order here. The needle lambdas capture the
// module through m, not the constructor's frame, so they remain valid after construction. mixKnob
// stays null when the module has no mix, and the layouts test for that.
FetPanel::FetPanel (FetComp& m, ModuleUIContext& ctx)
    : module (m),
      compact (ctx.compact),
      heritage (ctx.heritage),
      accent (ctx.accent),
      inputKnob (*ctx.state, fetId (m, "input"), "Input", ctx.heritage, ctx.accent, ctx.compact),
      outputKnob (*ctx.state, fetId (m, "output"), "Output", ctx.heritage, ctx.accent, ctx.compact),
      attackKnob (*ctx.state, fetId (m, "attack"), "Attack", ctx.heritage, ctx.accent, true),
      releaseKnob (*ctx.state, fetId (m, "release"), "Release", ctx.heritage, ctx.accent, true),
      mixKnob (m.mixEnabled ? std::make_unique<ui::Knob> (*ctx.state, fetId (m, "mix"), "Mix", ctx.heritage, ctx.accent, true)
                            : nullptr),
      ratioButtons (*ctx.state, fetId (m, "ratio"), ctx.accent, ctx.compact),
      revBar (*ctx.state, fetId (m, "rev"), {}, ctx.accent),
      schpfBar (*ctx.state, fetId (m, "schpf"), {}, ctx.accent),
      meterBar (*ctx.state, fetId (m, "meter"), {}, ctx.accent),
      extscToggle (*ctx.state, fetId (m, "extsc"), "Ext SC", ctx.accent),
      linkToggle (*ctx.state, fetId (m, "link"), "Link", ctx.accent),
      grNeedle ([&m] { return m.meterValue.load(); }, true, "GAIN REDUCTION"),
      outputNeedle ([&m] { return m.outputVuDb.load(); }, false, "OUTPUT VU")
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &inputKnob, &outputKnob, &attackKnob, &releaseKnob })
        addAndMakeVisible (c);
    if (mixKnob != nullptr)
        addAndMakeVisible (*mixKnob);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &ratioButtons, &revBar, &schpfBar, &meterBar, &extscToggle, &linkToggle, &grNeedle })
        addAndMakeVisible (c);
    // Without a sidechain input the switch stays in place but is marked unavailable, with the
    // reason attached.
    if (! ui::hasSidechainInput (ctx))
        extscToggle.setUnavailable (ui::noSidechainReason);
    // Added hidden, because the two needles share one place. The first timer tick swaps them if
    // the meter choice asks for output.
    addChildComponent (outputNeedle);

    // These four get no bounds in layoutCompact. The meter choice still decides which needle
    // shows, even though its bar is hidden.
    if (compact)
        for (juce::Component* c : std::initializer_list<juce::Component*> { &schpfBar, &meterBar, &extscToggle, &linkToggle })
            c->setVisible (false);

    // Seeded before the timer starts, so the first tick repaints only if the revision has really
    // changed.
    bluePainted = readBlue();
    startTimer (100);
}

FetPanel::~FetPanel()
{
    // timerCallback uses the needles and the module, so ticks must end before the members are
    // destroyed.
    stopTimer();
}

// Choice 0 counts as blue, and so does a missing parameter.
bool FetPanel::readBlue() const
{
    return module.rev.param == nullptr || std::lround (module.rev.get()) == 0;
}

// Only choice 1 selects the output needle; any other value, or a missing parameter, keeps gain
// reduction.
bool FetPanel::readOutputMeter() const
{
    return module.meter.param != nullptr && std::lround (module.meter.get()) == 1;
}

// Compares with what is shown now and acts only on a difference, so an idle panel causes no
// repaints. The needles are switched together to keep exactly one visible.
void FetPanel::timerCallback()
{
    const bool output = readOutputMeter();
    if (outputNeedle.isVisible() != output)
    {
        outputNeedle.setVisible (output);
        grNeedle.setVisible (! output);
    }
    const bool blue = readBlue();
    if (blue != bluePainted)
    {
        bluePainted = blue;
        repaint();
    }
}

void FetPanel::paint (juce::Graphics& g)
{
    if (compact)
        return;

    const auto primary = heritage ? juce::Colours::white : ui::Palette::text;
    const auto dim = heritage ? juce::Colours::white.withAlpha ((juce::uint8) 0xb8) : ui::Palette::textDim;
    const float w = (float) getWidth(), h = (float) getHeight();

    if (bluePainted)
    {
        const auto stripe = ui::Palette::accentPale;
        g.setColour (stripe.withAlpha ((juce::uint8) 0x38));
        // Both bars are centred on y = 12: a faint one 8 px high, then a solid one 4 px high. The
        // width is held at zero or more for panels narrower than 80 px.
        g.fillRoundedRectangle (40.0f, 8.0f, juce::jmax (w - 80.0f, 0.0f), 8.0f, 3.0f);
        g.setColour (stripe);
        g.fillRoundedRectangle (40.0f, 10.0f, juce::jmax (w - 80.0f, 0.0f), 4.0f, 2.0f);
    }

    // Gives a 14 px high caption box starting offset px above the control, so 18 leaves a 4 px gap
    // and 16 leaves 2 px.
    auto above = [] (const juce::Component& c, int offset) {
        return juce::Rectangle<float> ((float) c.getX(), (float) (c.getY() - offset), (float) c.getWidth(), 14.0f);
    };
    drawTrackedText (g, "RATIO", primary, juce::Justification::centred, above (ratioButtons, 18), 10.0f);
    drawTrackedText (g, "REVISION", dim, juce::Justification::centredLeft, above (revBar, 16), 9.5f);
    drawTrackedText (g, "SIDECHAIN HIGH-PASS", dim, juce::Justification::centredLeft, above (schpfBar, 16), 9.5f);
    const float strip = juce::jmin (h, 20.0f);
    drawTrackedText (g, "FIELD-EFFECT COMPRESSOR  -  VH-03", dim, juce::Justification::centred,
                     { 0.0f, h - strip, w, strip }, 9.5f);
}

void FetPanel::resized()
{
    if (compact)
        layoutCompact();
    else
        layoutFull();
}

void FetPanel::layoutFull()
{
    using juce::jmax;
    using juce::jmin;
    const int W = getWidth(), H = getHeight();

    // Works inside margins of 26 px at each side and 16 px above and below. Most sections take the
    // smaller of their wanted size and what is left, so a small panel squeezes them towards zero
    // instead of going negative. At 880 x 400, c is 828, h is 368, both side columns are 190 and
    // the middle M is 412.
    const int c = jmax (W - 52, 0);
    const int h = jmax (H - 32, 0);
    const int L = jmin (c, 190);
    const int R = jmin (c - L, 190);
    const int M = jmax (c - L - R - 36, 0);
    const int x0 = L + 44;
    const int K = jmin (h, 196);
    const int g = jmin (h - K, 14);
    const int e = h - K - g;

    inputKnob.setBounds (34, 16, jmax (L - 16, 0), K);
    // The knob keeps its 96 x 110 size and is centred on the space left, so in a short panel it
    // overhangs evenly.
    attackKnob.setBounds (26 + (L - 96) / 2, K + g + 16 - (110 - jmin (e, 110)) / 2, 96, 110);
    outputKnob.setBounds (c - R + 34, 16, jmax (R - 16, 0), K);

    const int r = mixKnob != nullptr ? 100 : 110;
    const int rr = jmin (e, r);
    releaseKnob.setBounds (c - R + 26 + (R - 96) / 2, K + g + 16 + (rr - r) / 2, 96, r);
    if (mixKnob != nullptr)
    {
        const int e2 = e - rr;
        const int a = jmin (e2, 86);
        const int m = jmin (e2 - a, 86);
        mixKnob->setBounds (c - R + 26 + (R - 84) / 2, K + g + 16 + rr + (a - m) / 2, 84, m);
    }

    const int bw = jmin (M, 64);
    const int lh = jmin (h, 200);
    ratioButtons.setBounds (x0 + M - bw, 34, bw, jmax (lh - 22, 0));

    // The needle takes the middle width less the ratio column and a gap of up to 14 px: 412 - 64 -
    // 14 = 334 at full size. Both needles get the same bounds because they replace each other.
    const int o = (M - bw) - jmin (M - bw, 14);
    grNeedle.setBounds (x0, 34, o, jmax (lh - 52, 0));
    outputNeedle.setBounds (x0, 34, o, jmax (lh - 52, 0));

    const int v = jmin (h, 26);
    meterBar.setBounds (x0 + (o - 170) / 2, lh + 16 - v - (26 - v) / 2, 170, 26);

    const int s = h - lh;
    const int w1 = jmin (s, 30);
    const int A = lh + w1 + 16;
    const int C = jmax (jmin (s - w1, 30), 0);
    // The revision bar gets 40 % of the middle and the filter bar the rest after a gap: at M =
    // 412, B is 164 and the bars are 160 and 232 px wide.
    const int B = M * 40 / 100;
    const int E = jmin (M - B, 12);
    revBar.setBounds (L + 46, A, jmax (B - 4, 0), C);
    schpfBar.setBounds (L + 46 + B + E, A, jmax (M - B - E - 4, 0), C);

    const int s2 = s - w1 - C;
    const int G = jmin (s2, 12);
    const int A2 = A + C + G;
    const int I = jmin (s2 - G, 28);
    const int Hx = jmin (M, 110);
    const int J = jmin (M - Hx, 10);
    extscToggle.setBounds (x0, A2, Hx, I);
    linkToggle.setBounds (x0 + Hx + J, A2, jmin (M - Hx - J, 90), I);
}

void FetPanel::layoutCompact()
{
    using juce::jmax;
    using juce::jmin;
    const int c = jmax (getWidth() - 8, 0);
    const int f = jmax (getHeight() - 4, 0);
    // At 300 x 230, f is 226 and g is 103, so the needle and the choices fill the upper 46 % and
    // the knobs the rest.
    const int g = f * 46 / 100;
    const int d = c * 55 / 100;

    grNeedle.setBounds (6, 4, jmax (d - 4, 0), jmax (g - 4, 0));
    outputNeedle.setBounds (6, 4, jmax (d - 4, 0), jmax (g - 4, 0));

    const int q = jmin (c - d, 6);
    const int t = jmin (g, f * 46 / 200);
    ratioButtons.setBounds (d + q + 4, 4, c - d - q, jmax (t - 4, 0));
    // Below 7 px there is no room left after the 6 px of spacing, so the bar collapses to zero
    // height.
    revBar.setBounds (d + q + 4, t + 5, c - d - q, g - t < 7 ? 0 : g - t - 6);

    // The last entry may be null; count keeps the loop from reaching it.
    juce::Component* row[5] = { &inputKnob, &attackKnob, &releaseKnob, &outputKnob, mixKnob.get() };
    const int count = mixKnob != nullptr ? 5 : 4;
    int x = 4;
    for (int k = 0; k < count; ++k)
    {
        // Integer division can leave a few pixels at the right: 292 px for five knobs gives 58
        // each and 2 spare.
        const int w = jmin (c - (x - 4), c / count);
        row[k]->setBounds (x, g + 2, w, f - g);
        x += w;
    }
}

std::unique_ptr<juce::Component> FetComp::createPanel (ModuleUIContext& context)
{
    // The panel keeps a reference to this module, so it must be destroyed first.
    return std::make_unique<FetPanel> (*this, context);
}

juce::Point<int> FetComp::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 880, 400 };
}

} // namespace vh
