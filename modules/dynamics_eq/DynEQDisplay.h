#pragma once

#include "modules/dynamics_eq/SpectrumAnalyser.h"
#include "ui/ModuleUIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace vh
{

class DynEQ;
class VHProcessor;

// Sets one parameter of the tree by id to a plain value as one complete host gesture (begin, the
// value converted to 0..1 and clamped, with host notification, end). An unknown id or a null tree
// does nothing. Message thread.
void setParamWithGesture (juce::AudioProcessorValueTreeState* state, const juce::String& paramId, float plainValue);

// The interactive graph of the dynamic EQ: a log frequency axis from 10 Hz to 25 kHz, a gain axis of
// +-6, 12, 18 or 30 dB, each band's curve and handle, the sum of all bands, the range of each dynamic
// band, the live input, output and sidechain spectra with the places where the sidechain masks the
// main signal, the curves of other dynamic EQ instances of the process, readouts and badges. Bands
// are added, dragged, removed and reshaped with the pointer, the wheel, the keys and two context
// menus; a Cmd/Ctrl-drag sketches a target curve that is fitted with new bands on release.
//
// Message thread only. It reads the module's parameters through their value pointers and the values
// the audio thread publishes (single atomics), writes parameters only through the parameter tree
// with host gestures, and drains the processor's analysis streams (lock-free, single consumer) into
// its analysers. The only lock it takes is the DynEQRegistry section, while it reads another
// instance's bands; the audio thread never takes that lock.
//
// The compact layout (one small card in a rack) draws a reduced graph: no spectra, collisions,
// frequency labels, readouts, badges or hints, smaller handles, gain labels only at the range ends.
class DynEQDisplay : public juce::Component,
                     public juce::Timer
{
public:
    enum HandlePart : int
    {
        mainHandle = 0,   // the band's dot
        dynHandle = 1,    // the ring at the end of a dynamic band's range
        qHandle = 2       // the width bars of the selected bell, notch or band pass
    };

    DynEQDisplay (DynEQ& module, ModuleUIContext& context);
    ~DynEQDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    // Mapping between the graph and values (plotArea and the range mode).
    double rangeDb() const noexcept;
    double frequencyAtX (double x) const noexcept;
    float xOfFrequency (double hz) const noexcept;    // below 10 Hz: the left edge
    float yOfGain (double gainDb) const noexcept;      // clamped to +-1.25 of the range
    double gainAtY (double y) const noexcept;          // not clamped
    juce::Point<float> handlePosition (int band) const noexcept;
    juce::Point<float> qHandlePosition (int band, int side) const noexcept;

    // A spectrum's level (dB, with the +4.5 dB per octave tilt around 1 kHz) over loHz .. hiHz, read
    // at the cached sample rate; and the height it is drawn at (-96 dB at the bottom, +6 dB near the top).
    float spectrumLevelAt (const SpectrumAnalyser& analyser, double centreHz, double loHz, double hiHz) const noexcept;
    float spectrumY (float tiltedLevelDb) const noexcept;

    // The handle under a point: (band, part), band -1 when none is near.
    std::pair<int, HandlePart> bandAtPoint (juce::Point<float> p) const;

    // Puts a new band of a BandType into the first free slot, writes all its parameters as gestures
    // ("use" last) and selects it. q <= 0 keeps the type's default Q. Returns the slot, or -1 when
    // every slot is in use (then nothing changes).
    int addBand (int type, double freqHz, double gainDb, double q);

    // Takes a band out of use (its other settings stay), ends its solo and drops its selection.
    void removeBand (int band);

    void selectBand (int band);
    void deselectBand();

    void rebuildColumns();

    // The text of the readout box: the dragged or hovered band's settings, else the frequency, note
    // and gain under the pointer while it is inside the graph, else nothing.
    juce::String readoutText() const;

    // The note nearest a frequency with its offset in cents: 440 Hz "A4", 450 Hz "A4 +39c".
    static juce::String noteName (double hz);

    // The context menus, opened asynchronously at the mouse position. Their results are applied
    // only while this display exists and when an item was chosen.
    void showDisplayMenu (juce::Point<float> position);
    void showBandMenu (int band);
    juce::PopupMenu buildDisplayMenu (juce::Point<float> position) const;
    juce::PopupMenu buildBandMenu (int band) const;
    void applyDisplayMenuResult (int result, double freqHz, double gainDb);
    void applyBandMenuResult (int result, int band);

    // Shows a built menu and hands the chosen id to the callback later. Null (the default): a popup
    // at the mouse position. Tests put their own here, since they run without a screen.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> menuPresenter;

    // Band parameter reads (the value pointers; 0 when not bound).
    int numBands() const noexcept;
    bool isBandInUse (int band) const noexcept;
    bool isGainType (int type) const noexcept;
    bool isBandDynamic (int band) const noexcept;
    int validSelectedBand() const noexcept;   // the module's selectedBand when it names a slot, else -1

    std::function<void()> onSelectionChange;
    DynEQ& module;
    VHProcessor* processor = nullptr;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::Colour accent;
    bool compact = false;
    bool sidechainAvailable = true;   // the product has a sidechain input for a band to listen to
    juce::Rectangle<float> plotArea;
    std::vector<double> columnFreqs;
    std::vector<float> columnX;
    std::vector<double> columnPhi;
    std::array<std::vector<float>, 26> bandCurves;
    std::vector<float> liveCurve, staticCurve;
    std::array<bool, 24> bandInUse {}, bandOn {};
    std::array<float, 24> shownDynGain {};
    std::array<double, 24> animFreqLog {}, animGainDb {}, animQLog {};
    std::array<int, 24> animType {};
    std::array<bool, 24> animReady {};
    bool anyBandInUse = false, anyDynamic = false;
    double cachedSampleRate = 48000.0;
    SpectrumAnalyser inputAnalyser, outputAnalyser, sidechainAnalyser;
    juce::Point<float> lastMouse;
    bool mouseInside = false;
    bool sketching = false;
    std::vector<juce::Point<float>> sketchPoints;
    std::vector<int> shownOthers;
    bool peakHint = false;
    juce::Point<float> peakPos;
    double peakFreq = 1000.0;
    int hoverBand = -1;
    HandlePart hoverPart = mainHandle;
    int dragBand = -1;
    HandlePart dragPart = mainHandle;
    float dragStartFreq = 1000.0f, dragStartGain = 0.0f, dragStartQ = 1.0f, dragStartDyn = 0.0f;
    juce::Point<float> dragStartPos;
    juce::RangedAudioParameter* freqParam = nullptr;
    juce::RangedAudioParameter* gainParam = nullptr;
    juce::RangedAudioParameter* dynParam = nullptr;
    juce::RangedAudioParameter* qParam = nullptr;

private:
    // Painting (DynEQDisplayPaint.cpp).
    juce::Path analyserPath (const SpectrumAnalyser& analyser, bool filled) const;
    juce::Path curvePath (const std::vector<float>& values) const;
    void paintGrid (juce::Graphics& g) const;
    void paintSpectra (juce::Graphics& g) const;
    void paintCollisions (juce::Graphics& g) const;
    void paintOtherInstances (juce::Graphics& g) const;
    void paintBandCurves (juce::Graphics& g) const;
    void paintSumCurves (juce::Graphics& g) const;
    void paintPeakHint (juce::Graphics& g) const;
    void paintFrequencyLabels (juce::Graphics& g) const;
    void paintReadout (juce::Graphics& g) const;
    void paintBadges (juce::Graphics& g) const;
    void paintHints (juce::Graphics& g) const;
    void drawBandHandle (juce::Graphics& g, int band) const;

    // Timer parts (DynEQDisplay.cpp).
    void readSpectra();
    void updateBandCurves (double sampleRate);

    // Interaction parts (DynEQDisplayInput.cpp).
    void updatePeakHint (juce::Point<float> p);
    void beginDrag (int band, HandlePart part, juce::Point<float> p);
    void endDrag();
    void finishSketch();
    float bandValue (int band, const char* key) const noexcept;
    juce::RangedAudioParameter* bandParameter (int band, const juce::String& key) const;
    void setBandParam (int band, const juce::String& key, float plainValue);
    void toggleBandParam (int band, const juce::String& key);
    void presentMenu (juce::PopupMenu menu, std::function<void (int)> callback);
    void fireSelectionChange();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynEQDisplay)
};

// The level of a spectrum (dB) over bins lo .. hi (fractional bin positions): the power interpolated
// at the centre for spans under one bin, else the mean power of the bins; -140 dB for an empty span.
float spectrumBandLevelDb (const std::vector<float>& levelsDb, double loBin, double hiBin) noexcept;

} // namespace vh
