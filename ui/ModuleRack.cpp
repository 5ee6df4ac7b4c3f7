/*
 * Turns a processor's chain into a grid of module cards. The rack adjusts its own copy of the UI
 * context, then walks the chain, asks for a panel per module and wraps each in a card that owns
 * it. Layout runs from the outside in: the rack sizes the cards, and each card places its switch
 * and panel below or within its header. Modules are referenced, not owned, so they must outlive
 * the cards.
 */
#include "ui/ModuleRack.h"

#include "core/VHProcessor.h"
#include "ui/Fonts.h"
#include "ui/GenericModulePanel.h"
#include "ui/Palette.h"

namespace vh::ui
{

std::unique_ptr<juce::Component> createModulePanel (Module& module, ModuleUIContext& context)
{
    // A module without a panel of its own gets the generic one.
    auto panel = module.createPanel (context);
    if (panel == nullptr)
        panel = std::make_unique<GenericModulePanel> (module, context);
    return panel;
}

ModuleRack::Card::Card (Module& moduleToShow, std::unique_ptr<juce::Component> modulePanel, bool isFramed,
                        const ModuleUIContext& context)
    : module (&moduleToShow), panel (std::move (modulePanel)), framed (isFramed), accent (context.accent)
{
    addAndMakeVisible (*panel);

    if (framed && context.state != nullptr)
    {
        // Only framed cards have a header to hold the switch, and it needs a parameter tree to
        // bind to.
        const auto switchId = paramId (module->id, "on");
        enableToggle = std::make_unique<Toggle> (*context.state, switchId, juce::String(), accent);
        addAndMakeVisible (*enableToggle);

        // An id the tree doesn't know yields null, and the card then goes without a watch.
        if (auto* param = context.state->getParameter (switchId))
            switchWatch = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
    }
}

ModuleRack::Card::~Card()
{
    // The watch goes first because its callback repaints this card.
    switchWatch.reset();
    enableToggle.reset();
    panel.reset();
}

void ModuleRack::Card::paint (juce::Graphics& g)
{
    if (! framed)
        return;

    const float W = (float) getWidth(), H = (float) getHeight();
    const bool enabled = module->isOn();

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);
    g.setColour (enabled ? atAlpha (accent, (juce::uint8) 0x8c) : Palette::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 10.0f, 1.0f);

    const int header = juce::jmin (getHeight(), 30);
    g.setFont (uiFont (true, 12.5f));
    g.setColour (enabled ? Palette::text : Palette::textDim);
    g.drawText (module->displayName.toUpperCase(), 38, 0, juce::jmax (getWidth() - 38, 0), header,
                juce::Justification::centredLeft, true);

    if (module->colourTemperature.isNotEmpty())
    {
        g.setFont (monoFont (10.0f));
        g.setColour (enabled ? accent : Palette::textDim);
        g.drawText (module->colourTemperature, 0, 0, juce::jmax (getWidth() - 10, 0), header,
                    juce::Justification::centredRight, true);
    }
}

void ModuleRack::Card::resized()
{
    const int W = getWidth(), H = getHeight();

    if (! framed)
    {
        panel->setBounds (0, 0, W, H);
        return;
    }

    // A card of 200 x 150 has a 30 px header, a switch of 22 x 20 at (6, 5) and a panel of 192 x
    // 116 at (4, 32), which leaves 2 px below it. The clamps keep sizes from going negative on
    // tiny cards.
    const int hh = juce::jmin (H, 30);
    if (enableToggle != nullptr)
        enableToggle->setBounds (6, 5, juce::jmax (juce::jmin (W - 12, 22), 0), juce::jmax (hh - 10, 0));
    panel->setBounds (4, hh + 2, juce::jmax (W - 8, 0), juce::jmax (H - hh - 4, 0));
}

ModuleRack::ModuleRack (VHProcessor& processor, const ModuleUIContext& editorContext) : context (editorContext)
{
    auto& chain = processor.chain;
    // Counts slots, including those without a module. The compact flag must be set before the
    // loop, since the panels are created with this context.
    single = chain.size() == 1;
    context.compact = chain.size() > 1;

    for (auto& slot : chain)
    {
        if (slot.module == nullptr)
            continue;

        auto* card = cards.add (std::make_unique<Card> (*slot.module, createModulePanel (*slot.module, context),
                                                        ! single, context));
        addAndMakeVisible (card);
    }
}

ModuleRack::~ModuleRack()
{
    // Destroys the panels while the context they were created with still exists; members are
    // destroyed in reverse order, so the context would otherwise go first.
    cards.clear();
}

int ModuleRack::columnsFor (int n) noexcept
{
    // Up to four cards share one row; 5 or 6 make two rows of at most three, 7 or 8 two rows of at
    // most four. Zero gives 1, so a caller can divide by the result.
    if (n < 5) return juce::jmax (n, 1);
    if (n <= 6) return 3;
    if (n <= 8) return 4;
    return 5;
}

void ModuleRack::resized()
{
    const int W = getWidth(), H = getHeight();
    const int n = cards.size();
    if (n == 0)
        return;

    if (single)
    {
        cards[0]->setBounds (0, 0, W, H);
        return;
    }

    const int pad = 10;
    const int IW = juce::jmax (W - 2 * pad, 0), IH = juce::jmax (H - 2 * pad, 0);
    const int C = columnsFor (n);
    // Rounds up, so a partly filled last row counts. With six cards in 820 x 420 there are 3
    // columns and 2 rows; the cards are 261 x 196 with 8 px gaps, and card 4 lands at (279, 214).
    const int rows = (n + C - 1) / C;
    const int CW = (IW - 8 * C + 8) / C;
    const int CH = (IH - 8 * rows + 8) / rows;

    for (int i = 0; i < n; ++i)
        cards[i]->setBounds (pad + (CW + 8) * (i % C), pad + (CH + 8) * (i / C), juce::jmax (CW, 0), juce::jmax (CH, 0));
}

} // namespace vh::ui
