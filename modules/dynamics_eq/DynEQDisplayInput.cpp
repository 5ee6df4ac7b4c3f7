/*
 * Turns mouse, wheel and key input on the graph into changes of band parameters and of the
 * selection. bandAtPoint decides which handle is under the pointer and the pointer handlers branch
 * on its answer. A press on a handle leads to beginDrag, which opens parameter gestures; mouseDrag
 * then writes through setPlain while they are open, and endDrag closes them. Edits made in one
 * step go through setBandParam instead. A command-drag on the empty graph collects sketchPoints,
 * which finishSketch hands to a fitter and turns into bands with addBand.
 */
#include "modules/dynamics_eq/DynEQDisplay.h"

#include "core/VHProcessor.h"
#include "dsp/BandFilter.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/DynEQSketchFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vh
{

namespace
{
double roundTenth (double v) { return std::round (v * 10.0) / 10.0; }   // halves away from zero
double roundHalf (double v) { return std::round (v * 2.0) / 2.0; }

// Writes a value given in the parameter's own units and opens no gesture, so it belongs between
// beginDrag and endDrag. A null parameter is ignored, which lets mouseDrag pass on whatever
// beginDrag managed to find.
void setPlain (juce::RangedAudioParameter* p, double plainValue)
{
    if (p != nullptr)
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 ((float) plainValue)));
}

bool noModifiers (const juce::ModifierKeys& m)
{
    return ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown());
}
} // namespace

// Returns null without a parameter state or for an index outside the current bands, so callers
// have to test the result.
juce::RangedAudioParameter* DynEQDisplay::bandParameter (int band, const juce::String& key) const
{
    if (state == nullptr || band < 0 || band >= numBands())
        return nullptr;
    return state->getParameter (bandParamId (module, band, key));
}

void DynEQDisplay::setBandParam (int band, const juce::String& key, float plainValue)
{
    if (band < 0 || band >= numBands())
        return;
    setParamWithGesture (state, bandParamId (module, band, key), plainValue);
}

// Reads the switch with 0.5 as the dividing line, since on/off parameters are held as floats.
void DynEQDisplay::toggleBandParam (int band, const juce::String& key)
{
    setBandParam (band, key, bandValue (band, key.toRawUTF8()) > 0.5f ? 0.0f : 1.0f);
}

void DynEQDisplay::fireSelectionChange()
{
    if (onSelectionChange)
        onSelectionChange();
}

// Listeners hear of real changes only, so selecting the same band again just repaints. Pass -1 to
// select nothing.
void DynEQDisplay::selectBand (int band)
{
    if (module.selectedBand != band)
    {
        module.selectedBand = band;
        fireSelectionChange();
    }
    repaint();
}

void DynEQDisplay::deselectBand()
{
    selectBand (-1);
}

// ---------------------------------------------------------------------------------------------

std::pair<int, DynEQDisplay::HandlePart> DynEQDisplay::bandAtPoint (juce::Point<float> p) const
{
    // Hit radii are larger than the drawn dots, which are at most 9.5 across the radius at full
    // size and 7 in compact form.
    const float r = compact ? 9.0f : 11.0f;
    const int selected = validSelectedBand();
    float best = std::numeric_limits<float>::max();
    std::pair<int, HandlePart> found { -1, mainHandle };
    // Keeps the closest candidate that is also within its own threshold. Both tests are strict, so
    // on an exact tie the handle offered first wins.
    const auto consider = [&] (juce::Point<float> at, float threshold, int band, HandlePart part) {
        const float d = at.getDistanceFrom (p);
        if (d < threshold && d < best)
        {
            best = d;
            found = { band, part };
        }
    };

    for (int b = 0; b < numBands(); ++b)
    {
        if (! isBandInUse (b))
            continue;
        const auto handle = handlePosition (b);
        consider (handle, b == selected ? r + 2.0f : r, b, mainHandle);

        if (isBandDynamic (b))
        {
            const auto& params = module.bandParams[(size_t) b];
            // Uses the same animated gain as drawBandHandle, so the dynamic handle is hit where it
            // is drawn while the gain is still moving.
            const double gain = animReady[(size_t) b] ? animGainDb[(size_t) b] : (double) params.gain.get();
            consider ({ handle.x, yOfGain (gain + params.dyn.get()) }, 0.8f * r, b, dynHandle);
        }

        const int type = juce::roundToInt (module.bandParams[(size_t) b].type.get());
        // Must match the condition in drawBandHandle, or the user could grab a Q handle that is
        // not on screen.
        if (b == selected && ! compact && (type == BandType::bell || type == BandType::notch || type == BandType::bandPass))
            for (int side : { -1, 1 })
                consider (qHandlePosition (b, side), 0.7f * r, b, qHandle);
    }
    return found;
}

