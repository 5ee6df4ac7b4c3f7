/*
 * Builds the amp module's controls and paints two extras that compact mode leaves out: a response
 * curve and a row for loading a cabinet impulse response. Both extras repaint on their own timers
 * and read the module's current values at each paint, so nothing has to notify them of a change.
 * The curve designs its own filters from the knob values instead of touching the ones that process
 * audio. A load runs from the button through an asynchronous file dialog to loadImpulseFile, and a
 * message it returns is shown to the user.
 */
#include "modules/amp_space/AmpPanel.h"
#include "core/VHProcessor.h"
#include "ui/Fonts.h"
#include "ui/Toggle.h"

#include <cmath>

namespace vh
{

std::unique_ptr<juce::Component> AmpCab::createPanel (ModuleUIContext& context)
{
    // The panel's constructor dereferences context.state for the toggle and the loader row, so
    // without a state tree the base class must supply the panel.
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<AmpPanel> (*this, context);
}

AmpPanel::AmpPanel (AmpCab& amp, const ModuleUIContext& ctx) : StackPanel (amp, ctx)
{
    if (! ctx.compact)
    {
        // The curve takes the address of the processor's rate, not its value, so a rate change
        // shows at the next paint. The processor must therefore outlive the curve; null makes
        // paint() use 48 kHz.
        auto c = std::make_unique<AmpCurve> (amp, ctx.processor != nullptr ? &ctx.processor->sampleRate : nullptr);
        // The raw pointer is taken before the move empties c. In compact mode curve and loader
        // both stay null, so test them before use.
        curve = c.get();
        addRow (std::move (c), 0.42f);
    }
    addChoice ("amp");
    addKnobs ({ { "gain", "Gain" }, { "bass", "Bass" }, { "mid", "Mid" }, { "treble", "Treble" } }, 1.0f);
    addChoice ("cab");
    if (! ctx.compact)
    {
        auto l = std::make_unique<IrLoader> (amp, *ctx.state, ctx.accent);
        loader = l.get();
        addRow (std::move (l), 0.14f);
    }
    addKnobs ({ { "mic", "Mic" }, { "level", "Level" } }, 0.8f);

    auto toggle = std::make_unique<ui::Toggle> (*ctx.state, paramId (amp.id, "autolevel"), "Auto Level", ctx.accent);
    addAndMakeVisible (*toggle);
    // The row keeps a raw pointer while owned keeps the toggle alive, so get() has to come before
    // the move.
    rows.push_back ({ 1, 1.0f, 24, false, { toggle.get() } });
    owned.push_back (std::move (toggle));
}

//==============================================================================
IrLoader::IrLoader (AmpCab& amp, juce::AudioProcessorValueTreeState& tree, juce::Colour accentColour)
    : module (amp), state (tree), accent (accentColour)
{
    loadButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1e2126));
    loadButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff3f4f7));
    loadButton.onClick = [this] { choose(); };
    addAndMakeVisible (loadButton);
    startTimer (250);
}

IrLoader::~IrLoader() { stopTimer(); }

void IrLoader::choose()
{
    // The chooser is a member because it must outlive this call: destroying it would end the
    // dialog that launchAsync leaves open.
    chooser = std::make_unique<juce::FileChooser> ("Choose a cabinet impulse response", juce::File(),
                                                   "*.wav;*.aif;*.aiff", true);
    // The panel may be closed while the dialog is open; the safe pointer then turns null and the
    // callback does nothing.
    juce::Component::SafePointer<IrLoader> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& finished) {
                              if (safe != nullptr)
                                  safe->onFileChosen (finished);
                          });
}

