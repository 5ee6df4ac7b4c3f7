/*
 * Draws the maximizer's two displays: a history of input level, output level and gain reduction,
 * and a loudness panel that compares the output with the selected target. Both run on timers and
 * read values the module publishes in atomics, so neither holds a lock on the processing. The
 * history view copies new points into a ring of its own before each repaint and draws from that
 * ring. The loudness view loads its values into one Readings snapshot per paint, and small static
 * helpers turn that into text, colours and bar geometry. Missing parameters and readings without a
 * valid value have fallbacks, so painting works before there is any signal.
 */
#include "modules/bass/MaximizerViews.h"
#include "core/NumberText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
const juce::Colour background { 0xff0a0b0du };
const juce::Colour grid { 0xff30343bu };
const juce::Colour dim { 0xff9a9ea8u };
const juce::Colour bright { 0xfff3f4f7u };
const juce::Colour alarm { 0xffff3b30u };
const juce::Colour good { 0xff34d399u };

juce::String oneDecimal (float v) { return text1 (v, Tie::AwayFromZero); }

// An unbound parameter counts as a ceiling of 0 dB, so the views can still draw.
float currentCeiling (const Maximizer& m) noexcept { return m.ceiling.value != nullptr ? m.ceiling.get() : 0.0f; }
} // namespace

// ---- History ------------------------------------------------------------------------------------

MaximizerHistoryView::MaximizerHistoryView (Maximizer& m, juce::Colour accentColour, bool isCompact)
    : module (m), accent (accentColour), compact (isCompact)
{
    // Starts at the present count, so points recorded before the view existed are not fetched.
    // This has to precede the timer, whose callback continues from here.
    readCount = module.historyCount.load (std::memory_order_acquire);
    // Clicks pass through to whatever lies beneath the graph.
    setInterceptsMouseClicks (false, false);
    // About 30 updates per second.
    startTimer (33);
}

MaximizerHistoryView::~MaximizerHistoryView()
{
    stopTimer();
}

void MaximizerHistoryView::timerCallback()
{
    pull();
    repaint();
}

// Copies the points added since the last call into the view's ring, at most historySize of them.
// If the view fell behind, the oldest are skipped: with a size of 1024, a count of 5000 and 3000
// read, reading resumes at 3976.
void MaximizerHistoryView::pull()
{
    constexpr int size = Maximizer::historySize;
    // Loaded before the points; acquire keeps the relaxed loads below from being moved ahead of
    // it.
    const int count = module.historyCount.load (std::memory_order_acquire);
    // The module's counter restarts at 1024 after it wraps: a count below the one read means it
    // wrapped, and the newest 1024 points are what is left to take.
    if (count - readCount > size || count < readCount)
        readCount = std::max (0, count - size);
    while (readCount < count)
    {
        // The mask replaces a modulo and works only while historySize is a power of two.
        const auto& from = module.history[(size_t) (readCount & (size - 1))];
        auto& to = ring[(size_t) writeIndex];
        to.inputDb = from.inputDb.load (std::memory_order_relaxed);
        to.outputDb = from.outputDb.load (std::memory_order_relaxed);
        to.reductionDb = from.reductionDb.load (std::memory_order_relaxed);
        // After the step, writeIndex names the slot that will be overwritten next, which in a full
        // ring is the oldest point.
        writeIndex = (writeIndex + 1) % points;
        ++readCount;
    }
}

// The same inset is used for left and top, and paint relies on that. The full view also reserves
// 26 px on the right for the dB labels, so 300 x 120 leaves a plot of 254 x 100. The sizes stop at
// zero in a component too small for the margins.
juce::Rectangle<float> MaximizerHistoryView::plotArea() const
{
    const float inset = compact ? 4.0f : 10.0f, labels = compact ? 0.0f : 26.0f;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float pw = std::max (0.0f, std::max (0.0f, w - 2.0f * inset) - labels);
    const float ph = std::max (0.0f, h - 2.0f * inset);
    return { inset, inset, pw, ph };
}

