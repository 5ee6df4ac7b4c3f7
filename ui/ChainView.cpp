/*
 * Hosts a chain of modules as a strip of tabs with a single live panel below it. geometry()
 * derives the tab sizes from the current bounds and chain length, and tabBounds() feeds them to
 * both painting and hit testing, so the two agree. selectModule() replaces the panel and lays it
 * out again. The timer repaints only the strip, which is how changes to module switches, meter
 * values and the scan flash become visible. The style is read once in the constructor and kept in
 * alternate for layout, timing and painting.
 */
#include "ui/ChainView.h"

#include "core/VHProcessor.h"
#include "ui/FilmClock.h"
#include "ui/Fonts.h"
#include "ui/ModuleRack.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

// Upper-cases first and then looks for an exact match, so "De-Esser" becomes "DE-ESS" while a name
// outside the table comes back whole in upper case.
juce::String chainTabLabel (const juce::String& displayName)
{
    static const std::pair<const char*, const char*> abbreviations[] {
        { "EXPANDER", "EXPAND" }, { "RESONANCE", "RESO" }, { "DE-ESSER", "DE-ESS" },
        { "HARMONICS", "EXCITE" }, { "DOUBLER", "DOUBLE" }, { "SATURATION", "DRIVE" } };

    const auto upper = displayName.toUpperCase();
    for (const auto& [name, label] : abbreviations)
        if (upper == name)
            return label;
    return upper;
}

ChainView::ChainView (VHProcessor& owner, const ModuleUIContext& editorContext)
    : processor (&owner), context (editorContext)
{
    alternate = alternateStyle;
    stripHeight = alternate ? 74 : 58;
    // Far enough in the past that no flash is running when the view first paints.
    lastScanFlashMs = -1.0e9;

    if (context.state != nullptr)
    {
        // One toggle is added per slot in chain order, so toggles[i] belongs to tab i; resized()
        // relies on that. Without a parameter state there are no toggles, and the tabs still work.
        for (auto& slot : processor->chain)
        {
            auto* toggle = toggles.add (std::make_unique<Toggle> (*context.state, paramId (slot.module->id, "on"),
                                                                  juce::String(), context.accent));
            addAndMakeVisible (toggle);
        }
    }

    // Opens on the first module that is switched on, or on the first of the chain when all are
    // off.
    int initial = 0;
    for (int i = 0; i < numModules(); ++i)
    {
        if (processor->chain[(size_t) i].module->isOn())
        {
            initial = i;
            break;
        }
    }
    selectModule (initial);

    // frameRate mirrors the timer interval (50 ms is 20 per second, 100 ms is 10), so later code
    // can tell whether the timer needs restarting. Change both together.
    frameRate = alternate ? 20 : 10;
    startTimer (alternate ? 50 : 100);
}

ChainView::~ChainView()
{
    // The timer stops first so that no tick arrives while the children are being taken down.
    stopTimer();
    panel.reset();
    toggles.clear();
}

int ChainView::numModules() const noexcept
{
    return processor != nullptr ? (int) processor->chain.size() : 0;
}

// Tab widths use integer division, and leftover pixels stay empty at the right. In the alternate
// style with W = 604 and 6 modules, (584 - 40) / 6 gives 90 with 4 pixels spare. An empty chain
// divides by 1 instead of 0.
ChainView::TabGeometry ChainView::geometry() const
{
    const int W = getWidth(), H = getHeight();
    const int n = numModules();
    TabGeometry t {};

    if (alternate)
    {
        t.left = 10;
        t.gap = 8;
        t.top = 12;
        t.tabHeight = juce::jmax (juce::jmin (H, 74) - 24, 0);
        t.tabWidth = (juce::jmax (W - 20, 0) - (n - 1) * t.gap) / juce::jmax (n, 1);
    }
    else
    {
        t.left = 12;
        t.gap = 6;
        t.top = 9;
        t.tabHeight = juce::jmax (juce::jmin (H, 58) - 18, 0);
        t.tabWidth = (juce::jmax (W - 24, 0) - (n - 1) * t.gap) / juce::jmax (n, 1);
    }
    return t;
}

juce::Rectangle<int> ChainView::tabBounds (int index) const
{
    const auto t = geometry();
    return { t.left + index * (t.tabWidth + t.gap), t.top, t.tabWidth, t.tabHeight };
}

