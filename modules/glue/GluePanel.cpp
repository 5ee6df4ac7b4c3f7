/*
 * Shows the glue module's parameters as controls and its live atomics as text. Visibility drives
 * the layout: showControlsForRole() decides which knobs show, and the grid then packs the visible
 * ones, so it has to run before resized(). The timer compares the current role with the one last
 * laid out, repeats those two steps when they differ, and repaints on each tick. Painting asks the
 * text methods for the module's state at that moment, so no reading is cached here. The module's
 * own panel factory and panel sizes close the code.
 */
#include "modules/glue/GluePanel.h"
#include "modules/glue/WendalGlue.h"
#include "core/NumberText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace vh
{

namespace
{
// The order fixes the index of each knob: "pocket" must stay at pocketIndex (6). Each key also
// needs an entry in paramLabels(), since the constructor looks it up with at(), which throws when
// it is missing.
constexpr const char* smallKnobKeys[7] = { "sit", "range", "tone", "room", "glue", "space", "pocket" };

juce::String oneDecimal (float value) { return text1 (value, Tie::AwayFromZero); }
} // namespace

const std::map<juce::String, juce::String>& GluePanel::paramLabels()
{
    static const std::map<juce::String, juce::String> labels {
        { "sit", "Sit" }, { "range", "Ride Range" }, { "tone", "Tone Match" }, { "room", "808 Room" },
        { "glue", "Glue" }, { "space", "Space" }, { "pocket", "Pocket" },
    };
    return labels;
}

GluePanel::GluePanel (WendalGlue& m, ModuleUIContext& ctx)
    : module (m), compact (ctx.compact), accent (ctx.accent)
{
    // Dereferenced unchecked: the context must carry a state, which createPanel() makes sure of
    // before it builds a panel.
    auto& state = *ctx.state;
    heroKnob = std::make_unique<ui::Knob> (state, paramId (m.id, "wend"), "WEND", false, accent, compact);
    for (int i = 0; i < 7; ++i)
    {
        const juce::String key (smallKnobKeys[i]);
        knobs[(size_t) i] = std::make_unique<ui::Knob> (state, paramId (m.id, key), paramLabels().at (key), false, accent, true);
        addAndMakeVisible (*knobs[(size_t) i]);
    }
    roleBar = std::make_unique<ui::ChoiceBar> (state, paramId (m.id, "role"), "Role", accent);
    linkBar = std::make_unique<ui::ChoiceBar> (state, paramId (m.id, "link"), "Beat Link", accent);
    autoSpaceToggle = std::make_unique<ui::Toggle> (state, paramId (m.id, "autospace"), "Auto Space", accent);
    lookToggle = std::make_unique<ui::Toggle> (state, paramId (m.id, "look"), "Look-Ahead", accent);
    // addAndMakeVisible() turns every control on, whatever the role, so the call to
    // showControlsForRole() has to come after it.
    for (juce::Component* c : std::initializer_list<juce::Component*> { heroKnob.get(), roleBar.get(), linkBar.get(),
                                                                       autoSpaceToggle.get(), lookToggle.get() })
        addAndMakeVisible (c);

    // The first layout already places only the knobs of the current role.
    showControlsForRole (beatRole());
    startTimer (50);
}

GluePanel::~GluePanel()
{
    // The timer stops before any control goes, as its callback uses them all. The controls are
    // then released in the reverse order of their creation.
    stopTimer();
    lookToggle.reset();
    autoSpaceToggle.reset();
    linkBar.reset();
    roleBar.reset();
    for (auto it = knobs.rbegin(); it != knobs.rend(); ++it)
        it->reset();
    heroKnob.reset();
}

bool GluePanel::beatRole() const
{
    return std::lround (module.roleParam.get()) == 1;
}

juce::String GluePanel::channelLetter() const
{
    // Uses the same conversion as the link table's index, so the letter names the channel really
    // used: a value of 2 gives index 2 and "C".
    return juce::String::charToString ((juce::juce_wchar) ('A' + glueLinkChannelIndex (module.linkParam.get())));
}

void GluePanel::showControlsForRole (bool beat)
{
    // The inequality flips the choice with the role. For Pocket the left side is false, so it
    // shows when beat is true; for the other six it is true, so they show when beat is false.
    for (int i = 0; i < 7; ++i)
        knobs[(size_t) i]->setVisible ((i != pocketIndex) != beat);
    const bool switches = ! beat && ! compact;
    autoSpaceToggle->setVisible (switches);
    lookToggle->setVisible (switches);
    laidOutForBeat = beat;
}

void GluePanel::timerCallback()
{
    const bool beat = beatRole();
    if (beat != laidOutForBeat)
    {
        showControlsForRole (beat);
        // A role change leaves the panel's bounds as they are, so JUCE would not call this by
        // itself.
        resized();
    }
    // The module's atomics change without notifying the panel, so the texts are drawn anew on each
    // tick.
    repaint();
}

// ---- Layout ---------------------------------------------------------------------------------

void GluePanel::resized()
{
    if (compact)
        layoutCompact (getWidth(), getHeight());
    else
        layoutFull (getWidth(), getHeight());
}

void GluePanel::placeKnobGrid (int x0, int y0, int columnWidth, int rowHeight)
{
    int n = 0;
    for (auto& knob : knobs)
    {
        if (! knob->isVisible())
            continue;
        // Counting only visible knobs leaves no gaps: the six Vocal knobs fill two rows of three,
        // while Pocket, last in the array, takes the top left cell when it is alone.
        knob->setBounds (x0 + (n % 3) * columnWidth, y0 + (n / 3) * rowHeight, columnWidth, rowHeight);
        ++n;
    }
}

void GluePanel::layoutCompact (int w, int h)
{
    using juce::jmax;
    using juce::jmin;
    const int W = jmax (0, w - 8), H = jmax (0, h - 4);
    lookToggle->setVisible (false);
    autoSpaceToggle->setVisible (false);

    // At 320 x 240, W is 312 and H 236. The bars take 44, the large knob gets 124 x 192, and the
    // grid starts at x = 128 with cells of 62 x 96.
    const int B = jmin (H, 44);
    roleBar->setBounds (6, 2, jmax (0, W / 2 - 4), B);
    linkBar->setBounds (6 + W / 2, 2, jmax (0, W - W / 2 - 4), B);
    const int knobWidth = 2 * W / 5;
    heroKnob->setBounds (4, 2 + B, knobWidth, H - B);
    placeKnobGrid (4 + knobWidth, 2 + B, (W - knobWidth) / 3, (H - B) / 2);
}

void GluePanel::layoutFull (int w, int h)
{
    using juce::jmax;
    using juce::jmin;
    const int W = jmax (0, w - 36), H = jmax (0, h - 20);

    // The left column: the two bars, the switch row and the status block.
    const int L = jmin (W, 230);
    // y runs down the column while left holds the height still free. Each piece takes at most what
    // is left, so a short panel shrinks the lower pieces to zero instead of giving them negative
    // heights.
    int y = 10, left = H;
    const int roleHeight = jmin (left, 48);
    roleBar->setBounds (18, y, L, roleHeight);
    y += roleHeight; left -= roleHeight;
    const int gap1 = jmin (left, 8);
    y += gap1; left -= gap1;
    const int linkHeight = jmin (left, 48);
    linkBar->setBounds (18, y, L, linkHeight);
    y += linkHeight; left -= linkHeight;
    const int gap2 = jmin (left, 8);
    y += gap2; left -= gap2;
    const int T = jmin (left, 28);
    const int autoWidth = jmin (W, 110);
    autoSpaceToggle->setBounds (18, y, autoWidth, T);
    // At full width the switches fill the column exactly: 110 + 8 + 112 = 230. In a column no
    // wider than the first switch the gap shrinks to 0.
    lookToggle->setBounds (18 + autoWidth + jmin (L - autoWidth, 8), y, 112, T);
    statusArea = { 18, y + T + 10, L, jmax (0, left - T - 20) };

    // The large knob centred in its column, the small knobs in a grid right of it, the readouts
    // below the grid.
    const int R = W - L;
    // At 900 x 420, R is 634 and C 253, so the large knob is 230 x 270 at (259, 75). The grid
    // starts at x = 501 with cells of 127 x 120, and the readouts get 381 x 140 from y = 270.
    const int C = 4 * R / 10;
    const int knobWidth = jmin (C, 230), knobHeight = jmin (H, 270);
    heroKnob->setBounds (18 + L + (C - knobWidth) / 2, 10 + (H - knobHeight) / 2, knobWidth, knobHeight);
    const int rowHeight = jmin (H / 2, 120);
    placeKnobGrid (18 + L + C, 20, (R - C) / 3, rowHeight);
    readoutArea = { 18 + L + C, 30 + 2 * rowHeight, R - C, jmax (0, H - (2 * rowHeight + 20)) };
}

// ---- Texts ----------------------------------------------------------------------------------

juce::String GluePanel::statusTitle() const
{
    // processBeat() stores 0 or 1 and counts a sidechain vocal as 1, so only the Vocal role's
    // texts tell 2 apart.
    const int state = module.linkState.load();
    if (beatRole())
        return state == 1 ? "Vocal linked" : "Waiting for a vocal";
    if (state == 2)
        return "Sidechain beat";
    return state == 1 ? "Linked to beat" : "No beat yet";
}

juce::String GluePanel::statusDetail() const
{
    if (beatRole())
        return "Publishing this beat on channel " + channelLetter();
    const int state = module.linkState.load();
    // A sidechain beat does not come over the link, so no channel letter is given.
    if (state == 2)
        return oneDecimal (module.beatLufs.load()) + " LUFS";
    if (state == 1)
        return oneDecimal (module.beatLufs.load()) + " LUFS on channel " + channelLetter();
    return "Add WENDAL to your beat track and set Role: Beat";
}

std::vector<std::pair<juce::String, juce::String>> GluePanel::readoutRows() const
{
    // This is the deepest of the band targets, zero or negative, and not the gain the bells have
    // reached so far.
    if (beatRole())
        return { { "Pocket", oneDecimal (module.pocketDb.load()) + " dB" } };
    std::vector<std::pair<juce::String, juce::String>> rows {
        { "Vocal", oneDecimal (module.vocalLufs.load()) + " LUFS" },
        { "Ride", oneDecimal (module.rideDb.load()) + " dB" },
        { "Tone", oneDecimal (module.airDb.load()) + " dB air" },
        { "Space", textInt (module.spaceAmount.load() * 100.0) + " %" },
    };
    if (module.lookParam.get() > 0.5f)
        rows.push_back ({ "Look-ahead", "250 ms (mixing)" });
    return rows;
}

// ---- Painting -------------------------------------------------------------------------------

void GluePanel::paint (juce::Graphics& g)
{
    // layoutCompact() never sets the status and readout areas, so there is nowhere to draw.
    if (compact)
        return;

    const auto& s = statusArea;
    g.setColour (module.linkState.load() > 0 ? accent : ui::Palette::textDim);
    g.fillEllipse ((float) s.getX() + 1.0f, (float) s.getY() + 6.0f, 8.0f, 8.0f);

    g.setColour (ui::Palette::text);
    g.setFont (ui::uiFont (true, 13.0f));
    g.drawText (statusTitle(), s.getX() + 16, s.getY(), juce::jmax (0, s.getWidth() - 16), juce::jmin (s.getHeight(), 20),
                juce::Justification::centredLeft, true);
    g.setColour (ui::Palette::textDim);
    g.setFont (ui::uiFont (false, 11.5f));
    g.drawFittedText (statusDetail(), s.getX(), s.getY() + 22, s.getWidth(), juce::jmax (0, juce::jmin (s.getHeight() - 22, 34)),
                      juce::Justification::topLeft, 2);

    auto inner = readoutArea.reduced (8, 4);
    // Below 30 px the readouts are dropped altogether. Above that, rows of 20 px are cut from the
    // top until the space runs out: 50 px gives rows of 20, 20 and 10.
    if (inner.getHeight() < 30)
        return;
    g.setFont (ui::monoFont (12.0f));
    for (const auto& [label, value] : readoutRows())
    {
        if (inner.isEmpty())
            break;
        const auto row = inner.removeFromTop (20);
        g.setColour (ui::Palette::textDim);
        g.drawText (label, row, juce::Justification::centredLeft, true);
        g.setColour (ui::Palette::text);
        g.drawText (value, row, juce::Justification::centredRight, true);
    }
}

// ---- The module's side ------------------------------------------------------------------------

std::unique_ptr<juce::Component> WendalGlue::createPanel (ModuleUIContext& context)
{
    // The panel's constructor binds its controls to this state, so without one there is no panel
    // and the caller receives null.
    if (context.state == nullptr)
        return nullptr;
    return std::make_unique<GluePanel> (*this, context);
}

juce::Point<int> WendalGlue::getPanelSize (bool compact) const
{
    // The full size leaves 132 px inside the readout inset, enough for the five rows (100 px)
    // shown with look-ahead on.
    return compact ? juce::Point<int> { 320, 240 } : juce::Point<int> { 900, 420 };
}

} // namespace vh