// Maps -36 to +3 dB onto the plot from bottom to top, so 0 dB sits 36/39 of the way up. NaN is
// sent to the bottom explicitly because clamp would let it through into the path.
float MaximizerHistoryView::levelY (float db, juce::Rectangle<float> plot) noexcept
{
    const float v = std::isnan (db) ? -36.0f : std::clamp (db, -36.0f, 3.0f);
    return plot.getBottom() - plot.getHeight() * (v + 36.0f) / 39.0f;
}

// Reduction hangs from the top edge and fills at most half the plot: 6 dB reaches a sixth of the
// height, 18 dB or more reaches half. NaN is drawn as no reduction.
float MaximizerHistoryView::reductionY (float db, juce::Rectangle<float> plot) noexcept
{
    const float r = std::isnan (db) ? 0.0f : std::clamp (db / 18.0f, 0.0f, 1.0f);
    return plot.getY() + r * plot.getHeight() * 0.5f;
}

juce::String MaximizerHistoryView::ceilingCaption() const
{
    const bool truePeak = module.tp.value != nullptr && module.tp.get() > 0.5f;
    return "CEILING " + oneDecimal (currentCeiling (module)) + (truePeak ? " dBTP" : " dBFS");
}

juce::Colour MaximizerHistoryView::companionOf (juce::Colour c)
{
    return ui::partnerColour (c).withAlpha ((juce::uint8) 140);
}

// Paints from back to front: grid, input, output, gain reduction, ceiling line. The fills are
// partly transparent, so changing the order changes how the layers blend.
void MaximizerHistoryView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (bounds, 8.0f);

    const auto plot = plotArea();
    // L is the left edge and also serves as the top edge below, which holds only while plotArea
    // uses one inset for both.
    const float L = plot.getX(), pw = plot.getWidth(), ph = plot.getHeight();
    const float xR = plot.getRight(), yB = plot.getBottom();

    g.setFont (ui::monoFont (9.0f));
    static const char* const gridLabels[] = { "0", "-6", "-12", "-18", "-24", "-30" };
    for (int k = 0; k < 6; ++k)
    {
        // Lines run from 0 down to -30 dB; the 3 dB above and the floor at -36 get none.
        const float y = levelY (-6.0f * (float) k, plot);
        if (pw > 0.0f)
        {
            g.setColour (grid.withAlpha ((juce::uint8) 0xb2));
            // Whole-pixel rows keep the one-pixel line sharp.
            g.fillRect (L, std::floor (y), pw, 1.0f);
        }
        if (! compact)
        {
            g.setColour (dim);
            g.drawText (gridLabels[k], juce::Rectangle<float> (xR + 2.0f, y - 6.0f, 24.0f, 12.0f),
                        juce::Justification::centredLeft, true);
        }
    }

    juce::Path input, output, reduction;
    // The two level shapes start and end on the bottom edge and the reduction on the top edge, so
    // that each closes into an area that can be filled.
    input.startNewSubPath (L, yB);
    output.startNewSubPath (L, yB);
    reduction.startNewSubPath (L, L);
    for (int i = 0; i < points; ++i)
    {
        const auto& p = pointAt (i);
        // Dividing by points - 1 puts the last point exactly on the right edge.
        const float x = L + (float) i * pw / (float) (points - 1);
        input.lineTo (x, levelY (p.inputDb, plot));
        output.lineTo (x, levelY (p.outputDb, plot));
        reduction.lineTo (x, reductionY (p.reductionDb, plot));
    }
    input.lineTo (xR, yB);
    output.lineTo (xR, yB);
    reduction.lineTo (xR, L);
    input.closeSubPath();
    output.closeSubPath();
    reduction.closeSubPath();

    g.setColour (juce::Colour (0xff2b2f36u).withAlpha ((juce::uint8) 0xe6));
    g.fillPath (input);
    g.setColour (bright.withAlpha ((juce::uint8) 0x47));
    g.strokePath (input, juce::PathStrokeType (1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7fa2ffu).withAlpha ((juce::uint8) 0x8c), 0.0f, L,
                                             juce::Colour (0xff3d6bffu).withAlpha ((juce::uint8) 0x40), 0.0f, yB, false));
    g.fillPath (output);
    g.setColour (juce::Colour (0xffbfd6ffu).withAlpha ((juce::uint8) 0xcc));
    g.strokePath (output, juce::PathStrokeType (1.0f));

    // The gradient runs diagonally from the top left to the right edge at half height, the deepest
    // the reduction curve can reach.
    g.setGradientFill (juce::ColourGradient (ui::withScaledAlpha (accent, 0.55f), L, L, companionOf (accent), xR,
                                             L + std::max (0.0f, ph / 2.0f), false));
    g.fillPath (reduction);
    g.setColour (accent);
    g.strokePath (reduction, juce::PathStrokeType (1.3f));

    const float ceilingDb = currentCeiling (module);
    const float yC = levelY (ceilingDb, plot);
    {
        juce::Path line, dashed;
        line.startNewSubPath (L, yC);
        line.lineTo (xR, yC);
        const float dashes[] = { 5.0f, 4.0f };
        // The dashes (5 px on, 4 px off) come back as an outline, which is why the result is
        // filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (alarm.withAlpha ((juce::uint8) 0xcc));
        g.fillPath (dashed);
    }

    // The compact view has no text at all, matching the label width of 0 in plotArea.
    if (compact)
        return;
    g.setColour (dim);
    g.setFont (ui::uiFont (true, 9.5f));
    g.drawText ("GAIN REDUCTION",
                juce::Rectangle<float> (L + 6.0f, L + 4.0f, std::max (0.0f, pw - 12.0f), std::max (0.0f, ph - 8.0f)),
                juce::Justification::topLeft, true);
    // The caption sits 2 px below the ceiling line and follows it; its box shrinks to nothing when
    // the ceiling nears the bottom of the plot.
    g.drawText (ceilingCaption(),
                juce::Rectangle<float> (L + 6.0f, yC + 2.0f, std::max (0.0f, pw - 12.0f),
                                        std::max (0.0f, L + ph - 4.0f - (yC + 2.0f))),
                juce::Justification::topRight, true);
}

