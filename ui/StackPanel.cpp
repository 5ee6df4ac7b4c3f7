/*
 * Stacks child components in rows and places them again at each resize. The add methods create or
 * take a component, show it, hand its ownership to one list and note a raw pointer to it in a row;
 * resized then turns the rows into boxes and layoutRow divides a box among the row's components.
 * The add methods do not trigger a layout, so rows added after the panel has its size get no
 * bounds until the next resized call. The compact flag of the context selects between two separate
 * layouts.
 */
#include "ui/StackPanel.h"

#include "ui/ChoiceBar.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh::toneui
{

// The module is kept by pointer and must outlive the panel's use of it, while the context is
// copied.
StackPanel::StackPanel (Module& moduleToShow, const ModuleUIContext& panelContext)
    : module (&moduleToShow), context (panelContext)
{
}

StackPanel::~StackPanel()
{
    // Rows hold raw pointers into owned, so they go first and no row is left pointing at a deleted
    // component.
    rows.clear();
    owned.clear();
}

void StackPanel::addRow (std::unique_ptr<juce::Component> component, float weight)
{
    addAndMakeVisible (*component);
    // The raw pointer has to be taken before the move below, which leaves component null. The
    // component must not be null on entry.
    rows.push_back ({ 0, weight, 24, false, { component.get() } });
    owned.push_back (std::move (component));
}

void StackPanel::addChoice (const char* key)
{
    // Without a parameter state no row is added at all, so the layout reserves no space for it.
    if (context.state == nullptr)
        return;

    auto bar = std::make_unique<ui::ChoiceBar> (*context.state, paramId (module->id, key), juce::String(), context.accent);
    addAndMakeVisible (*bar);
    rows.push_back ({ 1, 1.0f, 22, false, { bar.get() } });
    owned.push_back (std::move (bar));
}

// Puts the knobs side by side in a single row. The weight counts only in the compact layout; the
// full layout gives a knob row a natural height of 132 instead.
void StackPanel::addKnobs (std::initializer_list<KnobEntry> knobs, float weight)
{
    if (context.state == nullptr)
        return;

    Row row { 0, weight, 24, true, {} };
    for (const auto& entry : knobs)
    {
        auto knob = std::make_unique<ui::Knob> (*context.state, paramId (module->id, entry.key), entry.label,
                                                context.heritage, context.accent, context.compact);
        addAndMakeVisible (*knob);
        row.components.push_back (knob.get());
        owned.push_back (std::move (knob));
    }
    rows.push_back (std::move (row));
}

void StackPanel::paint (juce::Graphics& g)
{
    if (context.compact || footer.isEmpty())
        return;

    const int W = getWidth(), H = getHeight();
    const int Hp = juce::jmax (H - 16, 0);
    const int stripHeight = juce::jmin (Hp, 14);

    g.setFont (ui::uiFont (true, 11.0f));
    g.setColour (context.heritage ? ui::atAlpha (juce::Colours::white, (juce::uint8) 0xb8) : ui::Palette::textDim);
    // The strip ends 8 px above the bottom edge: at a height of 400, Hp is 384 and the text spans
    // 378 to 392.
    g.drawText (footer.toUpperCase(), 24, Hp - stripHeight + 8, W < 49 ? 0 : W - 48, stripHeight,
                juce::Justification::centred, true);
}

void StackPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int n = (int) rows.size();
    if (n == 0)
        return;

    if (context.compact)
    {
        const int A = juce::jmax (H - 4, 0);
        const int cw = W >= 9 ? W - 8 : 0;
        const int x = 4;
        const int bottom = 2 + A;
        int y = 2;

        int F = 0;
        float T = 0.0f;
        for (const auto& row : rows)
        {
            if (row.kind == 1) F += row.fixedHeight;
            else               T += row.weight;
        }
        // Weighted rows share D after fixed rows and 4 px gaps are taken out. With H = 200, a 22
        // px choice row and weights 2 and 1, A is 196 and D is 166, so the weighted rows get 110
        // and 55.
        const int D = juce::jmax (A - F - 4 * (juce::jmax (n, 1) - 1), 0);

        for (int i = 0; i < n; ++i)
        {
            const auto& row = rows[(size_t) i];
            const int wanted = row.kind == 1 ? row.fixedHeight
                                             : (int) std::floor (row.weight * (float) D / juce::jmax (T, 0.001f));
            const int remaining = juce::jmax (bottom - y, 0);
            // Heights and gaps are both cut to what remains, so rows that do not fit shrink to
            // zero instead of passing the bottom margin.
            const int h = juce::jmin (remaining, juce::jmax (wanted, 0));
            layoutRow (row, { x, y, cw, h }, 0, false);
            y += h;
            if (i + 1 < n)
                y += juce::jmin (remaining - h, 4);
        }
        return;
    }

    std::vector<int> natural;
    int N = 0;
    for (const auto& row : rows)
    {
        // The extra 8 px of a fixed row are the 4 px above and below that layoutRow takes off
        // again.
        const int height = row.kind == 1 ? row.fixedHeight + 8 : row.knobRow ? 132 : (int) std::floor (row.weight * 380.0f);
        natural.push_back (height);
        N += height;
    }
    N += 14 * (juce::jmax (n, 1) - 1);

    const int A = juce::jmax (H - 32, 0);
    // Rows shrink but never grow. A display of weight 1, a choice row and a knob row need 380 + 30
    // + 132 + 28 = 570; at H = 400 only 368 are available, so s is about 0.65.
    const float s = (N > 0 && A < N) ? (float) A / (float) N : 1.0f;
    const int gap = (int) std::floor (14.0f * s);
    const int cw = W < 49 ? 0 : juce::jmin (W - 48, 860);
    // Centres the column between 24 px margins: at W = 1000, cw is 860 and x is 70.
    const int x = (W - 48 - cw) / 2 + 24;
    const int bottom = 16 + A;
    int y = (A - (int) std::floor ((float) N * s)) / 2 + 16;

    for (int i = 0; i < n; ++i)
    {
        const auto& row = rows[(size_t) i];
        const int remaining = juce::jmax (bottom - y, 0);
        const int h = juce::jmin (remaining, (int) std::floor ((float) natural[(size_t) i] * s));
        layoutRow (row, { x, y, cw, h }, row.knobRow ? 150 : 0, true);
        y += h;
        if (i + 1 < n)
            y += juce::jmin (remaining - h, gap);
    }
}