// Takes the lowest unused slot and returns its index, or -1 when all are taken. A q of zero or
// less means the default for the type. On success the new band is also selected.
int DynEQDisplay::addBand (int type, double freqHz, double gainDb, double q)
{
    int slot = -1;
    for (int b = 0; b < numBands() && slot < 0; ++b)
        if (! isBandInUse (b))
            slot = b;
    if (slot < 0)
        return -1;

    double defaultQ = 1.0;
    if (type == BandType::lowShelf || type == BandType::highShelf || type == BandType::lowCut || type == BandType::highCut)
        defaultQ = 0.71;
    else if (type == BandType::tilt)
        defaultQ = 0.5;

    // A reused slot still holds the settings of its former band, so the fields are written afresh
    // here rather than assumed to be at their defaults.
    setBandParam (slot, "type", (float) type);
    setBandParam (slot, "freq", (float) juce::jlimit (10.0, 30000.0, freqHz));
    // Types without a gain get 0 dB whatever the caller passed.
    setBandParam (slot, "gain", isGainType (type) ? (float) juce::jlimit (-30.0, 30.0, gainDb) : 0.0f);
    setBandParam (slot, "q", (float) defaultQ);
    setBandParam (slot, "slope", 3.0f);
    setBandParam (slot, "dyn", 0.0f);
    setBandParam (slot, "auto", 0.0f);
    setBandParam (slot, "place", 0.0f);
    setBandParam (slot, "sc", 0.0f);
    setBandParam (slot, "on", 1.0f);
    if (q > 0.0)
        setBandParam (slot, "q", (float) q);
    setBandParam (slot, "use", 1.0f);   // last: the band shows only once it is complete

    selectBand (slot);
    return slot;
}

void DynEQDisplay::removeBand (int band)
{
    if (band < 0)
        return;
    // The exchange needs a variable holding the expected value. It clears the solo only if this
    // very band is soloed, in one atomic step, so another band's solo survives.
    int solo = band;
    module.soloBand.compare_exchange_strong (solo, -1);
    setBandParam (band, "use", 0.0f);
    setBandParam (band, "dyn", 0.0f);
    // Sets the field directly instead of calling deselectBand, and leaves the selection alone when
    // some other band was removed.
    if (band == module.selectedBand)
    {
        module.selectedBand = -1;
        fireSelectionChange();
        repaint();
    }
}

// ---------------------------------------------------------------------------------------------
// Pointer

void DynEQDisplay::updatePeakHint (juce::Point<float> p)
{
    // Can only raise peakHint, so the caller clears it first.
    if (compact || ! plotArea.contains (p))
        return;
    const SpectrumAnalyser* spectrum = module.showOutputSpectrum ? &outputAnalyser
                                     : module.showInputSpectrum ? &inputAnalyser : nullptr;
    if (spectrum == nullptr)
        return;

    const double fs = cachedSampleRate;
    bool kept = false;
    float bestX = 0.0f, bestY = 0.0f;
    double bestF = 0.0;
    // Looks for the highest spectrum point within 14 pixels on either side of the pointer. Screen
    // y grows downwards, so the smallest y is the loudest level.
    for (int i = -14; i <= 14; ++i)
    {
        const float x = p.x + (float) i;
        const double f = frequencyAtX (x);
        if (f < 20.0 || f > 0.45 * fs)
            continue;
        // Averages over roughly a tenth of an octave around f, with the upper edge held at half
        // the sample rate.
        const float y = spectrumY (spectrumLevelAt (*spectrum, f, 0.966 * f, std::min (fs / 2.0, 1.035 * f)));
        if (! kept || y < bestY)
        {
            kept = true;
            bestX = x;
            bestY = y;
            bestF = f;
        }
    }
    // A best point at offset 14 fails the 13.5 limit: the level was still rising at the edge of
    // the window, so it is a slope and not a peak. The point must also be within 28 pixels of the
    // pointer vertically and more than 12 above the floor.
    if (kept && std::abs (bestX - p.x) < 13.5f && std::abs (bestY - p.y) < 28.0f && bestY < plotArea.getBottom() - 12.0f)
    {
        peakHint = true;
        peakPos = { bestX, bestY };
        peakFreq = bestF;
    }
}

void DynEQDisplay::mouseMove (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    mouseInside = true;
    std::tie (hoverBand, hoverPart) = bandAtPoint (e.position);
    peakHint = false;
    // Handles take precedence, so a peak is offered only where a press would not grab a band.
    if (hoverBand < 0)
        updatePeakHint (e.position);
    setMouseCursor ((hoverBand >= 0 || peakHint) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::CrosshairCursor);
    repaint();
}

void DynEQDisplay::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    hoverBand = -1;
    peakHint = false;
    repaint();
}

