// Checks an image the snapshot harness wrote: its size, and that it shows something (not one flat
// colour). Usage: vh_image_check png|raw FILE WIDTH HEIGHT. Exit code 0 when the image passes.
// Built on JUCE's own PNG reader so that it needs nothing a fresh build machine lacks.
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <set>
#include <vector>

namespace
{
int fail (const juce::String& why)
{
    std::fprintf (stderr, "vh_image_check: %s\n", why.toRawUTF8());
    return 1;
}

// Pixels as 0xAARRGGBB, or an empty vector when the file cannot be read at the given size.
std::vector<juce::uint32> readPixels (const juce::String& kind, const juce::File& file, int width, int height,
                                      juce::String& error)
{
    std::vector<juce::uint32> pixels;
    if (kind == "png")
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            error = "cannot open " + file.getFullPathName();
            return {};
        }
        juce::PNGImageFormat png;
        const auto image = png.decodeImage (in);
        if (! image.isValid())
        {
            error = "not a PNG image: " + file.getFullPathName();
            return {};
        }
        if (image.getWidth() != width || image.getHeight() != height)
        {
            error = "size " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()) + ", expected "
                    + juce::String (width) + "x" + juce::String (height);
            return {};
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back (image.getPixelAt (x, y).getARGB());
        return pixels;
    }

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        error = "cannot read " + file.getFullPathName();
        return {};
    }
    if (data.getSize() != (size_t) width * (size_t) height * 4)
    {
        error = juce::String ((juce::int64) data.getSize()) + " bytes, expected " + juce::String (width) + " x "
                + juce::String (height) + " x 4";
        return {};
    }
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    for (size_t i = 0; i < data.getSize(); i += 4)   // blue, green, red, alpha
        pixels.push_back ((juce::uint32) b[i + 3] << 24 | (juce::uint32) b[i + 2] << 16 | (juce::uint32) b[i + 1] << 8 | b[i]);
    return pixels;
}

int channelDistance (juce::uint32 a, juce::uint32 b)
{
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d += std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff));
    return d;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
        return fail ("usage: vh_image_check png|raw FILE WIDTH HEIGHT");

    const juce::String kind (argv[1]);
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));
    const int width = juce::String (argv[3]).getIntValue(), height = juce::String (argv[4]).getIntValue();
    if ((kind != "png" && kind != "raw") || width <= 0 || height <= 0)
        return fail ("usage: vh_image_check png|raw FILE WIDTH HEIGHT");

    juce::String error;
    const auto pixels = readPixels (kind, file, width, height, error);
    if (pixels.empty())
        return fail (error);

    // Something is drawn: a fair share of pixels differs clearly from the corner, and there are
    // more than a handful of colours.
    size_t differing = 0;
    std::set<juce::uint32> colours;
    for (auto p : pixels)
    {
        differing += channelDistance (p, pixels.front()) > 24 ? 1 : 0;
        if (colours.size() < 64)
            colours.insert (p & 0xf0f0f0f0u);
    }
    if (differing * 50 < pixels.size() || colours.size() < 8)
        return fail ("the image is blank: " + juce::String ((juce::int64) differing) + " differing pixels, "
                     + juce::String ((int) colours.size()) + " colours");

    std::printf ("%s: %dx%d, %d%% drawn\n", file.getFileName().toRawUTF8(), width, height,
                 (int) (100 * differing / pixels.size()));
    return 0;
}
