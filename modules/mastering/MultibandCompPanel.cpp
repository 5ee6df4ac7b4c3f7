/*
 * Builds the editor of the three-band compressor in two layouts, a full panel and a compact card.
 * The panel's constructor creates each knob, tab row and bar once for both; later calls only show,
 * hide or place them. A tab click travels from the tabs through a callback to the panel, which
 * switches knob visibility and lays itself out again. Knobs reach their parameters through id
 * strings, while the bars read the module's atomics directly, so the module has to outlive its
 * panel.
 */
#include "modules/mastering/MultibandComp.h"
#include "ui/Fonts.h"
#include "ui/GRBars.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/TrackedText.h"

namespace vh
{

namespace
{
// Three band tabs ("Low", "Mid", "High"); a click picks the tab under it, positions outside the
// row counting as the nearest end.
class MbTabs : public juce::Component
{
public:
    ~MbTabs() override = default;

    void mouseDown (const juce::MouseEvent& e) override
    {
        const int width = getWidth();
        // Scales x to thirds of the width: at 300 px, x = 150 gives 1.5 and so tab 1, while x =
        // 300 gives 3 and is held at 2. The width test avoids a division by zero.
        const int index = width > 0 ? juce::jlimit (0, 2, (int) (e.position.x / (float) width * 3.0f)) : 0;
        selected = index;
        repaint();
        // Calling an empty std::function would throw. A click on the tab already selected still
        // notifies.
        if (onSelect)
            onSelect (index);
    }

    void paint (juce::Graphics& g) override
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        const float tw = w / 3.0f;
        g.setColour (juce::Colour (0xff1e2126u));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

        static const char* const texts[3] { "Low", "Mid", "High" };
        for (int k = 0; k < 3; ++k)
        {
            const juce::Rectangle<float> r ((float) k * tw + 2.0f, 2.0f, juce::jmax (0.0f, tw - 4.0f), juce::jmax (0.0f, h - 4.0f));
            if (k == selected)
            {
                g.setColour (accent);
                g.fillRoundedRectangle (r, 4.0f);
                g.setColour (juce::Colour (0xff0a0b0du));
                g.setFont (ui::uiFont (true, 11.0f));
            }
            else
            {
                g.setColour (juce::Colour (0xccf3f4f7u));
                g.setFont (ui::uiFont (false, 11.0f));
            }
            g.drawText (texts[k], r, juce::Justification::centred, true);
        }
    }

    std::function<void (int)> onSelect;
    // Starts at 0 to agree with the selectBand (0) that ends the panel's constructor; selectBand
    // itself does not move this highlight.
    int selected = 0;
    // A default juce::Colour is transparent, so the owner must set this for the selected tab's
    // fill to show.
    juce::Colour accent;
};

// The crossover knobs, the five knobs of each band and the gain-reduction bars. The full panel
// shows every band in its own column under a caption; the compact card shows one band's knobs at a
// time, chosen by the tabs.
class MbPanel : public juce::Component
{
public:
    MbPanel (MultibandComp& module, ModuleUIContext& context) : compact (context.compact)
    {
        auto& state = *context.state;
        tabs.accent = context.accent;
        // Capturing this is sound because tabs is a member and the panel cannot be copied.
        tabs.onSelect = [this] (int band) { selectBand (band); };
        addAndMakeVisible (tabs);

        x1Knob = std::make_unique<ui::Knob> (state, paramId (module.id, "x1"), "Low/Mid", context.heritage, context.accent, true);
        x2Knob = std::make_unique<ui::Knob> (state, paramId (module.id, "x2"), "Mid/High", context.heritage, context.accent, true);
        addAndMakeVisible (*x1Knob);
        addAndMakeVisible (*x2Knob);

        // Suffixes and labels run in parallel, and layoutFull places the knobs by these indices,
        // so a reordering has to change all three.
        static const char* const keys[5] { "_thresh", "_ratio", "_attack", "_release", "_gain" };
        static const char* const labels[5] { "Thresh", "Ratio", "Attack", "Release", "Gain" };
        for (int b = 0; b < MultibandComp::numBands; ++b)
            for (int k = 0; k < 5; ++k)
            {
                // The id joins module id, band key and suffix, such as "lo" with "_thresh", and
                // must match the keys declared in addParameters.
                bandKnobs[b][k] = std::make_unique<ui::Knob> (state, paramId (module.id, juce::String (MultibandComp::bandKeys[b]) + keys[k]),
                                                              labels[k], context.heritage, context.accent, true);
                addAndMakeVisible (*bandKnobs[b][k]);
            }

        std::vector<ui::MeterSource> sources;
        // Captures the band index by value, since b is gone when the bars call this, and the
        // module by reference.
        for (int b = 0; b < MultibandComp::numBands; ++b)
            sources.push_back ([&module, b] { return module.bandGr[b].load(); });
        bars = std::make_unique<dynui::GRBars> (std::move (sources), juce::StringArray { "LOW", "MID", "HIGH" }, context.accent);
        bars->fullScaleDb = 12.0f;
        addAndMakeVisible (*bars);

        // Must come last: it runs resized(), which dereferences the bars and every knob.
        selectBand (0);
    }