// ---- Loudness -----------------------------------------------------------------------------------

MaximizerLoudnessView::MaximizerLoudnessView (Maximizer& m, juce::Colour accentColour) : module (m), accent (accentColour)
{
    // About 12 updates per second.
    startTimer (83);
}

MaximizerLoudnessView::~MaximizerLoudnessView()
{
    stopTimer();
}

// Each value is loaded on its own, so they may stem from slightly different moments, but
// everything drawn in one paint uses this one copy.
MaximizerLoudnessView::Readings MaximizerLoudnessView::read() const
{
    Readings r;
    r.momentary = module.outputMeter.momentary.load();
    r.shortTerm = module.outputMeter.shortTerm.load();
    r.integrated = module.outputMeter.integrated.load();
    r.range = module.outputMeter.range.load();
    r.truePeakHold = module.truePeakHold.load();
    r.autoGainDb = module.autoGainDb.load();
    r.ceilingDb = currentCeiling (module);
    const float raw = module.target.value != nullptr ? module.target.get() : 0.0f;
    // Rounding a NaN or infinity to an integer has no defined result, so those go to index 0
    // before lround is reached.
    const int index = std::isfinite (raw) ? std::clamp ((int) std::lround (raw), 0, 3) : 0;
    r.targetLufs = (int) Maximizer::targetLufs[index];
    r.autoTarget = module.autotgt.value != nullptr && module.autotgt.get() > 0.5f;
    return r;
}