void DynEQDisplay::mouseDown (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    if (! compact)
        grabKeyboardFocus();

    // Not const, because a press on a peak hint replaces both values below with those of the new
    // band.
    auto [band, part] = bandAtPoint (e.position);

    if (e.mods.isPopupMenu())
    {
        if (band < 0)
            showDisplayMenu (e.position);
        else
        {
            selectBand (band);
            showBandMenu (band);
        }
        return;
    }

    if (band < 0)
    {
        // Pressing a hinted peak creates a bell there with Q 4 and 0 dB, then falls through to
        // beginDrag so the same press can pull it down. With no free slot band stays -1 and the
        // press counts as one on empty graph.
        if (peakHint)
        {
            band = addBand (BandType::bell, peakFreq, 0.0, 4.0);
            peakHint = false;
            part = mainHandle;
        }
        if (band < 0)
        {
            if (! compact && e.mods.isCommandDown() && plotArea.contains (e.position))
            {
                sketching = true;
                sketchPoints.assign (1, e.position);
            }
            deselectBand();
            return;
        }
    }

    if (e.mods.isAltDown())
    {
        removeBand (band);
        return;
    }

    // Select before dragging, so that listeners already know the band when its values start to
    // change.
    selectBand (band);
    beginDrag (band, part, e.position);
}

void DynEQDisplay::beginDrag (int band, HandlePart part, juce::Point<float> p)
{
    endDrag();   // a press without its release must not leave gestures open
    dragBand = band;
    dragPart = part;
    // Start values are kept because mouseDrag works from the whole offset since the press.
    // Rounding to tenths therefore never builds up from one event to the next.
    dragStartFreq = bandValue (band, "freq");
    dragStartGain = bandValue (band, "gain");
    dragStartQ = bandValue (band, "q");
    dragStartDyn = bandValue (band, "dyn");
    dragStartPos = p;

    // Returns the parameter with its gesture open, or null if there is none. The pointer is stored
    // so that endDrag can close exactly what was opened.
    const auto open = [this, band] (const char* key) {
        auto* param = bandParameter (band, key);
        if (param != nullptr)
            param->beginChangeGesture();
        return param;
    };
    if (part == dynHandle)
        dynParam = open ("dyn");
    else if (part == mainHandle)
    {
        freqParam = open ("freq");
        gainParam = open ("gain");
    }
    else
        qParam = open ("q");
}

// May be called with no drag running: null holders are skipped, and holders are reset so a gesture
// is not closed twice.
void DynEQDisplay::endDrag()
{
    for (auto** holder : { &freqParam, &gainParam, &dynParam, &qParam })
    {
        if (*holder != nullptr)
            (*holder)->endChangeGesture();
        *holder = nullptr;
    }
    dragBand = -1;
}

void DynEQDisplay::mouseDrag (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    const float x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    if (sketching)
    {
        // Points are clamped to the plot, so a sketch that leaves the graph runs along its edge.
        sketchPoints.push_back ({ juce::jlimit (x0, x0 + w, e.position.x), juce::jlimit (y0, y0 + h, e.position.y) });
        repaint();
        return;
    }
    if (dragBand < 0)
        return;

    // Shift gives fine control by scaling the distance from the press point to 15 percent.
    const double k = e.mods.isShiftDown() ? 0.15 : 1.0;
    const double dx = (e.position.x - dragStartPos.x) * k, dy = (e.position.y - dragStartPos.y) * k;
    const double R = rangeDb();

    if (dragPart == dynHandle)
    {
        // Pixel height of the target gain at the start of the drag. Full range R spans 0.44 of the
        // height from the centre: with h 400, R 12, gain 3 and dyn 3 it lies 88 pixels above the
        // middle. The moved height is read back as a gain, and the band's own gain is subtracted
        // to leave dyn.
        const double ys = y0 + h / 2.0 - 0.44 * h * (dragStartGain + dragStartDyn) / R;
        setPlain (dynParam, juce::jlimit (-30.0, 30.0, roundTenth (gainAtY (ys + dy) - dragStartGain)));
    }
    else if (dragPart == qHandle)
    {
        const double f = frequencyAtX (dragStartPos.x + dx);
        const double centre = std::max (1.0, (double) bandValue (dragBand, "freq"));
        // The pointer marks one edge of the band, so its distance from the centre is doubled to
        // get the full width. The floor of 0.02 octaves keeps sinh below away from zero.
        const double octaves = std::max (0.02, 2.0 * std::abs (std::log2 (f / centre)));
        // Converts width in octaves to Q. A pointer half an octave from the centre gives a width
        // of 1 and a Q of about 1.41.
        const double q = 1.0 / (2.0 * std::sinh (octaves * std::log (2.0) / 2.0));
        setPlain (qParam, juce::jlimit (0.025, 40.0, q));
    }
    else
    {
        // The divisor is the natural log of 2500, so the axis runs from 10 Hz to 25 kHz and 500 Hz
        // falls exactly halfway.
        const double xStart = dragStartFreq >= 10.0f ? x0 + w * std::log (dragStartFreq / 10.0) / 7.824046010856292 : (double) x0;
        const double xNew = xStart + dx;
        double f = frequencyAtX (xNew);
        const int type = juce::roundToInt (bandValue (dragBand, "type"));
        if (type == BandType::air)
        {
            // Stops are fractions of the plot width. The first four are where their frequencies
            // fall on the axis; the last sits just inside the right edge, because 40 kHz would be
            // off the plot. With w 1000, a handle 760 from the left is 54 from the first stop and
            // 34 from the second, so 5 kHz is taken.
            static constexpr double stops[5] = { 0.70570403, 0.79429597, 0.88288784, 0.9714798, 0.99741787 };
            static constexpr double stopHz[5] = { 2500.0, 5000.0, 10000.0, 20000.0, 40000.0 };
            int nearest = 0;
            for (int i = 1; i < 5; ++i)
                if (std::abs (xNew - (x0 + w * stops[i])) < std::abs (xNew - (x0 + w * stops[nearest])))
                    nearest = i;
            f = stopHz[nearest];
        }
        setPlain (freqParam, juce::jlimit (10.0, 30000.0, f));
        if (isGainType (type))
        {
            const double ys = y0 + h / 2.0 - 0.44 * h * dragStartGain / R;
            setPlain (gainParam, juce::jlimit (-30.0, 30.0, roundTenth (gainAtY (ys + dy))));
        }
    }
}