// Builds a new panel even when the index is already selected. With an empty chain it returns early
// and panel stays null, which resized() allows for.
void ChainView::selectModule (int index)
{
    const int n = numModules();
    if (n == 0)
        return;

    selected = juce::jlimit (0, n - 1, index);
    // The new panel is complete before the assignment destroys the old one. createModulePanel must
    // not return null here, since the result is dereferenced directly.
    auto fresh = createModulePanel (*processor->chain[(size_t) selected].module, context);
    panel = std::move (fresh);
    addAndMakeVisible (*panel);
    // The new panel has no bounds until resized() places it.
    resized();
    repaint();
}

void ChainView::noteScanApplied()
{
    // The paint code measures the flash from this stamp, so a second scan during a flash starts it
    // over. The timer is restarted only if it is not already at the fast rate.
    lastScanFlashMs = animationNowMs();
    if (frameRate != 60)
    {
        frameRate = 60;
        startTimer (16);
    }
}

void ChainView::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto t = geometry();
    const int U = t.tabWidth;

    for (int i = 0; i < toggles.size(); ++i)
    {
        // These offsets repeat the left, gap and top values of geometry() and have to change with
        // them. The alternate toggle sits 4 pixels into its tab and is centred vertically: with a
        // tab height of 50 it covers y 26 to 48 of a tab running from 12 to 62.
        if (alternate)
            toggles[i]->setBounds (14 + i * (U + 8), 12 + t.tabHeight / 2 - 11, 22, 22);
        else
            toggles[i]->setBounds (15 + i * (U + 6), 19, U < 26 ? juce::jmax (U - 6, 0) : 20,
                                   juce::jmax (juce::jmin (H, 58) - 38, 0));
    }

    if (panel == nullptr)
        return;

    // Both layouts leave 6 pixels under the panel. In the alternate style with H = 500, the panel
    // starts at 84 and is 500 - 74 - 16 = 410 high, ending at 494.
    if (alternate)
        panel->setBounds (sideInset + 12, stripHeight + 10, juce::jmax (W - 2 * sideInset - 24, 0),
                          juce::jmax (H - stripHeight - 16, 0));
    else
        panel->setBounds (14, 70, juce::jmax (W - 28, 0), H - 64 > 12 ? H - 76 : 0);
}

void ChainView::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.x, y = e.y;
    for (int i = 0; i < numModules(); ++i)
    {
        const auto tab = tabBounds (i);
        // The first 26 pixels of a tab surround its toggle and do not select, so a near miss on
        // the switch leaves the panel alone. Clicks in the gaps between tabs match nothing.
        if (x >= tab.getX() && x < tab.getRight() && y >= tab.getY() && y < tab.getBottom() && x - tab.getX() > 26)
        {
            selectModule (i);
            return;
        }
    }
}

void ChainView::timerCallback()
{
    if (alternate)
    {
        // Keeps the fast rate while the flash may still be running. Tab i finishes at 70 * i + 520
        // ms, so 2200 ms is enough up to index 24.
        const int target = animationNowMs() - lastScanFlashMs < 2200.0 ? 60 : 20;
        if (target != frameRate)
        {
            frameRate = target;
            startTimer (target == 60 ? 16 : 50);
        }
    }

    const int W = getWidth();
    // Limits the repaint to the strip and its lower edge, so the panel area is not invalidated on
    // every tick.
    const int h = juce::jmin (getHeight(), alternate ? stripHeight + 2 : 60);
    if (W > 0 && h > 0)
        repaint (0, 0, W, h);
}

void ChainView::paint (juce::Graphics& g)
{
    if (alternate)
        paintAlternate (g);
    else
        paintNormal (g);
}