    // Shows the knobs of one band in the compact card; the full panel keeps all fifteen.
    void selectBand (int band)
    {
        for (int b = 0; b < MultibandComp::numBands; ++b)
            for (auto& knob : bandKnobs[b])
                knob->setVisible (b == band || ! compact);
        resized();
    }

    void paint (juce::Graphics& g) override
    {
        // Only layoutFull fills the captions.
        if (compact)
            return;
        static const char* const words[3] { "LOW BAND", "MID BAND", "HIGH BAND" };
        for (int b = 0; b < 3; ++b)
            drawTrackedText (g, words[b], juce::Colour (0xff9a9ea8u), juce::Justification::centred, captions[b].toFloat(), 9.5f);
    }

    void resized() override
    {
        if (compact)
            layoutCompact();
        else
            layoutFull();
    }

    bool compact = false;
    MbTabs tabs;
    juce::Rectangle<int> captions[3];
    std::unique_ptr<ui::Knob> x1Knob, x2Knob;
    std::unique_ptr<ui::Knob> bandKnobs[3][5];
    std::unique_ptr<dynui::GRBars> bars;

private:
    // Bars and crossover knobs on top, the tabs, then one row of five knob slots.
    void layoutCompact()
    {
        const int W = juce::jmax (0, getWidth() - 8), H = juce::jmax (0, getHeight() - 4);
        const int T = H * 30 / 100;
        // From here each height takes at most what is left, so none goes negative on a tiny card.
        // A 308 x 204 card gives T = 60, a gap of 3, tabs of 22 at y = 65 and a knob row of 113 at
        // y = 89.
        const int gap1 = juce::jmin (3, H - T);
        const int B = W * 58 / 100;
        bars->setBounds (4, 4, B, juce::jmax (0, T - 4));

        const int R = W - B;
        x1Knob->setBounds (B + 4, 2, R / 2, T);
        x2Knob->setBounds (B + 4 + R / 2, 2, R - R / 2, T);

        const int tabHeight = juce::jmin (22, H - T - gap1);
        const int tabY = T + gap1 + 2;
        tabs.setBounds (4, tabY, W, tabHeight);
        int rest = H - T - gap1 - tabHeight;
        const int gap2 = juce::jmin (2, rest);
        rest -= gap2;
        const int rowY = tabY + tabHeight + gap2;

        const int slot = W / 5;
        for (int k = 0; k < 5; ++k)
        {
            const int x = 4 + k * slot;
            const int width = k < 4 ? slot : juce::jmin (slot, W - 4 * slot);
            // All three bands share the same slots; visibility alone decides which one is seen.
            for (auto& band : bandKnobs)
                band[k]->setBounds (x, rowY, width, rest);
        }
    }

    // Crossover knobs in a left column; the bars across the top right; one column per band below.
    void layoutFull()
    {
        tabs.setVisible (false);
        // An 832 x 420 panel gives W = 800, H = 400 and RW = 650, hence band columns 216 apart,
        // each 200 wide with 8 px free on either side.
        const int W = juce::jmax (0, getWidth() - 32), H = juce::jmax (0, getHeight() - 20);
        const int L = juce::jmin (150, W);
        const int RW = W - L;
        const int TH = juce::jmin (66, H);
        const int gap = juce::jmin (14, H - TH);
        bars->setBounds (L + 20, 12, juce::jmax (0, RW - 8), juce::jmax (0, TH - 4));

        const int H1 = H / 2, H2 = H - H1;
        const int x = 16 + (L - 110) / 2;
        const int h1 = juce::jmin (150, H2 / 2);
        const int h2 = juce::jmin (150, H2);
        x1Knob->setBounds (x, 10 + (H1 - h1) / 2, 110, h1);
        x2Knob->setBounds (x, 10 + H1 + (H2 - h2) / 2, 110, h2);

        const int C = RW / 3;
        const int cw = juce::jmax (0, C - 16);
        const int top = 10 + TH + gap;
        const int rest = H - TH - gap;
        const int captionHeight = juce::jmin (18, rest);
        const int r = rest - captionHeight;
        const int upper = r / 2, lower = r - r / 2;
        for (int b = 0; b < 3; ++b)
        {
            const int cx = 16 + L + b * C + 8;
            captions[b] = { cx, top, cw, captionHeight };
            const int y1 = top + captionHeight, y2 = y1 + upper;
            auto& k = bandKnobs[b];
            k[0]->setBounds (cx, y1, cw / 2, upper);
            k[1]->setBounds (cx + cw / 2, y1, cw - cw / 2, upper);
            k[2]->setBounds (cx, y2, cw / 3, lower);
            k[3]->setBounds (cx + cw / 3, y2, cw / 3, lower);
            // The last knob takes the rounding remainder: a width of 200 splits into 66, 66 and
            // 68.
            k[4]->setBounds (cx + 2 * (cw / 3), y2, cw - 2 * (cw / 3), lower);
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MbPanel)
};
} // namespace

// The caller owns the returned component, which keeps referring to this module and must be
// destroyed before it.
std::unique_ptr<juce::Component> MultibandComp::createPanel (ModuleUIContext& context)
{
    return std::make_unique<MbPanel> (*this, context);
}

} // namespace vh
