/*
 * Draws the view shown while a scan runs or its result waits for a decision. The session and its
 * engine own the facts; the overlay polls them, and its buttons write back requests or flags. A
 * timer that also runs while the overlay is hidden advances the animation and calls update when
 * visibility no longer matches the session. update sets which buttons are visible before it lays
 * them out, because the layout depends on that choice. Painting picks one of four views from the
 * style and the session, and the radar's blips are created during painting itself.
 */
#include "ui/ScanOverlay.h"
#include "scan/ScanSession.h"

#include "core/VHProcessor.h"
#include "ui/BadgePainters.h"
#include "ui/FilmClock.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh::ui
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::Rectangle<float> circleBounds (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

// The clockwise arc from twelve o'clock that shows a SCAN's progress (never quite empty).
juce::Path progressArc (juce::Point<float> centre, float radius, float progress)
{
    // Progress below 0.02 still draws 7.2 degrees; 0.25 ends at three o'clock.
    return arcPath (centre, radius, 0.0f, juce::jmax (progress, 0.02f) * twoPi);
}

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (circleBounds (centre, 0.5f * diameter));
}

// Calls drawRow for each note that has a whole row above the limit.
template <typename DrawRow>
int layNotes (const juce::StringArray& notes, int top, int limit, int rowHeight, DrawRow&& drawRow)
{
    int y = top, count = 0;
    for (const auto& note : notes)
    {
        // A row that ends exactly on the limit still counts. A row height of 0 or less stops at
        // once, since such rows would never use up the space.
        if (rowHeight <= 0 || y + rowHeight > limit)
            break;
        drawRow (note, y, rowHeight);
        y += rowHeight;
        ++count;
    }
    return count;
}
} // namespace

ScanOverlay::ScanOverlay (VHProcessor& p) : processor (p)
{
    const auto accentText = accentProperty (accent());
    for (auto* b : { &applyButton, &closeButton, &finishButton, &cancelButton })
    {
        b->getProperties().set ("vh_accent", accentText);
        // Added without being shown; update decides which buttons appear.
        addChildComponent (*b);
    }
    applyButton.setToggleState (true, juce::dontSendNotification);
    // The overlay takes clicks itself, so controls beneath it do not receive them, while its
    // buttons still get theirs.
    setInterceptsMouseClicks (true, true);

    applyButton.onClick = [this] { scanSessionOf (processor).apply(); };
    closeButton.onClick = [this]
    {
        scanSessionOf (processor).resultShown = false;
        processor.requestUiRefresh();
    };
    // Only raises a flag: the running view stays until engine.state leaves 1 and 2.
    finishButton.onClick = [this] { scanSessionOf (processor).engine.finishRequested = true; };
    cancelButton.onClick = [this] { processor.cancelScan(); };

    // The interval is fixed here while painting reads the style on each call, so the style must be
    // set before the overlay is built.
    startTimer (alternateStyle ? 22 : 33);
}

ScanOverlay::~ScanOverlay()
{
    stopTimer();
}

bool ScanOverlay::isRunning() const
{
    // Read once, so both comparisons see the same value even if the state changes in between; 1 is
    // listening and 2 analysing.
    const int s = scanSessionOf (processor).engine.state.load();
    return s == 1 || s == 2;
}

bool ScanOverlay::isShown() const
{
    return scanSessionOf (processor).resultShown;
}

float ScanOverlay::inputLevel() const
{
    // Maps -60..0 dB to 0..1, so -30 dB gives 0.5. Minus infinity or a NaN ends as 0 instead of
    // reaching the drawing code.
    const float level = (scanSessionOf (processor).engine.inputPeakDb.load() + 60.0f) / 60.0f;
    return std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
}

float ScanOverlay::shownProgress() const
{
    const float progress = scanSessionOf (processor).engine.progress.load();
    return std::isfinite (progress) ? juce::jlimit (0.0f, 1.0f, progress) : 0.0f;
}

juce::Colour ScanOverlay::accent() const
{
    return juce::Colour (processor.product.accent);
}

