/*
 * Draws the delay's echoes as bars computed from a parameter snapshot, on top of the measured wet
 * level. A paint takes one snapshot, turns it into a list of echoes with echoesOf, and hands that
 * list to spanOf, which picks the time scale shared by the bars and the beat grid. The measured
 * part runs separately: the timer drains the module's peak rings into two circular histories with
 * one common write index, and paint reads them starting at that index. Echoes at or below -54 dB
 * are left out.
 */
#include "modules/amp_space/DelayDisplay.h"
#include "modules/amp_space/Delay.h"
#include "ui/DelayTimeText.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SpaceKit.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    const juce::Colour dim (0xff9a9ea8u), line (0xff30343bu), light (0xfff3f4f7u);

    // Gains up to 1e-6 give -120 dB, the value the formula reaches at that point, so zero never
    // gets to log10.
    float dbOf (float gain) { return gain > 1e-6f ? 20.0f * std::log10 (gain) : -120.0f; }

    // A pattern's taps as offsets (fractions of the echo time) with a level per side.
    struct Item
    {
        float offset, leftDb, rightDb;
    };
}

// The time comes from the snapshot, while sync, link and the divisions are read from the module at
// the moment of the call. A side other than 0 means right.
juce::String delayTimeText (const Delay& module, const DelayParams& p, int side)
{
    return delayTimeText (side == 0 ? p.timeLMs : p.timeRMs, module.sync.isOn(), module.link.isOn(),
                          module.divL.get(), module.divR.get(), side);
}