// Stacks the rows from the top and gives the tiles what is left. At a height of 200, 162 px are
// available, the rows and gaps use 111 and each tile gets 25.5 px; from 237 px on the tiles have
// their full 44.
MaximizerLoudnessView::Layout MaximizerLoudnessView::layoutFor (float w, float h)
{
    Layout l;
    l.title = { 10.0f, 6.0f, w - 20.0f, 12.0f };
    const float W = std::max (0.0f, w - 28.0f);
    float y = 28.0f;
    float left = std::max (0.0f, h - 10.0f - y);
    // Each call moves y down and uses up space, so the order of the calls is the layout. Once the
    // space is gone, further rows get height 0 and do not run past the bottom margin.
    const auto take = [&] (float height)
    {
        const float t = std::min (height, left);
        const juce::Rectangle<float> row (14.0f, y, W, t);
        y += t;
        left -= t;
        return row;
    };
    l.caption = take (14.0f);
    l.value = take (44.0f);
    // A result that is not kept is a gap between rows.
    take (6.0f);
    l.bar = take (22.0f);
    take (3.0f);
    l.line = take (14.0f);
    take (8.0f);
    const float tileWidth = W / 2.0f, tileHeight = std::min (44.0f, left / 2.0f);
    for (int t = 0; t < 4; ++t)
        l.tiles[t] = { 14.0f + (float) (t % 2) * tileWidth, y + (float) (t / 2) * tileHeight, tileWidth, tileHeight };
    l.centreX = 14.0f + W / 2.0f;
    l.halfWidth = W / 2.0f;
    return l;
}

// Without a valid integrated loudness the deviation is 0, which gives the bar no width.
float MaximizerLoudnessView::deviation (const Readings& r) noexcept
{
    return valid (r.integrated) ? r.integrated - (float) r.targetLufs : 0.0f;
}

float MaximizerLoudnessView::barOffset (const Readings& r, float halfWidth) noexcept
{
    // Six LU off target fills half the bar: 3 LU too loud with a half width of 120 gives +60, and
    // anything beyond 6 stays at the end.
    return std::clamp (deviation (r) / 6.0f, -1.0f, 1.0f) * halfWidth;
}

juce::Colour MaximizerLoudnessView::barColour (const Readings& r, juce::Colour accent) noexcept
{
    const float d = deviation (r);
    // Exactly 1 LU either way still counts as on target; beyond that, too loud shows the alarm
    // colour and too quiet the accent.
    const juce::Colour c = std::abs (d) <= 1.0f ? good : d > 1.0f ? alarm : accent;
    return c.withAlpha ((juce::uint8) 0xd9);
}

juce::String MaximizerLoudnessView::integratedText (const Readings& r)
{
    return valid (r.integrated) ? oneDecimal (r.integrated) : juce::String ("--");
}

// A target of -14 and an integrated loudness of -12.6 read "Target -14 LUFS   +1.4 LU". The plus
// is added by hand because negative numbers bring their own sign. The Auto part does not depend on
// a valid loudness.
juce::String MaximizerLoudnessView::targetLine (const Readings& r)
{
    juce::String text = "Target " + juce::String (r.targetLufs) + " LUFS";
    if (valid (r.integrated))
    {
        const float d = deviation (r);
        text << "   " << (d >= 0.0f ? "+" : "") << oneDecimal (d) << " LU";
    }
    if (r.autoTarget)
        text << "   Auto " << (r.autoGainDb >= 0.0f ? "+" : "") << oneDecimal (r.autoGainDb) << " dB";
    return text;
}

juce::String MaximizerLoudnessView::tileCaption (int tile)
{
    static const char* const captions[] = { "MOMENTARY  LUFS", "SHORT-TERM  LUFS", "RANGE  LU", "TRUE PEAK  dBTP" };
    return captions[std::clamp (tile, 0, 3)];
}

