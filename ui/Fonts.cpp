#include "ui/Fonts.h"

namespace vh::ui
{

namespace
{
#if ! JUCE_MAC && ! JUCE_WINDOWS
// JUCE 7 draws nothing for a glyph its face lacks. On Linux the default sans-serif may resolve
// to a face without the check mark, arrows and dots the interface draws, so the DejaVu faces
// (which carry them) are chosen by name whenever they are installed.
bool hasFamily (const juce::String& family)
{
    return juce::Font::findAllTypefaceNames().contains (family, true);
}
#endif
} // namespace

juce::String uiFontFamily()
{
   #if JUCE_MAC || JUCE_WINDOWS
    return juce::Font::getDefaultSansSerifFontName();
   #else
    static const juce::String family = hasFamily ("DejaVu Sans") ? juce::String ("DejaVu Sans")
                                                                 : juce::Font::getDefaultSansSerifFontName();
    return family;
   #endif
}

juce::String monoFontFamily()
{
   #if JUCE_MAC
    return "Menlo";
   #elif JUCE_WINDOWS
    return juce::Font::getDefaultMonospacedFontName();
   #else
    static const juce::String family = hasFamily ("DejaVu Sans Mono") ? juce::String ("DejaVu Sans Mono")
                                                                      : juce::Font::getDefaultMonospacedFontName();
    return family;
   #endif
}

juce::Font uiFont (bool bold, float height)
{
    return juce::Font (uiFontFamily(), height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font monoFont (float height)
{
    return juce::Font (monoFontFamily(), height, juce::Font::plain);
}

} // namespace vh::ui