void ScanOverlay::update()
{
    const bool running = isRunning(), shown = isShown();
    const bool proposals = ! scanSessionOf (processor).suggestion.proposals.empty();

    setVisible (running || shown);
    finishButton.setVisible (running);
    cancelButton.setVisible (running);
    applyButton.setVisible (shown && proposals);
    closeButton.setVisible (shown);

    // Only the label depends on the proposals; the click does the same in both cases.
    const juce::String closeText = proposals ? "Discard" : "Close";
    if (closeButton.getButtonText() != closeText)
    {
        closeButton.setButtonText (closeText);
        closeButton.repaint();
    }

    // Called directly because a change of visibility does not trigger a layout, and placed after
    // the setVisible calls because resized reads their outcome.
    resized();
    repaint();
}

void ScanOverlay::timerCallback()
{
    if (alternateStyle)
        phase = (float) std::fmod (animationNowMs() / 1000.0 * 1.5, 10000.0);
    else
        phase += 0.05f;

    if (isVisible())
        repaint();

    // Picks up only a change of overall visibility. A switch from running to result leaves that
    // unchanged and has to come through update.
    if ((isRunning() || isShown()) != isVisible())
        update();
}

void ScanOverlay::resized()
{
    const int W = juce::jmax (0, getWidth() - 48), H = juce::jmax (0, getHeight() - 48);
    const bool alt = alternateStyle;
    const int rowHeight = juce::jmin (H, alt ? 46 : 40);
    const int buttonHeight = alt ? 42 : 36;
    const int span = alt ? 380 : 360;
    // At an overlay width of 800 in the normal style W is 752 and firstX is 24 + 196 = 220. The
    // pair then covers 220 to 580, two buttons of 170 with a gap of 20.
    const int firstX = 24 + (W - span) / 2;
    const int secondX = firstX + 190;
    const int buttonY = 24 + H - rowHeight + (rowHeight - buttonHeight) / 2;

    if (finishButton.isVisible())
    {
        finishButton.setBounds (firstX, buttonY, 170, buttonHeight);
        cancelButton.setBounds (secondX, buttonY, 170, buttonHeight);
    }
    else if (applyButton.isVisible())
    {
        applyButton.setBounds (firstX, buttonY, 170, buttonHeight);
        closeButton.setBounds (secondX, buttonY, 170, buttonHeight);
    }
    else
    {
        // Close stands alone when nothing can be applied: at width 800 it starts at 220 + 95 =
        // 315, which centres it. Its height stays 36, so the alternate style moves it down 3 to
        // centre it in the 42 high slot.
        closeButton.setBounds (firstX + (span - 170) / 2, buttonY + (buttonHeight - 36) / 2, 170, 36);
    }
}

void ScanOverlay::paint (juce::Graphics& g)
{
    // The radar's glow may reach past the overlay on short editors.
    g.reduceClipRegion (getLocalBounds());
    const int W = juce::jmax (0, getWidth() - 48), H = juce::jmax (0, getHeight() - 48);
    const bool running = isRunning(), shown = isShown();

    if (alternateStyle)
    {
        g.fillAll (juce::Colour (0xe004050du));
        // A running scan takes precedence over a result that is still flagged as shown.
        if (running)
            paintRadar (g, W, H);
        else if (shown)
            paintAlternateResult (g, W, H);
    }
    else
    {
        g.fillAll (Palette::bg.withAlpha ((juce::uint8) 0xdb));
        if (running)
            paintProgress (g, W, H);
        else if (shown)
            paintResult (g, W, H);
    }
}

