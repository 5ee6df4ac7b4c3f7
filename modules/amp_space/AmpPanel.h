#pragma once

#include "modules/amp_space/Amp.h"
#include "ui/StackPanel.h"

namespace vh
{

// The user-IR row: a button that opens the file dialog, and the name of the loaded response.
class IrLoader : public juce::Component, private juce::Timer
{
public:
    IrLoader (AmpCab& amp, juce::AudioProcessorValueTreeState& state, juce::Colour accent);
    ~IrLoader() override;

    void choose();
    void onFileChosen (const juce::FileChooser& finished);
    void resized() override;
    void paint (juce::Graphics&) override;

    AmpCab& module;
    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;
    juce::TextButton loadButton { "Load cabinet IR..." };
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void timerCallback() override { repaint(); }
    JUCE_DECLARE_NON_COPYABLE (IrLoader)
};

// The tone stack plus cabinet response, with the preamp level.
class AmpCurve : public juce::Component, private juce::Timer
{
public:
    AmpCurve (AmpCab& amp, const double* processorSampleRate);
    ~AmpCurve() override;
    void paint (juce::Graphics&) override;
    juce::String caption() const;

    AmpCab& module;
    const double* sampleRate = nullptr;   // the processor's rate, when there is a processor

private:
    void timerCallback() override { repaint(); }
    JUCE_DECLARE_NON_COPYABLE (AmpCurve)
};

class AmpPanel : public toneui::StackPanel
{
public:
    AmpPanel (AmpCab& amp, const ModuleUIContext& context);
    AmpCurve* curve = nullptr;
    IrLoader* loader = nullptr;
};

} // namespace vh