void StackPanel::layoutRow (const Row& row, juce::Rectangle<int> box, int cellLimit, bool full)
{
    const int k = (int) row.components.size();
    if (k == 0)
        return;

    int x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();

    // Keeps a few knobs together in the middle of a wide row: three cells of 150 in 860 px become
    // a 450 px group, moved right by 205.
    if (cellLimit > 0 && k * cellLimit < w)
    {
        x += (w - k * cellLimit) / 2;
        w = k * cellLimit;
    }

    if (full && row.kind == 1)
    {
        if (k == 1)
        {
            const int w1 = juce::jmin (w, 520);
            row.components[0]->setBounds (x + (w - w1) / 2, y + 4, w1, juce::jmax (h - 8, 0));
            return;
        }

        const int w1 = juce::jmin (k * 200, w);
        x += (w - w1) / 2;
        w = w1;
        y += 4;
        h = juce::jmax (h - 8, 0);
    }

    if (k == 1)
    {
        row.components[0]->setBounds (x, y, w, h);
        return;
    }

    const int e = w / k;
    int remaining = w;
    for (int i = 0; i < k; ++i)
    {
        // The last cell takes the rounding remainder, so 100 px over three cells gives 33, 33 and
        // 34.
        const int cellWidth = i < k - 1 ? juce::jmin (remaining, e) : remaining;
        juce::Rectangle<int> cell (x, y, cellWidth, h);

        if (row.kind == 1)
            cell = { x + 4, y, cellWidth < 9 ? 0 : cellWidth - 8, h < 1 ? 0 : h };

        row.components[(size_t) i]->setBounds (cell);
        x += cellWidth;
        remaining -= cellWidth;
    }
}

} // namespace vh::toneui