ScanOverlay::NotesArea ScanOverlay::notesArea (int W, int H) const
{
    const bool alt = alternateStyle;
    const int bottomMargin = alt ? 54 : 50;
    const int area = juce::jmax (H, bottomMargin) - bottomMargin;
    // Caps the text column and centres it: in the normal style a W of 752 gives a margin of 56 and
    // a column of 640. Narrower overlays use their whole width.
    const int m = juce::jmax (0, (W - (alt ? 760 : 640)) / 2);

    NotesArea n;
    n.x0 = 24 + m;
    n.w = juce::jmax (0, W - 2 * m);
    // The title takes its height first and the summary gets what is left, so short overlays
    // squeeze the summary before the title.
    n.titleHeight = juce::jmin (area, alt ? 22 : 18);
    n.summaryHeight = juce::jmin (area - n.titleHeight, alt ? 42 : 34);
    const int y = 24 + n.titleHeight + n.summaryHeight;
    n.top = y + juce::jmin (juce::jmax (0, 24 + H - y), alt ? 10 : 8);
    // Equals 24 + H minus the bottom margin, which keeps notes 10 px (alternate 8) above the
    // button row. At a height of 400 in the normal style top is 84 and limit 326, enough for ten
    // rows of 24.
    n.limit = juce::jmax (H, bottomMargin) - (alt ? 30 : 26);
    n.rowHeight = alt ? 27 : 24;
    return n;
}

int ScanOverlay::notesShown() const
{
    const int W = juce::jmax (0, getWidth() - 48), H = juce::jmax (0, getHeight() - 48);
    const auto n = notesArea (W, H);
    // Runs the same layout as the result painters with an empty callback, so the count matches the
    // rows they draw.
    return layNotes (scanSessionOf (processor).suggestion.notes, n.top, n.limit, n.rowHeight, [] (const juce::String&, int, int) {});
}

juce::String ScanOverlay::stateText() const
{
    const bool analysing = scanSessionOf (processor).engine.state.load() == 2;
    // 0.05 corresponds to -57 dB. Quiet input matters only while listening; analysing takes
    // precedence in both wordings.
    const bool quiet = inputLevel() < 0.05f;
    if (alternateStyle)
        return analysing ? "ANALYSING" : quiet ? "PRESS PLAY" : "LISTENING";
    return analysing ? "Analysing..." : quiet ? "Waiting for audio - press play" : "Listening";
}

juce::String ScanOverlay::beatText() const
{
    // Without a second input bus there is no sidechain to report on, and the empty text makes
    // paintRadar leave the line out.
    if (processor.getBusCount (true) <= 1)
        return {};
    if (beatArrivedRecently (processor.lastSidechainMs.load(), juce::Time::getMillisecondCounter()))
        return juce::String (juce::CharPointer_UTF8 ("Beat connected \xe2\x9c\x93  key and tempo from the beat"));
    // paintRadar detects this case by the leading "No beat" and colours the line accordingly, so a
    // new wording must be matched there.
    return "No beat on the sidechain - key from the voice alone";
}

void ScanOverlay::paintResult (juce::Graphics& g, int W, int H)
{
    const auto n = notesArea (W, H);
    const auto colour = accent();

    g.setColour (colour);
    g.setFont (uiFont (true, 11.0f));
    g.drawText ("SCAN RESULT", n.x0, 24, n.w, n.titleHeight, juce::Justification::centredLeft, false);

    g.setColour (Palette::text);
    g.setFont (uiFont (true, 24.0f));
    g.drawFittedText (scanSessionOf (processor).summary, n.x0, 24 + n.titleHeight, n.w, n.summaryHeight,
                      juce::Justification::centredLeft, 1);

    g.setFont (uiFont (false, 14.0f));
    layNotes (scanSessionOf (processor).suggestion.notes, n.top, n.limit, n.rowHeight,
              [&] (const juce::String& note, int rowY, int rowHeight)
              {
                  g.setColour (colour);
                  fillDisc (g, { (float) n.x0 + 4.0f, (float) rowY + 0.5f * (float) rowHeight }, 6.0f);
                  g.setColour (Palette::text.withAlpha ((juce::uint8) 0xeb));
                  g.drawFittedText (note, n.x0 + 16, rowY, n.w - 16, rowHeight, juce::Justification::centredLeft, 1, 0.8f);
              });
}