juce::String MaximizerLoudnessView::tileValue (const Readings& r, int tile)
{
    switch (tile)
    {
        case 0: return valid (r.momentary) ? oneDecimal (r.momentary) : juce::String ("--");
        case 1: return valid (r.shortTerm) ? oneDecimal (r.shortTerm) : juce::String ("--");
        // The range is shown or hidden by the validity of the integrated loudness, not by its own
        // value.
        case 2: return valid (r.integrated) ? oneDecimal (r.range) : juce::String ("--");
        // A hold at or below -119 dB is treated as no peak yet.
        default: return r.truePeakHold > -119.0f ? oneDecimal (r.truePeakHold) : juce::String ("--");
    }
}

bool MaximizerLoudnessView::tileAlarm (const Readings& r, int tile) noexcept
{
    // The 0.05 dB tolerance is half of the last digit shown: with a ceiling of -1.0, the alarm
    // starts above -0.95.
    return tile == 3 && r.truePeakHold > r.ceilingDb + 0.05f;
}

void MaximizerLoudnessView::paint (juce::Graphics& g)
{
    paintReadings (g, read());
}

void MaximizerLoudnessView::paintReadings (juce::Graphics& g, const Readings& r)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (background.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    g.setColour (grid);
    // Half a pixel inwards, the one-pixel outline falls on whole pixels and stays inside the
    // component.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);

    const auto l = layoutFor (w, h);
    g.setColour (accent.withAlpha ((juce::uint8) 0xe6));
    g.setFont (ui::uiFont (true, 9.5f).withExtraKerningFactor (0.12f));
    g.drawText ("LOUDNESS  -  BS.1770-4", l.title, juce::Justification::topLeft, true);

    g.setColour (dim);
    g.setFont (ui::uiFont (true, 10.0f));
    g.drawText ("INTEGRATED", l.caption, juce::Justification::centredLeft, true);

    g.setColour (bright);
    g.setFont (ui::monoFont (36.0f));
    g.drawText (integratedText (r), l.value, juce::Justification::centredLeft, true);
    g.setColour (dim);
    g.setFont (ui::uiFont (true, 12.0f));
    g.drawText ("LUFS", l.value, juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xff1e2126u));
    g.fillRoundedRectangle (l.bar, 4.0f);
    const float offset = barOffset (r, l.halfWidth);
    g.setColour (barColour (r, accent));
    // The bar grows from the centre to either side: an offset of -60 starts 60 px left of it with
    // a width of 60, since a rectangle needs its left edge and a positive width.
    g.fillRoundedRectangle (std::min (l.centreX, l.centreX + offset), l.bar.getY() + 3.0f, std::abs (offset),
                            std::max (0.0f, l.bar.getHeight() - 6.0f), 3.0f);
    // Drawn after the bar so that the target mark stays visible on top of it.
    g.setColour (bright.withAlpha ((juce::uint8) 0x99));
    g.fillRect (l.centreX - 0.5f, l.bar.getY(), 1.0f, l.bar.getHeight());

    g.setColour (dim);
    g.setFont (ui::uiFont (false, 10.5f));
    g.drawText (targetLine (r), l.line, juce::Justification::centred, true);

    for (int t = 0; t < 4; ++t)
    {
        const auto& tile = l.tiles[t];
        // In a tile lower than 4 px this turns negative, so the value box below trims by at least
        // 0.
        const float captionHeight = std::min (14.0f, tile.getHeight() - 4.0f);
        g.setColour (dim);
        g.setFont (ui::uiFont (true, 9.0f));
        g.drawText (tileCaption (t),
                    juce::Rectangle<float> (tile.getX() + 2.0f, tile.getY() + 2.0f, tile.getWidth() - 4.0f, captionHeight),
                    juce::Justification::centredLeft, true);
        const auto valueBox = tile.withTrimmedTop (2.0f + std::max (0.0f, captionHeight)).reduced (2.0f);
        g.setColour (tileAlarm (r, t) ? alarm : bright);
        g.setFont (ui::monoFont (17.0f));
        g.drawText (tileValue (r, t), valueBox, juce::Justification::centredLeft, true);
    }
}

} // namespace vh
