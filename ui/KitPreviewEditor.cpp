/*
 * Fills a plain window with one child, host, chosen once from the product's layout. The
 * constructor prepares the style flag, the look and the context before making host, which receives
 * that context.
 */
#include "ui/KitPreviewEditor.h"

#include "core/VHProcessor.h"
#include "ui/ChainView.h"
#include "ui/ModuleRack.h"
#include "ui/Palette.h"

namespace vh::ui
{

KitPreviewEditor::KitPreviewEditor (VHProcessor& processor) : juce::AudioProcessorEditor (processor)
{
    // The style flag must be set before any widget reads it.
    alternateStyle = (processor.product.style == 1);

    applyEditorColourTable (lookAndFeel);
    lookAndFeel.defaultAccent = juce::Colour (processor.product.accent);
    setLookAndFeel (&lookAndFeel);

    context.processor = &processor;
    context.state = &processor.parameters;
    context.accent = juce::Colour (processor.product.accent);
    context.heritage = (processor.product.layout == 0);
    context.compact = false;

    // The chain view needs layout 2 and at least two modules; anything else gets the rack.
    if (processor.product.layout == 2 && processor.chain.size() >= 2)
        host = std::make_unique<ChainView> (processor, context);
    else
        host = std::make_unique<ModuleRack> (processor, context);
    addAndMakeVisible (*host);

    // Comes last because setSize calls resized(), which uses host.
    setSize (juce::jmax (processor.product.editorWidth, 200), juce::jmax (processor.product.editorHeight, 150));
}

KitPreviewEditor::~KitPreviewEditor()
{
    host.reset();
    // lookAndFeel is a member and dies before the base component, so it must be detached here.
    setLookAndFeel (nullptr);
}

void KitPreviewEditor::paint (juce::Graphics& g)
{
    g.setColour (alternateStyle ? Palette::altBg : Palette::bg);
    g.fillRect (getLocalBounds());
}

void KitPreviewEditor::resized()
{
    host->setBounds (getLocalBounds().reduced (8));
}

} // namespace vh::ui