void ChainView::paintNormal (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int n = numModules();
    const auto t = geometry();
    const int U = t.tabWidth, T = t.tabHeight;
    const auto accent = context.accent;
    const auto variant = partnerColour (accent);

    g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x59));
    g.fillRect (0, 0, W, juce::jmin (H, 58));
    g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x0f));
    g.fillRect (0, juce::jmin (H, 58), W, 1);

    for (int i = 0; i < n; ++i)
    {
        const auto& module = *processor->chain[(size_t) i].module;
        const bool enabled = module.isOn();
        const bool isSelected = (i == selected);
        const auto tab = tabBounds (i).toFloat();
        // Corner-to-corner accent gradient of this tab, shared by the selected fill, its border
        // and the underline at different strengths.
        const auto diagonal = [&] (float alpha)
        {
            return juce::ColourGradient (withScaledAlpha (accent, alpha), tab.getX(), tab.getY(),
                                         withScaledAlpha (variant, alpha), tab.getRight(), tab.getBottom(), false);
        };

        g.setColour (isSelected ? Palette::panelHigh : Palette::panelRaised);
        g.fillRoundedRectangle (tab, 8.0f);
        if (isSelected)
        {
            g.setGradientFill (diagonal (0.22f));
            g.fillRoundedRectangle (tab, 8.0f);
            g.setGradientFill (diagonal (1.0f));
            g.drawRoundedRectangle (shrunk (tab, 0.5f), 8.0f, 1.8f);
        }
        else
        {
            g.setColour (enabled ? atAlpha (accent, (juce::uint8) 0x59) : Palette::outline);
            g.drawRoundedRectangle (shrunk (tab, 0.5f), 8.0f, 1.0f);
        }

        if (enabled)
        {
            g.setGradientFill (diagonal (1.0f));
            g.fillRect (juce::Rectangle<float> (tab.getX() + 10.0f, tab.getBottom() - 3.0f, (float) (U - 20), 2.0f));
        }

        const int x = (int) tab.getX(), y = (int) tab.getY();
        // The font shrinks with the tab: a width of 90 gives 10, and 108 or more gives the full
        // 12.
        g.setFont (uiFont (true, juce::jmin ((float) U / 9.0f, 12.0f)));
        g.setColour (enabled ? Palette::text : Palette::textDim);
        // The text starts 28 pixels in to clear the toggle, may wrap to two lines and is squeezed
        // to no less than 0.8 of its width.
        g.drawFittedText (module.displayName, x + 28, y, juce::jmax (U - 26, 4) - 4, T,
                          juce::Justification::centredLeft, 2, 0.8f);

        // Values up to 0.3 are not shown, so a module that is barely working has no number on its
        // tab.
        const float reduction = module.meterValue.load();
        if (enabled && reduction > 0.3f)
        {
            g.setFont (monoFont (9.0f));
            g.setColour (Palette::accentLight);
            g.drawText ("-" + juce::String (reduction, 1), x + 6, y + 3, juce::jmax (U - 12, 0), juce::jmax (T - 6, 0),
                        juce::Justification::topRight, true);
        }
    }

    if (n > 1)
    {
        g.setColour (atAlpha (Palette::textDim, (juce::uint8) 0x80));
        const float yc = 9.0f + (float) T * 0.5f;
        for (int i = 0; i + 1 < n; ++i)
        {
            // Centres a 4 pixel wide arrow in the gap to the next tab, so the last tab gets none.
            const float xc = (float) tabBounds (i).getRight() + 0.5f * (float) t.gap;
            juce::Path arrow;
            arrow.addTriangle (xc - 2.0f, yc - 3.0f, xc - 2.0f, yc + 3.0f, xc + 2.0f, yc);
            g.fillPath (arrow);
        }
    }
}