void ScanOverlay::paintProgress (juce::Graphics& g, int W, int H)
{
    const float H2 = (float) (juce::jmax (H, 50) - 50);
    // The ring stops growing at 150, reached when H2 is about 273. At an overlay height of 400, H2
    // is 302, the centre lies at 151 and the ring ends at 226, with the texts stacked below it.
    const float D = juce::jmin (0.55f * H2, 150.0f), r = 0.5f * D;
    const juce::Point<float> centre (24.0f + 0.5f * (float) W, 0.5f * H2);
    const float level = inputLevel();
    const float progress = shownProgress();
    const auto colour = accent(), second = partnerColour (colour);

    g.setColour (Palette::panelHigh);
    g.drawEllipse (circleBounds (centre, r), 6.0f);

    const auto arc = progressArc (centre, r, progress);
    const auto square = circleBounds (centre, r);
    const auto gradient = [&] (float alphaFactor)
    {
        return juce::ColourGradient (colour.withMultipliedAlpha (alphaFactor), square.getTopLeft(),
                                     second.withMultipliedAlpha (alphaFactor), square.getBottomRight(), false);
    };
    // The wide faint stroke goes first so that the narrow opaque one lies on top and the rest
    // shows as a halo.
    g.setGradientFill (gradient (0.3f));
    strokeRound (g, arc, 18.0f);
    g.setGradientFill (gradient (1.0f));
    strokeRound (g, arc, 7.0f);

    g.setColour (atAlpha (colour, 0.5f * level + 0.15f));
    // With the full ring of 150 the disc grows from 31.5 px in silence to 52.5 px at full level.
    fillDisc (g, centre, (0.4f * level + 0.6f) * 0.35f * D);

    const float ringBottom = centre.y + r;
    g.setColour (Palette::text);
    g.setFont (uiFont (true, 20.0f));
    g.drawText (stateText(),
                juce::Rectangle<float> (24.0f, ringBottom + 14.0f, (float) W, 28.0f), juce::Justification::centred, false);

    g.setColour (Palette::textDim);
    g.setFont (uiFont (false, 13.0f));
    g.drawFittedText (processor.product.scanHint, 64, juce::roundToInt (ringBottom + 44.0f), juce::jmax (0, W - 80), 36,
                      juce::Justification::centred, 2);
}