void IrLoader::onFileChosen (const juce::FileChooser& finished)
{
    const auto file = finished.getResult();
    // A cancelled dialog yields an empty File, which leaves the module as it was.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    const auto message = loadImpulseFile (module, file);
    if (message.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Cabinet IR", message, "OK");
    repaint();
}

void IrLoader::resized()
{
    const int w = std::max (0, getWidth() - 8);
    loadButton.setBounds (4, 2, std::min (w / 2, 170), std::max (0, getHeight() - 4));
}

void IrLoader::paint (juce::Graphics& g)
{
    const int w = std::max (0, getWidth() - 8);
    // Repeats the button width from resized() plus an 8 px gap, so change both together. At a
    // width of 300, w is 292, the button spans 4 to 150 and the text starts at 158.
    const int b = std::min (w, std::min (w / 2, 170) + 8);
    juce::String name;
    if (module.stateTree != nullptr)
        name = module.stateTree->state.getProperty (module.userIrNameKey).toString();
    const bool loaded = name.isNotEmpty();
    g.setColour (loaded ? accent.brighter (0.4f) : juce::Colour (0xff9a9ea8));
    g.setFont (ui::uiFont (loaded, 12.0f));
    juce::String text = loaded ? name : juce::String ("No IR loaded");
    // The name comes from the state tree and the length from the module, so a name can be present
    // while no response is active.
    if (loaded && module.activeIrLength() <= 0)
        text << " (not loaded)";
    g.drawText (text, juce::Rectangle<int> (b + 4, 2, w - b, std::max (0, getHeight() - 4)),
                juce::Justification::centredLeft, true);
}

//==============================================================================
AmpCurve::AmpCurve (AmpCab& amp, const double* processorSampleRate) : module (amp), sampleRate (processorSampleRate)
{
    startTimer (66);
}

AmpCurve::~AmpCurve() { stopTimer(); }

juce::String AmpCurve::caption() const
{
    const int cabIndex = (int) std::lround (module.cab.get());
    if (cabIndex == 4)
        return module.activeIrLength() > 0 ? "TONE STACK + YOUR CABINET IR" : "TONE STACK (load an IR)";
    return (cabIndex >= 0 && cabIndex <= 2) ? "TONE STACK + CABINET" : "TONE STACK";
}

void AmpCurve::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const float w = (float) std::max (0, W - 16), h = (float) std::max (0, H - 12);
    const float u = h - 18.0f;

    const juce::Rectangle<float> all (0.0f, 0.0f, (float) W, (float) H);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101216), 0.0f, 0.0f, juce::Colour (0xff060708), 0.0f,
                                             (float) H, false));
    g.fillRoundedRectangle (all, 6.0f);
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (all, 6.0f, 1.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.drawRoundedRectangle (1.5f, 1.5f, (float) std::max (0, W - 3), (float) std::max (0, H - 3), 5.0f, 1.0f);

    // A missing or not yet set rate falls back to 48 kHz, which keeps the filter designs below
    // valid.
    const double sr = (sampleRate != nullptr && *sampleRate > 0.0) ? *sampleRate : 48000.0;
    // Knob value 5 is flat: 0, 5 and 10 map to -1, 0 and 1, so the shelves span -12 to +12 dB.
    const float b = (module.bass.get() - 5.0f) / 5.0f, m = (module.mid.get() - 5.0f) / 5.0f,
                t = (module.treble.get() - 5.0f) / 5.0f;
    BandDesign tone[3];
    designBandFilter (tone[0], BandType::lowShelf, 0, 110.0, 12.0 * b, 0.6, sr);
    // Boosted bass and treble each pull the mids down by up to 1 dB. These formulas mirror
    // AmpCab::updateToneStack(); change both, or the picture no longer matches the sound.
    designBandFilter (tone[1], BandType::bell, 0, std::lround (module.amp.get()) == 2 ? 750.0 : 600.0,
                      10.0 * m - (std::max (0.0f, b) + std::max (0.0f, t)), 0.7, sr);
    designBandFilter (tone[2], BandType::highShelf, 0, 2800.0, 12.0 * t, 0.6, sr);
    const int cabIndex = (int) std::lround (module.cab.get());
    BandDesign cabinet[5];
    const bool builtIn = designCabinet (cabIndex, cabinet, module.mic.get(), sr);
    const bool userIr = cabIndex == 4 && module.activeIrLength() > 0;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
    // The fractions are the x positions of 100 Hz, 1 kHz and 10 kHz on the curve's scale, for
    // example log(100 / 40) / log(500) = 0.147.
    if (h > 0.0f)
        for (double k : { 0.14744143, 0.51795316, 0.88846487 })
            g.fillRect ((float) (int) (k * w + 8.0), 6.0f, 1.0f, h);
    // Each j is a distance below the +18 dB top, so the lines mark -24, -12, 0 and +12 dB.
    if (w > 0.0f)
        for (int j : { 42, 30, 18, 6 })
            g.fillRect (8.0f, (float) (int) (j * u / 48.0f + 20.0f), w, 1.0f);

    // Stays below half the sample rate: at 32 kHz the curve ends at 15680 Hz, short of the right
    // edge, because the x scale is fixed at 40 Hz to 20 kHz.
    const double fmax = std::min (0.49 * sr, 20000.0);
    juce::Path path;
    for (int i = 0; i <= 120; ++i)
    {
        const double f = 40.0 * std::pow (fmax / 40.0, i / 120.0);
        double db = 0.0;
        // The floor of 1e-20 limits a filter to -200 dB and avoids the logarithm of zero.
        for (auto& d : tone)
            db += 10.0 * std::log10 (std::max (designPowerAt (d, f, sr), 1e-20));
        if (builtIn)
            for (auto& d : cabinet)
                db += 10.0 * std::log10 (std::max (designPowerAt (d, f, sr), 1e-20));
        // The response is read by point index, so it must hold a level for each of these 121
        // points; a new point count or frequency spacing has to be matched there.
        if (userIr)
            db += module.irResponseDb[i].load (std::memory_order_relaxed);
        const float x = (float) (std::log (f / 40.0) / std::log (500.0) * w + 8.0);
        // Maps +18 dB to y = 20 and -30 dB to 20 + u; levels beyond that range are held at the
        // edge.
        const float y = (float) ((18.0 - juce::jlimit (-30.0, 18.0, db)) * u / 48.0 + 20.0);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    // The wide translucent stroke goes first, so that it glows behind the thin bright line.
    g.setColour (juce::Colour (0xff3d6bff).withAlpha ((juce::uint8) 0x4c));
    g.strokePath (path, juce::PathStrokeType (5.0f));
    g.setColour (juce::Colour (0xffbfd6ff));
    g.strokePath (path, juce::PathStrokeType (1.6f));

    const float textHeight = h > 80.0f ? 11.0f : 9.0f;
    const juce::Rectangle<int> area (10, 8, std::max (0, (int) w - 4), std::max (0, (int) h - 4));
    g.setColour (juce::Colour (0xff9a9ea8));
    g.setFont (ui::uiFont (true, textHeight));
    g.drawText (caption(), area, juce::Justification::topLeft, true);

    const float p = module.preampPeakDb.load (std::memory_order_relaxed);
    g.setColour (p > 0.0f ? juce::Colour (0xff3fd0ff) : juce::Colour (0xff9a9ea8));
    g.setFont (ui::monoFont (textHeight));
    g.drawText ("PREAMP " + juce::String (std::max (p, -60.0f), 1) + " dB", area, juce::Justification::topRight, true);
}

} // namespace vh