std::vector<DelayDisplay::Echo> DelayDisplay::echoesOf (const DelayParams& p)
{
    // The 1 ms floor keeps the echo times above zero; from here on times are in seconds.
    const float TL = std::max (p.timeLMs, 1.0f) / 1000.0f;
    const float TR = std::max (p.timeRMs, 1.0f) / 1000.0f;

    Item items[9];
    int numItems = 0;
    float mainDb = 0.0f;
    if (p.pattern == 7)
    {
        for (int k = 0; k < 8; ++k)
            if (p.tapLevel[k] > 0.001f)
            {
                // Equal-power pan, scaled by the square root of 2 so that a centred tap keeps its
                // level: pan 0 gives cos (pi/4) * 1.4142 = 1, or 0 dB on both sides. Hard left
                // gives +3 dB left and about -77 dB right, which the -54 dB limit then drops.
                const float g = p.tapLevel[k] * 1.4142f;
                const float angle = (p.tapPan[k] + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                items[numItems++] = { p.tapPos[k], dbOf (g * std::max (std::cos (angle), 0.0001f)),
                                      dbOf (g * std::max (std::sin (angle), 0.0001f)) };
            }
        // The custom pattern has its own level for the echo at the full delay time; the table
        // patterns leave it at 0 dB. The floor gives -80 dB, so a level of zero draws no main
        // echo.
        mainDb = 20.0f * std::log10 (std::max (p.tapMain, 0.0001f));
    }
    else
    {
        // The index is clamped to the table, and both sides get the same level, already in dB.
        const auto& row = kTapPatterns[juce::jlimit (0, numTapPatterns - 1, p.pattern)];
        for (int k = 0; k < row.taps; ++k)
            items[numItems++] = { row.position[k], row.levelDb[k], row.levelDb[k] };
    }

    std::vector<Echo> echoes;
    // The loss per repeat in dB. Feedback 0.5 gives -6.02 dB, so repeat 8 is at -48.2 dB and the
    // loop stops at repeat 9 with -54.2 dB. Feedback of 1 or more loses nothing and runs to the
    // limit of 32, as does freeze.
    const float perRepeat = 20.0f * std::log10 (std::max (std::min (p.feedback, 1.0f), 0.0001f));
    float elapsed = 0.0f;
    for (int r = 0; r < 32; ++r)
    {
        const float d = p.freeze ? 0.0f : (float) r * perRepeat;
        if (! p.freeze && d < -54.0f)
            break;
        if (p.pingPong)
        {
            // Even repeats are on the left, odd ones on the right, and each starts where the
            // previous one ended. With 300 ms left and 200 ms right the main echoes fall at 0.3 s
            // left, 0.5 s right and 0.8 s left.
            const int side = r % 2;
            const float T = side == 1 ? TR : TL;
            for (int k = 0; k < numItems; ++k)
            {
                const float level = (side == 0 ? items[k].leftDb : items[k].rightDb) + d;
                if (level > -54.0f)
                    echoes.push_back ({ items[k].offset * T + elapsed, side, level });
            }
            // Advanced after the taps, which count from the start of the repeat, and before the
            // main echo, which sits at its end.
            elapsed += T;
            if (d + mainDb > -54.0f)
                echoes.push_back ({ elapsed, side, d + mainDb });
        }
        else
        {
            for (int k = 0; k < numItems; ++k)
            {
                // Without ping-pong the sides run independently, each in multiples of its own
                // time, and are tested separately because a panned tap can be audible on one side
                // only.
                if (items[k].leftDb + d > -54.0f)
                    echoes.push_back ({ (items[k].offset + (float) r) * TL, 0, items[k].leftDb + d });
                if (items[k].rightDb + d > -54.0f)
                    echoes.push_back ({ (items[k].offset + (float) r) * TR, 1, items[k].rightDb + d });
            }
            if (d + mainDb > -54.0f)
            {
                echoes.push_back ({ (float) (r + 1) * TL, 0, d + mainDb });
                echoes.push_back ({ (float) (r + 1) * TR, 1, d + mainDb });
            }
        }
    }
    return echoes;
}

// Needs the echoes made from the same parameters. With both times at 300 ms and feedback 0.5 the
// last echo is at 2.7 s, so the span is 1.06 * 2.7 = 2.86 s, more than the minimum of four delay
// times (1.2 s).
float DelayDisplay::spanOf (const DelayParams& p, const std::vector<Echo>& echoes)
{
    float span;
    // Frozen repeats don't decay, so the last echo would only reflect the limit of 32; the span
    // follows the delay times instead.
    if (p.freeze)
        span = 3.0f * (p.timeLMs + p.timeRMs) / 1000.0f;
    else
    {
        float latest = 0.0f;
        for (const auto& e : echoes)
            latest = std::max (latest, e.time);
        const float TL = std::max (p.timeLMs, 1.0f) / 1000.0f, TR = std::max (p.timeRMs, 1.0f) / 1000.0f;
        span = std::max (4.0f * std::max (TL, TR), 1.06f * latest);
    }
    // The lower limit also keeps paint from dividing by zero.
    return juce::jlimit (0.25f, 8.0f, span);
}

DelayDisplay::DelayDisplay (Delay& m, juce::Colour accentColour, bool compactForm)
    : module (m), accent (accentColour), compact (compactForm),
      historyLeft ((size_t) historySize, 0.0f), historyRight ((size_t) historySize, 0.0f)
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

DelayDisplay::~DelayDisplay()
{
    stopTimer();
}

void DelayDisplay::timerCallback()
{
    float pace[256], left[256], right[256];
    for (;;)
    {
        // The input ring sets the pace: only its count is used, and each wet ring is asked for no
        // more than that many values.
        const int n = module.inputPeaks.read (pace, 256);
        if (n <= 0)
            break;
        const int nl = module.wetPeaksLeft.read (left, n);
        const int nr = module.wetPeaksRight.read (right, n);
        for (int j = 0; j < n; ++j)
        {
            // A side that delivered fewer values is filled with silence, so both histories advance
            // together and can share the write index.
            historyLeft[(size_t) historyWrite] = j < nl ? left[j] : 0.0f;
            historyRight[(size_t) historyWrite] = j < nr ? right[j] : 0.0f;
            historyWrite = (historyWrite + 1) % historySize;
        }
    }
    // Repaints on each tick even without new levels, which is how parameter and tempo changes
    // reach the picture.
    repaint();
}

juce::Rectangle<float> DelayDisplay::plotArea() const noexcept
{
    const float W = (float) getWidth(), H = (float) getHeight();
    return compact ? juce::Rectangle<float> (6.0f, 5.0f, std::max (W - 12.0f, 0.0f), std::max (H - 10.0f, 0.0f))
                   : juce::Rectangle<float> (24.0f, 24.0f, std::max (W - 40.0f, 0.0f), std::max (H - 48.0f, 0.0f));
}

void DelayDisplay::paint (juce::Graphics& g)
{
    const auto partner = ui::partnerColour (accent);
    spaceui::paintCard (g, accent, getLocalBounds().toFloat());

    const auto plot = plotArea();
    const float left = plot.getX(), top = plot.getY(), width = plot.getWidth(), height = plot.getHeight();
    const float Yc = top + height / 2.0f;
    const float A = height / 2.0f - 2.0f;

    // Read once, so the snapshot, the beat grid and the BPM caption use the same tempo.
    const float bpm = module.displayBpm.load();
    const auto p = module.snapshotParams ((double) bpm);
    const auto echoes = echoesOf (p);
    const float S = spanOf (p, echoes);
    // Echoes later than the span are held at the right edge instead of leaving the plot.
    auto xOf = [&] (float t) { return left + juce::jlimit (0.0f, 1.0f, t / S) * width; };

    // Beat grid
    const float beat = bpm < 20.0f ? 3.0f : 60.0f / std::min (bpm, 400.0f);
    if (S / beat < 64.0f && S > beat)
        for (int k = 1; (float) k * beat < S; ++k)
        {
            // The cast selects the 0 to 255 overload of withAlpha; the float one expects 0 to 1.
            // Every fourth line is stronger.
            g.setColour (line.withAlpha ((juce::uint8) (k % 4 == 0 ? 0xe6 : 0x66)));
            g.fillRect ((float) (int) xOf ((float) k * beat), top, 1.0f, height);
        }
    g.setColour (line);
    g.fillRect (left, (float) (int) Yc, width, 1.0f);

    // Level histories, oldest first: -60 dBFS at the centre line, -6 dBFS at full height.
    for (int side = 0; side < 2; ++side)
    {
        const auto& history = side == 0 ? historyLeft : historyRight;
        juce::Path path;
        path.startNewSubPath (left, Yc);
        for (int i = 0; i < historySize; ++i)
        {
            // The write index points at the oldest entry, so counting from it puts the newest at
            // the right edge. This axis covers the whole history and doesn't follow the echo span.
            const float v = history[(size_t) ((i + historyWrite) % historySize)];
            const float n = v > 1e-6f ? juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (v) + 60.0f) / 54.0f) : 0.0f;
            path.lineTo (left + (float) i * width / (float) (historySize - 1), side == 0 ? Yc - n * A : Yc + n * A);
        }
        path.lineTo (left + width, Yc);
        path.closeSubPath();
        g.setColour ((side == 0 ? accent : partner).withAlpha ((juce::uint8) 0x14));
        g.fillPath (path);
    }

    g.setColour (light.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (left - 1.5f, Yc - A, 3.0f, std::max (2.0f * A, 0.0f), 1.5f);

    for (const auto& e : echoes)
    {
        // Maps -54 to 0 dB onto 0 to 1, so -6 dB gives 0.89 of the half height. Taps above 0 dB
        // stop at full height, and the 2 px minimum below keeps faint echoes visible.
        const float ln = juce::jlimit (0.0f, 1.0f, (e.levelDb + 54.0f) / 54.0f);
        const float b = std::max (ln * A, 2.0f);
        const float x = xOf (e.time);
        // Left bars grow upwards and right bars downwards, leaving the centre line free.
        const float barTop = e.side == 0 ? Yc - 1.0f - b : Yc + 1.0f;
        const auto tipColour = accent;
        g.setColour ((e.side == 0 ? accent : partner).withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (x - 5.5f, barTop - 1.5f, 11.0f, b + 3.0f, 3.5f);
        const float centreEnd = e.side == 0 ? barTop + b : barTop;
        const float tip = e.side == 0 ? barTop : barTop + b;
        g.setGradientFill (juce::ColourGradient (partner, x, centreEnd, tipColour, x, tip, false));
        g.fillRoundedRectangle (x - 2.0f, barTop, 4.0f, b, 2.0f);
    }

    if (compact)
    {
        g.setFont (ui::monoFont (9.5f));
        g.setColour (accent);
        const juce::Rectangle<float> r (left, top, width, std::min (height, 12.0f));
        g.drawText (delayTimeText (module, p, 0), r, juce::Justification::centredLeft, false);
        if (p.freeze)
            g.drawText ("FROZEN", r, juce::Justification::centredRight, false);
        return;
    }

    g.setFont (ui::monoFont (11.0f));
    g.setColour (accent);
    g.drawText ("L  " + delayTimeText (module, p, 0), juce::Rectangle<float> (left + 6.0f, top + 2.0f, 260.0f, 14.0f),
                juce::Justification::centredLeft, false);
    g.setColour (partner);
    g.drawText ("R  " + delayTimeText (module, p, 1), juce::Rectangle<float> (left + 6.0f, top + height - 16.0f, 260.0f, 14.0f),
                juce::Justification::centredLeft, false);

    // Each part is put in front of the text so far, so the order on screen is style, frozen,
    // ping-pong, feedback.
    juce::String status = "FB " + juce::String (juce::roundToInt (p.feedback * 100.0f)) + " %";
    if (p.pingPong)
        status = "PING-PONG   " + status;
    if (p.freeze)
        status = "FROZEN   " + status;
    if (p.style > 0)
        status = juce::String (kDelayStyles[std::min (p.style, numDelayStyles - 1)].name) + "   " + status;
    g.setColour (dim);
    g.drawText (status, juce::Rectangle<float> (left + width - 260.0f, top + 2.0f, 254.0f, 14.0f), juce::Justification::centredRight, false);

    g.setFont (ui::monoFont (9.0f));
    g.drawText (juce::String (S, S < 2.0f ? 2 : 1) + " s", juce::Rectangle<float> (left + width - 60.0f, top + height + 4.0f, 60.0f, 12.0f),
                juce::Justification::centredRight, false);

    spaceui::drawCaption (g, "Echoes", juce::Rectangle<float> (left, 5.0f, 200.0f, 14.0f).toNearestInt(), dim,
                          juce::Justification::centredLeft, 10.0f);
    if (module.sync.isOn())
        spaceui::drawCaption (g, juce::String (juce::roundToInt (bpm)) + " BPM",
                              juce::Rectangle<float> (left + width - 200.0f, 5.0f, 200.0f, 14.0f).toNearestInt(), dim,
                              juce::Justification::centredRight, 10.0f);
}

} // namespace vh