void ScanOverlay::paintRadar (juce::Graphics& g, int W, int H)
{
    const int H3 = juce::jmax (H, 54) - 54;
    const float D = juce::jmin (0.62f * (float) H3, 300.0f), r = 0.5f * D;
    const juce::Point<float> centre (24.0f + 0.5f * (float) W, 0.5f * (float) H3 - 10.0f);
    const float level = inputLevel();
    const float progress = shownProgress();
    const bool listening = scanSessionOf (processor).engine.state.load() == 1;

    // Glow behind the radar.
    {
        const auto c = Palette::sheen[2];
        // The gradient reaches zero alpha at 2.2 r, exactly the radius of the disc filled with it,
        // so the glow shows no edge.
        g.setGradientFill (juce::ColourGradient (atAlpha (c, 0.22f * level + 0.18f), centre,
                                                 c.withAlpha ((juce::uint8) 0), centre.translated (2.2f * r, 0.0f), true));
        fillDisc (g, centre, 4.4f * r);
    }

    g.setColour (juce::Colour (0xe6070918u));
    fillDisc (g, centre, D);

    g.setColour (Palette::altOutline.withAlpha ((juce::uint8) 0x99));
    for (float f : { 0.25f, 0.5f, 0.75f })
        g.drawEllipse (circleBounds (centre, f * r), 1.5f);
    g.setColour (Palette::altOutline.withAlpha ((juce::uint8) 0xe6));
    g.drawEllipse (circleBounds (centre, r), 2.0f);

    g.setColour (Palette::altOutline.withAlpha ((juce::uint8) 0x80));
    g.drawLine (centre.x - r, centre.y, centre.x + r, centre.y, 1.5f);
    g.drawLine (centre.x, centre.y - r, centre.x, centre.y + r, 1.5f);

    // Three radians per unit of phase: at 1.5 units a second the beam turns once in about 1.4 s.
    const float sweep = std::fmod (phase * 3.0f, twoPi);

    if (listening)
        for (int i = 0; i < 18; ++i)
        {
            const float f = (float) i / 18.0f;
            juce::Path segment;
            // Slices start 0.07 apart but are 0.075 wide, so neighbours overlap and leave no
            // seams. The 18 of them trail the beam by about 1.27 radians, fading from cyan to
            // violet.
            segment.addPieSegment (circleBounds (centre, r), sweep - 0.07f * (float) i - 0.075f, sweep - 0.07f * (float) i, 0.0f);
            g.setColour (atAlpha (Palette::sheen[0].interpolatedWith (Palette::sheen[2], f), (1.0f - f) * 0.3f));
            g.fillPath (segment);
        }

    const auto tip = pointOnCircle (centre, r, sweep);
    g.setColour (Palette::sheen[0].withAlpha ((juce::uint8) 0x59));
    g.drawLine ({ centre, tip }, 6.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.drawLine ({ centre, tip }, 2.0f);

    // Comes after the beam and before the core, so echoes cover the beam and the core covers
    // echoes near the centre.
    addAndDrawBlips (g, centre, r, sweep, level, listening);

    const float ringRadius = r + 16.0f;
    g.setColour (Palette::altRaised);
    g.drawEllipse (circleBounds (centre, ringRadius), 7.0f);
    strokeGlow (g, progressArc (centre, ringRadius, progress), circleBounds (centre, ringRadius), 6.0f, 0.9f);

    // Between 0.3 r in silence and 0.52 r at full level; the gradient below ends at the same
    // radius.
    const float coreRadius = r * (0.22f * level + 0.3f);
    g.setGradientFill (juce::ColourGradient (Palette::sheen[2].withAlpha ((juce::uint8) 0xa6), centre,
                                             Palette::sheen[1].withAlpha ((juce::uint8) 0), centre.translated (coreRadius, 0.0f),
                                             true));
    fillDisc (g, centre, 2.0f * coreRadius);

    g.setColour (juce::Colours::white);
    g.setFont (uiFont (true, 34.0f));
    g.drawText (juce::String (juce::roundToInt (progress * 100.0f)) + "%",
                juce::Rectangle<float> (centre.x - 70.0f, centre.y - 20.0f, 140.0f, 40.0f), juce::Justification::centred, false);

    const float titleY = centre.y + r + 34.0f;
    // Height left above the button row, handed out to title, hint and beat line in that order. At
    // an overlay height of 400 about 56.6 remain: the title takes 32, the hint 24.6 and the beat
    // line gets 0.
    float rest = juce::jmax (0.0f, (float) (H3 + 54) - titleY - 30.0f);
    const float titleHeight = juce::jmin (rest, 32.0f);
    g.setColour (Palette::altText);
    g.setFont (uiFont (true, 24.0f).withExtraKerningFactor (0.12f));
    g.drawText (stateText(),
                juce::Rectangle<float> (24.0f, titleY, (float) W, titleHeight), juce::Justification::centred, false);
    rest -= titleHeight;

    const float hintY = titleY + titleHeight;
    const float hintHeight = juce::jmin (rest, 44.0f);
    g.setColour (Palette::altTextDim);
    g.setFont (uiFont (false, 15.0f));
    g.drawFittedText (processor.product.scanHint,
                      juce::Rectangle<float> (84.0f, hintY, (float) juce::jmax (0, W - 120), hintHeight).toNearestInt(),
                      juce::Justification::centredTop, 2);
    rest -= hintHeight;

    const auto beat = beatText();
    if (beat.isNotEmpty())
    {
        const bool connected = ! beat.startsWith ("No beat");
        g.setColour (connected ? Palette::sheen[0] : Palette::sheen[3].interpolatedWith (juce::Colours::white, 0.35f));
        g.setFont (uiFont (true, 14.0f));
        g.drawText (beat, juce::Rectangle<float> (24.0f, hintY + hintHeight, (float) W, juce::jmin (rest, 22.0f)),
                    juce::Justification::centred, false);
    }
}

void ScanOverlay::addAndDrawBlips (juce::Graphics& g, juce::Point<float> centre, float r, float sweep, float level,
                                   bool listening)
{
    // The phase wraps after several hours; echoes from before the wrap would read as newborn.
    if (phase < lastBlipPhase)
    {
        blips.clear();
        lastBlipPhase = phase;
    }

    // Louder input spawns blips faster: the gap in phase is about 0.09 at level 1 and 0.3 at level
    // 0.1. Measuring it in phase keeps extra repaints from adding blips.
    if (listening && level > 0.05f && phase - lastBlipPhase > 0.12f / (0.3f + level))
    {
        // Born just behind the beam, at 0.18 to 0.96 of the radius. The radius is stored in
        // pixels, so a later resize does not move existing blips in or out.
        blips.push_back ({ sweep - 0.05f, (rng.nextFloat() * 0.78f + 0.18f) * r, phase });
        lastBlipPhase = phase;
        // New blips go to the back, so the front is the oldest. Faded ones are skipped when drawn
        // rather than removed, and this cap is what bounds the list.
        if (blips.size() > maxBlips)
            blips.erase (blips.begin());
    }

    for (const auto& blip : blips)
    {
        // Age as a fraction of a life of 1.6 phase units, about 1.1 s. Halfway through, the dot's
        // alpha is 0.5 and the halo's 0.175.
        const float t = (phase - blip.born) / 1.6f;
        if (t > 1.0f)
            continue;
        // Sine and negative cosine follow the clockwise angle from twelve o'clock, so a blip lines
        // up with the beam; a quarter turn points right.
        const auto at = centre + juce::Point<float> (std::sin (blip.angle), -std::cos (blip.angle)) * blip.radius;
        // Grows towards the rim, where the halo is cyan, and is 0 at the centre, where it is
        // magenta. A zero radius would otherwise divide by zero.
        const float nearness = r > 0.0f ? juce::jlimit (0.0f, 1.0f, blip.radius / r) : 0.0f;
        g.setColour (atAlpha (Palette::sheen[3].interpolatedWith (Palette::sheen[0], nearness), 0.35f * (1.0f - t)));
        fillDisc (g, at, 16.0f);
        g.setColour (atAlpha (juce::Colours::white, 1.0f - t));
        fillDisc (g, at, 5.5f);
    }
}

void ScanOverlay::paintAlternateResult (juce::Graphics& g, int W, int H)
{
    const int H3 = juce::jmax (H, 54) - 54;
    const auto n = notesArea (W, H);

    paintPanel (g, false, accent(),
                juce::Rectangle<int> (n.x0 - 18, 12, juce::jmax (0, n.w + 36), juce::jmax (0, H3 + 24)).toFloat(), 16.0f);

    g.setColour (Palette::sheen[0]);
    g.setFont (uiFont (true, 13.0f).withExtraKerningFactor (0.15f));
    g.drawText ("SCAN RESULT", n.x0, 24, n.w, n.titleHeight, juce::Justification::centredLeft, false);

    g.setColour (juce::Colours::white);
    g.setFont (uiFont (true, 30.0f));
    // Stays on one line and may be squeezed to 70 % of its width before it is cut short.
    g.drawFittedText (scanSessionOf (processor).summary, n.x0, 24 + n.titleHeight, n.w, n.summaryHeight,
                      juce::Justification::centredLeft, 1, 0.7f);

    g.setFont (uiFont (false, 15.5f));
    layNotes (scanSessionOf (processor).suggestion.notes, n.top, n.limit, n.rowHeight,
              [&] (const juce::String& note, int rowY, int rowHeight)
              {
                  const juce::Point<float> dot ((float) n.x0 + 6.0f, (float) rowY + 0.5f * (float) rowHeight);
                  g.setColour (Palette::sheen[2].withAlpha ((juce::uint8) 0x66));
                  fillDisc (g, dot, 14.0f);
                  g.setColour (Palette::sheen[0]);
                  fillDisc (g, dot, 7.0f);
                  g.setColour (Palette::altText.withAlpha ((juce::uint8) 0xf2));
                  // Starts 22 px in to clear the 14 px halo, which is centred 6 px from the
                  // column's edge and ends at 13.
                  g.drawFittedText (note, n.x0 + 22, rowY, n.w - 22, rowHeight, juce::Justification::centredLeft, 1, 0.8f);
              });
}

} // namespace vh::ui