void ChainView::paintAlternate (juce::Graphics& g)
{
    const int n = numModules();
    const auto t = geometry();
    const int U = t.tabWidth, T = t.tabHeight;
    const double now = animationNowMs();
    // A slow pulse between 0 and 1 with a period of about 2.5 seconds. It moves g0 between 0.07
    // and 0.12, and the other two glow strengths are multiples of it.
    const float q = 0.5f + 0.5f * (float) std::sin (0.0025 * now);
    const float g0 = 0.07f + 0.05f * q, g1 = 2.0f * g0, g2 = 3.0f * g0;
    const float R = 0.5f * (float) T;

    // The links are drawn before the tabs, which then cover the 2 pixels by which each link
    // reaches under its neighbours. A link lights up only when the modules on both sides are on.
    for (int i = 0; i + 1 < n; ++i)
    {
        const bool bothOn = processor->chain[(size_t) i].module->isOn() && processor->chain[(size_t) i + 1].module->isOn();
        const auto tab = tabBounds (i);
        g.setColour (bothOn ? atAlpha (Palette::violet, (juce::uint8) 0xcc) : Palette::altOutline);
        g.fillRoundedRectangle ((float) tab.getRight() - 2.0f, (float) t.top + 0.5f * (float) T - 1.5f,
                                (float) t.gap + 4.0f, 3.0f, 1.5f);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto& module = *processor->chain[(size_t) i].module;
        const bool enabled = module.isOn();
        const bool isSelected = (i == selected);
        const auto tab = tabBounds (i).toFloat();

        // Progress of the flash on this tab: each tab starts 70 ms after the one before and takes
        // 520 ms. Tab 3 runs from 210 to 730 ms and is brightest at 470, where the sine reaches 1.
        const double d = (now - lastScanFlashMs - 70.0 * i) / 520.0;
        const float f = (d > 0.0 && d < 1.0) ? (float) std::sin (juce::MathConstants<double>::pi * d) : 0.0f;

        if (isSelected)
        {
            const float alphas[] { g0, g1, g2 };
            const float grow[] { 6.0f, 4.0f, 2.0f };
            // Goes from the widest and faintest layer to the narrowest and strongest, so the glow
            // builds up towards the tab's edge.
            for (int k = 0; k < 3; ++k)
            {
                g.setColour (atAlpha (Palette::violet, alphas[k]));
                g.fillRoundedRectangle (tab.expanded (grow[k]), R + grow[k]);
            }

            juce::ColourGradient fill (Palette::sheen[1], tab.getX(), tab.getY(), Palette::sheen[2],
                                       tab.getRight(), tab.getBottom(), false);
            fill.addColour (0.85, Palette::sheen[2].interpolatedWith (Palette::sheen[3], 0.35f));
            g.setGradientFill (fill);
            g.fillRoundedRectangle (tab, R);

            // A white highlight that fades out at half the tab's height, since R is half of it.
            g.setGradientFill (juce::ColourGradient (atAlpha (juce::Colours::white, (juce::uint8) 0x40), tab.getX(), tab.getY(),
                                                     juce::Colours::transparentWhite, tab.getX(), tab.getY() + R, false));
            g.fillRoundedRectangle (tab, R);
            g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x73));
            g.drawRoundedRectangle (shrunk (tab, 0.75f), R, 1.5f);
        }
        else
        {
            g.setColour (juce::Colour (enabled ? 0xff13173au : 0xff0a0c1cu));
            g.fillRoundedRectangle (tab, R);
            if (enabled)
                g.setGradientFill (sheenGradient (tab, false, 0.65f));
            else
                g.setColour (Palette::altOutline);
            g.drawRoundedRectangle (shrunk (tab, 0.75f), R, 1.5f);
        }

        if (f > 0.0f)
        {
            // The halo grows by up to 4 pixels with f, and the white layer brightens the tab
            // itself. The label is drawn later and stays on top.
            g.setColour (atAlpha (Palette::sheen[0], 0.35f * f));
            g.fillRoundedRectangle (tab.expanded (4.0f * f), R + 4.0f);
            g.setColour (atAlpha (juce::Colours::white, 0.30f * f));
            g.fillRoundedRectangle (tab, R);
        }

        const float reduction = module.meterValue.load();
        const bool showBar = enabled && reduction > 0.3f;
        const int x = (int) tab.getX(), y = (int) tab.getY();

        g.setFont (uiFont (true, 13.5f).withExtraKerningFactor (0.03f));
        g.setColour (isSelected ? juce::Colours::white
                                : enabled ? Palette::altText : atAlpha (Palette::altTextDim, (juce::uint8) 0x8c));
        // While the reduction bar shows, the text box is up to 7 pixels shorter, which lifts the
        // centred label clear of it.
        g.drawFittedText (chainTabLabel (module.displayName), x + 28, y, juce::jmax (U - 34, 0),
                          T - (showBar ? juce::jmin (T, 7) : 0), juce::Justification::centred, 1, 0.7f);

        if (showBar)
        {
            const float trackWidth = (float) (U - 40);
            g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x73));
            g.fillRoundedRectangle (tab.getX() + 28.0f, tab.getY() + (float) T - 12.0f, trackWidth, 4.0f, 2.0f);
            g.setColour (isSelected ? juce::Colours::white : Palette::sheen[3]);
            // The bar is full at 12 dB of reduction, so 6 dB fills half of the track; the clamps
            // keep it inside.
            g.fillRoundedRectangle (tab.getX() + 28.0f, tab.getY() + (float) T - 12.0f,
                                    juce::jmax (juce::jmin (reduction / 12.0f, 1.0f) * trackWidth, 0.0f), 4.0f, 2.0f);
        }
    }
}

} // namespace vh::ui