void DynEQDisplay::mouseUp (const juce::MouseEvent&)
{
    if (sketching)
        finishSketch();
    else
        endDrag();
}

void DynEQDisplay::finishSketch()
{
    sketching = false;
    // Fewer than four points is treated as a click and adds nothing.
    if (sketchPoints.size() >= 4)
    {
        // The fitter is told how many slots are free, so it can keep its result within what
        // addBand can place.
        int free = 0;
        for (int b = 0; b < numBands(); ++b)
            free += isBandInUse (b) ? 0 : 1;
        const double fs = processor != nullptr && processor->sampleRate > 0.0 ? processor->sampleRate : 48000.0;
        for (const auto& band : fitSketch (sketchPoints, plotArea, rangeDb(), fs, free))
            addBand (band.type, band.freqHz, band.gainDb, band.q);
    }
    sketchPoints.clear();
    repaint();
}

void DynEQDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto [band, part] = bandAtPoint (e.position);
    juce::ignoreUnused (part);
    if (band >= 0)
    {
        toggleBandParam (band, "on");
        return;
    }
    if (! plotArea.contains (e.position))
        return;
    const double f = frequencyAtX (e.position.x);
    // Near the ends of the axis a double-click makes a cut filter instead of a bell, and the
    // height of the click is then ignored.
    if (f < 28.0)
        addBand (BandType::lowCut, f, 0.0, -1.0);
    else if (f > 17000.0)
        addBand (BandType::highCut, f, 0.0, -1.0);
    else
        addBand (BandType::bell, f, roundHalf (gainAtY (e.position.y)), -1.0);
}

void DynEQDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int band = bandAtPoint (e.position).first;
    if (band < 0)
        return;
    // Flips the sign back when the system reports reversed scrolling.
    const double d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // Dynamics move linearly and snap to half dB: a delta of 0.25 adds 1.5 dB. Q is multiplied
    // instead, by about 1.32 for the same delta, so a step feels alike at low and high Q.
    if (e.mods.isShiftDown() || e.mods.isCommandDown())
        setBandParam (band, "dyn", (float) juce::jlimit (-30.0, 30.0, roundHalf (bandValue (band, "dyn") + 6.0 * d)));
    else
        setBandParam (band, "q", (float) juce::jlimit (0.025, 40.0, bandValue (band, "q") * std::pow (2.0, 1.6 * d)));
}

bool DynEQDisplay::keyPressed (const juce::KeyPress& key)
{
    const int selected = validSelectedBand();
    // Returning false leaves the key for other components, so with no usable selection Escape and
    // Delete keep their meaning elsewhere.
    if (selected < 0 || ! isBandInUse (selected))
        return false;
    const bool plain = noModifiers (key.getModifiers());
    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        deselectBand();
        return true;
    }
    if (plain && (key.getKeyCode() == juce::KeyPress::backspaceKey || key.getKeyCode() == juce::KeyPress::deleteKey))
    {
        removeBand (selected);
        return true;
    }
    return false;
}

} // namespace vh
