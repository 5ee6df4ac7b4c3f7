#include "core/StateBlob.h"

#include <cmath>
#include <cstring>

namespace vh
{

namespace
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;   // "VC2!" read as a little-endian word
    constexpr int maxElementDepth = 256;                   // states are a few levels deep

    bool startsWith (const char* p, size_t n, size_t i, const char* token)
    {
        const size_t len = std::strlen (token);
        return i + len <= n && std::memcmp (p + i, token, len) == 0;
    }

    size_t findToken (const char* p, size_t n, size_t from, const char* token)
    {
        const size_t len = std::strlen (token);
        for (size_t i = from; i + len <= n; ++i)
            if (std::memcmp (p + i, token, len) == 0)
                return i + len;
        return n;
    }

    // Checks a document before JUCE's parser sees it. That parser recurses once per nesting level
    // and expands DTD entities recursively, so a hostile document could overflow the stack or never
    // finish; a state has neither, so any declaration other than comments and CDATA, and any
    // nesting deeper than maxElementDepth, is refused. The parser also accepts a document whose
    // root is never closed, which is what a cut-off blob looks like: that would load half a state,
    // so the root element must be complete.
    bool isCompleteAndSafe (const char* p, size_t n)
    {
        int depth = 0;
        size_t i = 0;

        while (i < n)
        {
            if (p[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWith (p, n, i, "</"))
            {
                i = findToken (p, n, i, ">");
                if (i >= n && p[n - 1] != '>')
                    return false;                  // the closing tag itself is cut off
                if (--depth <= 0)
                    return depth == 0;             // the parser stops after the root element
            }
            else if (startsWith (p, n, i, "<?"))
                i = findToken (p, n, i + 2, "?>");
            else if (startsWith (p, n, i, "<!--"))
                i = findToken (p, n, i + 4, "-->");
            else if (startsWith (p, n, i, "<![CDATA["))
                i = findToken (p, n, i + 9, "]]>");
            else if (startsWith (p, n, i, "<!"))
                return false;
            else
            {
                char quote = 0;
                size_t j = i + 1;
                for (; j < n; ++j)
                {
                    const char c = p[j];
                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '>')
                        break;
                }
                if (j >= n)
                    return false;                  // a tag cut off

                if (p[j - 1] == '/')
                {
                    if (depth == 0)
                        return true;               // a root without children
                }
                else if (++depth > maxElementDepth)
                {
                    return false;
                }
                i = j + 1;
            }
        }
        return false;                              // the root never closed
    }

    // ValueTrees have no text nodes; the parser keeps them, so drop them before conversion.
    void removeTextElements (juce::XmlElement& e)
    {
        e.deleteAllTextElements();
        for (auto* child : e.getChildIterator())
            removeTextElements (*child);
    }

    std::unique_ptr<juce::XmlElement> parseGuarded (const char* utf8, size_t numBytes, const juce::String& stateType)
    {
        if (numBytes == 0 || ! isCompleteAndSafe (utf8, numBytes))
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (utf8, (int) numBytes));
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
            return {};

        removeTextElements (*xml);
        return xml;
    }

    void sanitiseChildren (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

        for (auto child : state)
        {
            if (! child.hasType (paramType))
                continue;

            auto* param = parameters.getParameter (child.getProperty (idKey).toString());
            if (param == nullptr || ! child.hasProperty (valueKey))
                continue;

            const auto& range = param->getNormalisableRange();
            const auto stored = child.getProperty (valueKey);
            double v = 0.0;
            bool ok = false;

            if (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool())
            {
                v = (double) stored;
                ok = std::isfinite (v);
            }
            else if (stored.isString())
            {
                ok = parseFiniteNumber (stored.toString(), v);
            }

            if (param->paramID == "scan_cmd")
                v = 0.0;
            else if (! ok)
                v = (double) param->convertFrom0to1 (param->getDefaultValue());

            v = juce::jlimit ((double) range.start, (double) range.end, v);

            if (! (stored.isDouble() && (double) stored == v))
                child.setProperty (valueKey, v, nullptr);
        }
    }
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes, const juce::String& stateType)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // A copy with room behind it: the UTF-8 decoder may look past a multi-byte lead at the end.
    const auto numBytes = (size_t) juce::jmin (length, sizeInBytes - 8);
    juce::MemoryBlock text (numBytes + 4, true);
    text.copyFrom (bytes + 8, 0, numBytes);
    return parseGuarded (static_cast<const char*> (text.getData()), numBytes, stateType);
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text, const juce::String& stateType)
{
    const auto utf8 = text.toUTF8();
    return parseGuarded (utf8.getAddress(), utf8.sizeInBytes() - 1, stateType);
}

juce::ValueTree makeLoadableState (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    // The tag may differ in letter case; the live tree keeps its own type, or the parameter tree
    // would save and compare under the stranger's spelling from then on.
    juce::ValueTree state (parameters.state.getType());
    state.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (xml), nullptr);
    sanitiseChildren (state, parameters);
    return state;
}

void sanitiseParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    if (state.isValid())
        sanitiseChildren (state, parameters);
}

float readStoredScale (const juce::var& stored)
{
    double v = 0.0;
    const bool ok = stored.isString() ? parseFiniteNumber (stored.toString(), v)
                  : (stored.isDouble() || stored.isInt() || stored.isInt64()) ? std::isfinite (v = (double) stored)
                  : false;
    return (ok && v >= 0.6 && v <= 2.0) ? (float) v : 1.0f;
}

} // namespace vh
