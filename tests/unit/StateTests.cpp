/*
 * Exercises how a VHProcessor saves and restores its state, switches factory programs and keeps
 * its two compare slots, plus the strict parsers for state XML and numbers. Most tests save one
 * processor, alter the bytes or the XML, load the result into another and compare Snapshots of the
 * two. A blob is four magic bytes, a little-endian text length, the XML text and a closing zero,
 * and the byte offsets used throughout depend on that layout. Work queued for the message thread
 * is flushed by hand, so the order of load, flush and check matters.
 */
#include "core/StateBlob.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "scan/ScanSession.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace vh;
using namespace vh::test;

namespace
{

// ---------------------------------------------------------------------------------------------
// Helpers

struct Snapshot
{
    // Values are held in the parameter's own units, not as the normalised 0 to 1 value, so a
    // failed comparison prints a gain of 7.3 as 7.3.
    std::map<juce::String, float> raw;   // every ranged parameter, by id
    juce::String name;
    float scale = 0.0f;
};

// Copies the values out of the processor, so a snapshot stays as it was when that processor is
// changed or loaded later. Parameters that are not ranged are skipped.
Snapshot snapshot (VHProcessor& p)
{
    Snapshot s;
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
            s.raw[r->paramID] = r->convertFrom0to1 (r->getValue());
    s.name = p.getCurrentPresetName();
    s.scale = p.uiScale;
    return s;
}

// Values restored from text may differ from the saved float by rounding in the normalisation.
void expectSame (VHProcessor& p, const Snapshot& a, const Snapshot& b, const std::string& what)
{
    // A failed ASSERT returns from this helper only; the calling test carries on. It stops here
    // because the lookup by id below throws when an id is absent from b.
    ASSERT_EQ (a.raw.size(), b.raw.size()) << what;
    for (const auto& [id, value] : a.raw)
    {
        // The processor is used only to look up ranges, so the two snapshots may come from other
        // instances, as they do when a source is compared with its target.
        const auto& range = p.parameters.getParameter (id)->getNormalisableRange();
        // The tolerance follows the width of the range. For gain_gain, which runs from -24 to 24,
        // it is 48 * 0.00001 = 0.00048.
        EXPECT_NEAR (value, b.raw.at (id), 1.0e-5f * (range.end - range.start)) << what << " " << id;
    }
    EXPECT_EQ (a.name, b.name) << what;
    // The scale is compared exactly, so tests that restore it use a value such as 1.25, which a
    // binary float holds without rounding.
    EXPECT_EQ (a.scale, b.scale) << what;
}

juce::MemoryBlock save (VHProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation (mb);
    return mb;
}

void load (VHProcessor& p, const juce::MemoryBlock& mb)
{
    p.setStateInformation (mb.getData(), (int) mb.getSize());
}

// Wraps any text in a correct header and closing zero. A refusal of such a blob therefore comes
// from the text itself and not from a wrong magic or length.
juce::MemoryBlock blobFromText (const juce::String& xmlText)
{
    juce::MemoryBlock mb;
    juce::MemoryOutputStream out (mb, false);
    out.write ("VC2!", 4);
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero, which is not part of the stored length; the zero is
    // written separately below.
    const auto len = utf8.sizeInBytes() - 1;
    // writeInt stores the low byte first, the byte order the header needs.
    out.writeInt ((int) len);
    out.write (utf8.getAddress(), len);
    out.writeByte (0);
    // The stream may grow the block beyond what was written. Flushing trims it to the real size
    // before it is returned; otherwise the blob could carry extra bytes at its end.
    out.flush();
    return mb;
}

// Uses JUCE's own writer, so unlike blobFromText it can only produce text that comes from a real
// element tree.
juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock mb;
    juce::AudioProcessor::copyXmlToBinary (xml, mb);
    return mb;
}

// Reads the XML straight from the bytes, without the processor's loading code. It skips the 8
// header bytes and leaves out the closing zero, hence size - 9, so the blob must hold at least 9
// bytes. The result is null when the text does not parse.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                                   (int) blob.getSize() - 9));
}

// Overwrites bytes 4 to 7, low byte first, and leaves the data alone, so the header can disagree
// with the real size. 0x7fffffff becomes ff ff ff 7f. The block must already hold 8 bytes.
void setLength (juce::MemoryBlock& mb, juce::uint32 length)
{
    auto* b = static_cast<juce::uint8*> (mb.getData());
    for (int i = 0; i < 4; ++i)
        b[4 + i] = (juce::uint8) (length >> (8 * i));
}

// Counts the editor refreshes a processor asks for.
struct RefreshCounter : public juce::ChangeListener
{
    // Registers itself here and unregisters in the destructor, so a counter has to be declared
    // after its processor in order to be destroyed before it.
    explicit RefreshCounter (VHProcessor& p) : proc (p) { proc.uiBroadcaster.addChangeListener (this); }
    ~RefreshCounter() override { proc.uiBroadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    // Delivers a pending change message at once, then returns the count and sets it back to zero,
    // so each call reports only what came since the last one. Several requests made before a call
    // are merged by the broadcaster and count as one.
    int take()
    {
        proc.uiBroadcaster.dispatchPendingMessages();
        return std::exchange (count, 0);
    }
    VHProcessor& proc;
    int count = 0;
};

// A source instance with settings far from the defaults.
void configure (VHProcessor& p)
{
    // scan_cmd is not set here. A load is expected to bring it back as 0, so a source with an
    // armed scan would never match its restored copy.
    setParam (p, "gain_gain", 7.3f);
    setParam (p, "out_gain", -3.2f);
    setParam (p, "mix", 42.5f);
    setParam (p, "eq_b4_use", 1.0f);
    setParam (p, "eq_b4_type", 4.0f);
    setParam (p, "eq_b4_freq", 1234.0f);
    setParam (p, "eq_b4_q", 2.5f);
    setParam (p, "skip_on", 1.0f);
    setParam (p, "bypass", 1.0f);
    p.setCurrentPresetName ("My Mix");
    p.uiScale = 1.25f;
}

// A command counts as waiting while either its code is pending or the armed flag is set, so a
// restored processor must have both clear to be idle.
bool scanWaiting (VHProcessor& p)
{
    return p.pendingScanCommand.load() != 0 || p.scanCommandArmed.load();
}

// ---------------------------------------------------------------------------------------------
// Save and restore

TEST (ProcessorState, BlobIsBinaryXmlWithTheRootAttributes)
{
    VHProcessor p;
    configure (p);
    // The line break is deliberate test data: it has to come back out of the XML attribute as a
    // line break and not as a space.
    p.scanNotes = "Vocal - A minor\nA note";
    const auto blob = save (p);

    // The header and the closing zero take 9 bytes, so anything larger has some text. It is an
    // ASSERT because the checks below index into the block.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* b = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "VC2!");
    // The stored length covers the text alone, without the 8 header bytes and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (b[blob.getSize() - 1], 0);

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VARNHOLD");
    EXPECT_EQ (xml->getStringAttribute ("vh_preset"), "My Mix");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("vh_scale"), 1.25);
    EXPECT_EQ (xml->getStringAttribute ("vh_version"), "1.1.0");
    EXPECT_EQ (xml->getStringAttribute ("vh_scan_notes"), "Vocal - A minor\nA note");
    // A new instance saves one child element for each parameter and nothing else.
    EXPECT_EQ (xml->getNumChildElements(), (int) p.getParameters().size());

    // Without notes the attribute is left out; the whole destination is replaced.
    VHProcessor q;
    // The 20 bytes are the whole string without its terminator. If the save appended instead of
    // replacing, the first byte would stay 'g'.
    juce::MemoryBlock dest ("garbage that must go", 20);
    q.getStateInformation (dest);
    // Stops the test before xmlOf could return null for a block that still begins with the old
    // bytes, since its result is dereferenced without a check.
    ASSERT_EQ (dest[0], 'V');
    EXPECT_FALSE (xmlOf (dest)->hasAttribute ("vh_scan_notes"));
    EXPECT_EQ (xmlOf (dest)->getStringAttribute ("vh_preset"), "Default");
}

TEST (ProcessorState, RoundTripIntoANewInstance)
{
    VHProcessor source;
    configure (source);
    source.scanNotes = "Summary\nnote";
    const auto blob = save (source);

    VHProcessor target;
    RefreshCounter refreshes (target);
    load (target, blob);
    // However many parameters the load changes, the editor hears of it once.
    EXPECT_EQ (refreshes.take(), 1);

    expectSame (target, snapshot (source), snapshot (target), "restored");
    EXPECT_EQ (target.getCurrentPresetName(), "My Mix");
    EXPECT_EQ (target.uiScale, 1.25f);
    EXPECT_EQ (target.currentPreset, 0);          // a load does not choose a program
    EXPECT_TRUE (target.scanNotes.isEmpty());     // not read back...
    EXPECT_EQ (target.parameters.state.getType().toString(), "VARNHOLD");

    // ...but the notes travel on with the tree, and a second generation is the same state.
    const auto again = xmlOf (save (target));
    EXPECT_EQ (again->getStringAttribute ("vh_scan_notes"), "Summary\nnote");
    VHProcessor third;
    // Saves from an instance that was itself loaded, so anything lost or rounded on each pass
    // would show up in the third instance.
    load (third, save (target));
    expectSame (third, snapshot (source), snapshot (third), "second generation");
}

// A host that keeps its own copy of each value hears about every value a load brings, also the
// ones the instance already held (an LV2 host starts its copy at the declared defaults, while a
// new instance holds "Default").
TEST (ProcessorState, ALoadTellsTheHostEveryValueEvenTheUnchangedOnes)
{
    // Collects indices in a set, so a parameter reported several times still counts once. The
    // final size can only equal the parameter count if each index was heard.
    struct Heard : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::set<int> indices;
    };
    VHProcessor p;
    const auto blob = save (p);   // the values it already holds
    Heard heard;
    p.addListener (&heard);
    load (p, blob);
    // The listener is a local object, so it is taken off the processor before it goes out of
    // scope.
    p.removeListener (&heard);
    EXPECT_EQ ((int) heard.indices.size(), p.getParameters().size());
}

TEST (ProcessorState, MissingNameAndScaleAndOtherLetterCase)
{
    struct Case { const char* xml; const char* name; float scale; };
    // The root tag is matched without regard to case, and a missing name or scale gives "Default"
    // or 1.0.
    const Case cases[] = {
        { "<VARNHOLD><PARAM id=\"gain_gain\" value=\"4\"/></VARNHOLD>", "Default", 1.0f },
        { "<varnhold vh_scale=\"1.5\"><PARAM id=\"gain_gain\" value=\"4\"/></varnhold>", "Default", 1.5f },
        { "<VarnHold vh_preset=\"Lower\"><PARAM id=\"gain_gain\" value=\"4\"/></VarnHold>", "Lower", 1.0f },
    };
    for (const auto& c : cases)
    {
        VHProcessor p;
        // The name and scale start away from the expected results, so an absent attribute has to
        // reset them; keeping the old value would fail.
        p.setCurrentPresetName ("Before");
        p.uiScale = 1.75f;
        load (p, blobFromText (c.xml));
        EXPECT_EQ (p.getCurrentPresetName(), c.name) << c.xml;
        EXPECT_EQ (p.uiScale, c.scale) << c.xml;
        EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 4.0f) << c.xml;
        // The live tree keeps its own spelling, so the next save still reads "VARNHOLD".
        EXPECT_EQ (p.parameters.state.getType().toString(), "VARNHOLD") << c.xml;
        EXPECT_EQ (xmlOf (save (p))->getTagName(), "VARNHOLD") << c.xml;
    }
}

TEST (ProcessorState, StoredScaleIsCheckedBeforeUse)
{
    struct Case { const char* stored; float expected; };
    // Both limits, 0.6 and 2.0, are accepted, and so are blanks around the number. Anything
    // outside them, not finite or not wholly a number gives 1.0, and not the 1.75 the instance had
    // before.
    const Case cases[] = {
        { "1.25", 1.25f }, { "0.6", 0.6f }, { "2", 2.0f }, { " 0.75 ", 0.75f }, { "1.5e0", 1.5f },
        { "0.59", 1.0f }, { "2.01", 1.0f }, { "-1", 1.0f }, { "0", 1.0f }, { "nan", 1.0f },
        { "inf", 1.0f }, { "1e400", 1.0f }, { "abc", 1.0f }, { "", 1.0f }, { "1.5x", 1.0f },
        { "0x1p0", 1.0f }, { "--1", 1.0f },
    };
    for (const auto& c : cases)
    {
        VHProcessor p;
        p.uiScale = 1.75f;
        // The root has no children here, so a state without a single parameter still counts as
        // loadable and its scale is applied.
        load (p, blobFromText (juce::String ("<VARNHOLD vh_scale=\"") + c.stored + "\"/>"));
        EXPECT_EQ (p.uiScale, c.expected) << "\"" << c.stored << "\"";
    }
}

TEST (ProcessorState, ParameterValuesFromOutsideAreBroughtIntoRange)
{
    // The target starts away from every default, so "default" and "unchanged" differ.
    struct Case { const char* id; const char* stored; float expected; };
    // A readable number outside the range goes to the nearest limit, so a gain of 100 becomes 24.
    // Unreadable text gives the default: "1e999" overflows, which makes it unreadable, so it ends
    // at 0 and not at 24. Stepped parameters snap, as 0.7 on a switch becomes 1. scan_cmd comes
    // back as 0 even from a valid 1 or 2.
    const Case cases[] = {
        { "gain_gain", "5.5", 5.5f },
        { "gain_gain", " 5.5 ", 5.5f },
        { "gain_gain", "100", 24.0f },
        { "gain_gain", "-1e9", -24.0f },
        { "gain_gain", "abc", 0.0f },
        { "gain_gain", "", 0.0f },
        { "gain_gain", "nan", 0.0f },
        { "gain_gain", "-inf", 0.0f },
        { "gain_gain", "1e999", 0.0f },
        { "gain_gain", "3.5dB", 0.0f },
        { "mix", "-5", 0.0f },
        { "eq_b4_type", "12", 8.0f },
        { "eq_b4_use", "0.7", 1.0f },
        { "scan_cmd", "2", 0.0f },
        { "scan_cmd", "1", 0.0f },
    };

    VHProcessor source;
    // A complete state taken once as a template. Each case changes one value in a copy of it, so
    // the other parameters are always present and valid.
    const auto base = source.parameters.copyState().createXml();

    for (const auto& c : cases)
    {
        VHProcessor p;
        setParam (p, "gain_gain", 9.0f);
        setParam (p, "mix", 70.0f);
        setParam (p, "eq_b4_type", 2.0f);

        auto xml = std::make_unique<juce::XmlElement> (*base);
        for (auto* e : xml->getChildIterator())
            if (e->getStringAttribute ("id") == c.id)
                e->setAttribute ("value", c.stored);
        load (p, blobFromXml (*xml));

        EXPECT_FLOAT_EQ (getParam (p, c.id), c.expected) << c.id << " = \"" << c.stored << "\"";
        EXPECT_FALSE (scanWaiting (p)) << c.id << " = \"" << c.stored << "\"";
        for (auto* param : p.getParameters())
            EXPECT_TRUE (std::isfinite (param->getValue()));

        // What is stored again is the corrected value.
        const auto resaved = xmlOf (save (p));
        // Looks at the saved text and not at the live parameter, because a tree could still hold
        // the bad text after the parameter was corrected.
        for (auto* e : resaved->getChildIterator())
        {
            if (e->getStringAttribute ("id") == c.id)
            {
                EXPECT_FLOAT_EQ ((float) e->getDoubleAttribute ("value"), c.expected) << c.id;
            }
        }
    }
}

TEST (ProcessorState, StateSavedWhileScanWasArmedRestoresIdle)
{
    for (float command : { 1.0f, 2.0f })
    {
        VHProcessor source;
        setParam (source, "scan_cmd", command);   // armed, the hop to the message thread not yet run
        // Proves that the blob about to be saved really holds a command. Without this the test
        // could pass with a source that was idle all along.
        ASSERT_FLOAT_EQ (getParam (source, "scan_cmd"), command);
        const auto blob = save (source);

        VHProcessor target;
        load (target, blob);
        EXPECT_FLOAT_EQ (getParam (target, "scan_cmd"), 0.0f);
        EXPECT_FALSE (scanWaiting (target));
        // Runs whatever the load may have queued. A command that had slipped through would start
        // the engine's thread at this point.
        target.dispatchPendingUpdates();
        EXPECT_FALSE (scanSessionOf (target).engine.isThreadRunning());
    }
}

// ---------------------------------------------------------------------------------------------
// Hostile blobs

juce::String deepNesting (int levels)
{
    // The innermost element sits at levels + 1, counting the root. A valid name and gain come
    // before the nesting, so a reader that applied values before it gave up would leave gain 5 or
    // "Deep" behind. With 200000 levels the tags alone are 1.4 million characters.
    const auto open = juce::String::repeatedString ("<a>", levels);
    const auto close = juce::String::repeatedString ("</a>", levels);
    return "<VARNHOLD vh_preset=\"Deep\"><PARAM id=\"gain_gain\" value=\"5\"/>" + open + close + "</VARNHOLD>";
}

// All cases run against one target that differs from each blob in name and gain, so even a partly
// applied blob would be noticed.
TEST (ProcessorState, HostileBlobsChangeNothing)
{
    VHProcessor source;
    configure (source);
    const auto good = save (source);

    // The blobs are built by functions, so each one is made only when its turn comes and its edits
    // go to a private copy of the good blob.
    struct Case { const char* name; std::function<juce::MemoryBlock()> make; };
    const std::vector<Case> cases = {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "eight bytes", [&] { return juce::MemoryBlock (good.getData(), 8); } },
        { "ten bytes", [&] { return juce::MemoryBlock (good.getData(), 10); } },
        { "wrong magic", [&] { auto m = good; m[0] = 'X'; return m; } },
        { "magic of another version", [&] { auto m = good; m[2] = '1'; return m; } },
        { "length zero", [&] { auto m = good; setLength (m, 0); return m; } },
        { "negative length", [&] { auto m = good; setLength (m, 0x80000000u); return m; } },
        { "truncated", [&] { return juce::MemoryBlock (good.getData(), good.getSize() / 2); } },
        { "cut inside the closing tag", [&] { return juce::MemoryBlock (good.getData(), good.getSize() - 5); } },
        { "cut between two parameters", [&] {
              // Everything up to the end of the third PARAM element: well-formed so far, but half a state.
              const auto text = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);
              // Holds the position just after the last "/>" found. Three passes leave it behind
              // the third element, and blobFromText then writes a length that fits the cut text,
              // so only the missing root end tag can give it away.
              int end = 0;
              for (int k = 0; k < 3; ++k)
                  end = text.indexOf (end, "/>") + 2;
              return blobFromText (text.substring (0, end));
          } },
        { "root never closed", [] { return blobFromText ("<VARNHOLD vh_preset=\"x\"><PARAM id=\"gain_gain\" value=\"5\"/>"); } },
        { "xml that does not parse", [] { return blobFromText ("<VARNHOLD vh_preset=\"x\"><PARAM id=\"gain_gain\" value="); } },
        { "not xml", [] { return blobFromText ("hello, world"); } },
        { "foreign root", [] { return blobFromText ("<OTHERPLUGIN><PARAM id=\"gain_gain\" value=\"5\"/></OTHERPLUGIN>"); } },
        { "root with a suffix", [] { return blobFromText ("<VARNHOLDX><PARAM id=\"gain_gain\" value=\"5\"/></VARNHOLDX>"); } },
        { "two roots", [] { return blobFromText ("<A/><VARNHOLD><PARAM id=\"gain_gain\" value=\"5\"/></VARNHOLD>"); } },
        { "deep nesting", [] { return blobFromText (deepNesting (200000)); } },
        { "nesting just too deep", [] { return blobFromText (deepNesting (300)); } },
        { "recursive entity", [] {
              // The entity refers to itself, so expanding it would never end.
              return blobFromText ("<?xml version=\"1.0\"?><!DOCTYPE VARNHOLD [<!ENTITY a \"&a;\">]>"
                                   "<VARNHOLD vh_preset=\"&a;\"><PARAM id=\"gain_gain\" value=\"5\"/></VARNHOLD>");
          } },
        { "entity bomb", [] {
              juce::String dtd = "<!ENTITY e0 \"lol\">";
              // Each entity holds the previous one twice, so e29 would expand to 2 to the power 29
              // copies of "lol", about 1.6 billion characters from a short text.
              for (int i = 1; i < 30; ++i)
                  dtd << "<!ENTITY e" << i << " \"&e" << (i - 1) << ";&e" << (i - 1) << ";\">";
              return blobFromText ("<?xml version=\"1.0\"?><!DOCTYPE VARNHOLD [" + dtd + "]>"
                                   "<VARNHOLD vh_preset=\"&e29;\"/>");
          } },
    };

    VHProcessor target;
    setParam (target, "gain_gain", -2.0f);
    target.setCurrentPresetName ("Kept");
    target.uiScale = 0.8f;
    target.scanNotes = "kept notes";
    target.selectCompareSlot (1);                       // slot A now holds a state
    target.preScanState = target.parameters.copyState();
    RefreshCounter refreshes (target);
    // Discards a refresh left over from the setup, so that the counts in the loop belong to the
    // loads alone.
    refreshes.take();

    const auto before = snapshot (target);
    // The full tree text is compared as well, because a snapshot would not show a changed property
    // or an extra child element.
    const auto treeBefore = target.parameters.copyState().toXmlString();

    for (const auto& c : cases)
    {
        const auto blob = c.make();
        target.setStateInformation (blob.getData(), (int) blob.getSize());

        expectSame (target, before, snapshot (target), c.name);
        EXPECT_EQ (target.parameters.copyState().toXmlString(), treeBefore) << c.name;
        EXPECT_EQ (target.scanNotes, "kept notes") << c.name;
        EXPECT_TRUE (target.compareStates[0].isValid()) << c.name;
        EXPECT_TRUE (target.preScanState.isValid()) << c.name;
        // No refresh is requested for a refused blob. The fuzz test below relies on this to tell
        // refused blobs from loaded ones.
        EXPECT_EQ (refreshes.take(), 0) << c.name;
    }

    // The size claims 100 bytes, so the pointer has to be checked as well as the size.
    target.setStateInformation (nullptr, 100);
    expectSame (target, before, snapshot (target), "null data");
}

// A length that is too large is tolerated and the text ends where the data ends, whereas a zero or
// negative length is refused in the test above.
TEST (ProcessorState, LengthBeyondTheDataIsCutToTheData)
{
    VHProcessor source;
    configure (source);
    const auto good = save (source);

    struct Case { const char* name; juce::MemoryBlock blob; };
    auto longer = good;
    setLength (longer, (juce::uint32) good.getSize() + 1000);
    auto huge = good;
    // This is the largest length that is still positive as a signed 32-bit number; adding the 8
    // header bytes to it would overflow that type.
    setLength (huge, 0x7fffffffu);
    const Case cases[] = {
        { "length too large", longer },
        { "largest positive length", huge },
        { "without the closing zero", juce::MemoryBlock (good.getData(), good.getSize() - 1) },
    };

    for (const auto& c : cases)
    {
        VHProcessor target;
        load (target, c.blob);
        // The state has to be restored in full, not merely accepted.
        expectSame (target, snapshot (source), snapshot (target), c.name);
    }
}

TEST (ProcessorState, ParseGuardsAllowEverythingAStateUses)
{
    // Comments, CDATA, a declaration, quotes holding '>' and a nesting of 200 still load.
    juce::String nested;
    // Together with the root and DATA, 198 levels make a nesting of 200.
    for (int i = 0; i < 198; ++i)
        nested << "<n>";
    for (int i = 0; i < 198; ++i)
        nested << "</n>";
    // The preset name contains both '>' and "/>", so a scan for the end of a tag has to ignore
    // them inside quotes.
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- saved --><VARNHOLD vh_preset=\"a > b /> c\">"
                              "<![CDATA[ <x> ]]><PARAM id=\"gain_gain\" value=\"6\"/><DATA>"
                              + nested + "</DATA></VARNHOLD>";
    VHProcessor p;
    load (p, blobFromText (text));
    EXPECT_EQ (p.getCurrentPresetName(), "a > b /> c");
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 6.0f);
    // A child that is not a parameter is kept in the live tree.
    EXPECT_TRUE (p.parameters.state.getChildWithName ("DATA").isValid());

    // Calls the parser directly, so a failure here lies in the parser and not in what the
    // processor does with the result.
    EXPECT_NE (parseStateXml (text, "VARNHOLD"), nullptr);
    EXPECT_EQ (parseStateXml (deepNesting (300), "VARNHOLD"), nullptr);
}

// Mutated copies of a valid blob: none may crash or hang; one that is refused changes nothing;
// one that loads leaves every parameter finite and in range and SCAN idle; and the valid blob
// always restores exactly afterwards.
TEST (ProcessorState, FuzzedBlobs)
{
    VHProcessor source;
    configure (source);
    source.scanNotes = "Notes";
    const auto good = save (source);

    VHProcessor target;
    // The target begins with the valid blob loaded, and each iteration ends by loading it again,
    // so a mutation always meets the same state.
    load (target, good);
    const auto base = snapshot (target);
    RefreshCounter refreshes (target);
    refreshes.take();

    // The fixed seed makes a failing iteration repeatable. The raw generator is the same
    // everywhere, but the distribution in pick may differ between standard libraries, and with it
    // the mutations.
    std::mt19937 rng (20240611u);
    // Gives a number from 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest
    // size_t.
    auto pick = [&] (size_t n) { return (size_t) std::uniform_int_distribution<size_t> (0, n - 1) (rng); };
    const char interesting[] = { '<', '>', '"', '/', '=', '&', '\0', '-', 'e', '.', '!', '?', ' ' };
    int accepted = 0, refused = 0;

    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        auto m = good;
        // Points into m's own storage, so it must not be used after a change of size. The kinds
        // that resize read through it first or not at all.
        auto* b = static_cast<juce::uint8*> (m.getData());
        const int kind = (int) pick (7);
        switch (kind)
        {
            // The loop condition draws a new limit on each pass, which gives one to four bit
            // flips. They may fall anywhere, header and closing zero included.
            case 0: for (int k = 0; k < 1 + (int) pick (4); ++k) b[pick (m.getSize())] ^= (juce::uint8) (1u << pick (8)); break;
            // Starting at 8 spares the header, so the damage is confined to the text and the
            // closing zero.
            case 1: b[8 + pick (m.getSize() - 8)] = (juce::uint8) interesting[pick (sizeof (interesting))]; break;
            // The new size runs from 0 to one less than the old, so the block always gets shorter.
            case 2: m.setSize (pick (m.getSize())); break;
            // May remove nothing, as pick (40) can be 0. The header keeps the old length, which
            // then exceeds the data.
            case 3: { const auto at = 8 + pick (m.getSize() - 8); m.removeSection (at, pick (40)); break; }
            case 4:
            {
                // The start is at most size - 41 and the piece at most 40 bytes long, so the
                // copied range stays inside the block.
                const auto from = 8 + pick (m.getSize() - 48);
                // Copied out first, because the insert may move the storage that b points to. The
                // header keeps its old length, so the text afterwards runs past it by the inserted
                // bytes.
                const juce::MemoryBlock span (b + from, 1 + pick (40));
                m.insert (span.getData(), span.getSize(), 8 + pick (m.getSize() - 8));
                break;
            }
            // Any 32-bit value may come up; about half have the top bit set and so read as
            // negative.
            case 5: setLength (m, (juce::uint32) rng()); break;
            default:
            {
                // A digit of some value becomes something else.
                for (int tries = 0; tries < 50; ++tries)
                {
                    // Runs from 8 to size - 2, which leaves out the header and the closing zero.
                    // If 50 tries find no digit, the blob stays valid and should simply load.
                    const auto at = 8 + pick (m.getSize() - 9);
                    if (juce::CharacterFunctions::isDigit ((char) b[at]))
                    {
                        // The string has eight characters, so pick (8) never reaches its
                        // terminator. Some replacements are still digits and keep the number
                        // readable; others break the number or the XML around it.
                        b[at] = (juce::uint8) "x-.e9\"0<"[pick (8)];
                        break;
                    }
                }
            }
        }

        const auto before = snapshot (target);
        target.setStateInformation (m.getData(), (int) m.getSize());
        // A refresh is the test's only sign that the blob was accepted, so no older one may still
        // be pending when the load runs.
        const bool loaded = refreshes.take() > 0;
        const auto what = "iteration " + std::to_string (iteration) + " kind " + std::to_string (kind);

        if (loaded)
        {
            ++accepted;
            for (auto* param : target.getParameters())
            {
                // getValue is normalised, so 0 to 1 is the valid range for each parameter whatever
                // its units.
                const float v = param->getValue();
                EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << what;
            }
            EXPECT_TRUE (target.uiScale == 1.0f || (target.uiScale >= 0.6f && target.uiScale <= 2.0f)) << what;
            EXPECT_EQ (target.parameters.state.getType().toString(), "VARNHOLD") << what;
        }
        else
        {
            ++refused;
            expectSame (target, before, snapshot (target), what);
        }
        // Must hold for loaded and refused blobs alike, since the target was idle before.
        EXPECT_FLOAT_EQ (getParam (target, "scan_cmd"), 0.0f) << what;
        EXPECT_FALSE (scanWaiting (target)) << what;

        load (target, good);
        expectSame (target, base, snapshot (target), what + " then the valid blob");
        // Clears the refresh caused by the valid blob; otherwise the next iteration would count as
        // loaded even if it was refused.
        refreshes.take();

        // Stops at the first failing iteration, whose message names its number and kind, in place
        // of repeating the failure up to 1500 times.
        if (HasFailure())
            break;
    }
    // Guards the test itself: if nearly all mutations went one way, the checks in the other branch
    // would hardly run.
    EXPECT_GT (accepted, 50);
    EXPECT_GT (refused, 50);
}

// ---------------------------------------------------------------------------------------------
// What a load does to the A/B slots and the SCAN undo point

TEST (ProcessorState, LoadForgetsSlotsAndUndoPointFromBefore)
{
    VHProcessor source;
    setParam (source, "gain_gain", 5.0f);
    const auto blob = save (source);

    VHProcessor p;
    setParam (p, "gain_gain", 1.0f);
    p.selectCompareSlot (1);              // A holds gain 1
    setParam (p, "gain_gain", 2.0f);
    p.preScanState = p.parameters.copyState();
    p.scanNotes = "Notes about the sound before the load";
    ASSERT_TRUE (p.compareStates[0].isValid());

    load (p, blob);
    EXPECT_FALSE (p.compareStates[0].isValid());
    EXPECT_FALSE (p.compareStates[1].isValid());
    EXPECT_FALSE (p.preScanState.isValid());
    // The load empties both slots but does not switch, so B is still the active one.
    EXPECT_EQ (p.compareSlot, 1);

    // Nor are the old SCAN notes saved with the loaded sound.
    EXPECT_TRUE (p.scanNotes.isEmpty());
    EXPECT_FALSE (xmlOf (save (p))->hasAttribute ("vh_scan_notes"));

    // Neither slot brings back a sound from before the load.
    p.selectCompareSlot (0);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 5.0f);
    p.selectCompareSlot (1);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 5.0f);
}

TEST (ProcessorState, LoadFromAHostThreadHandsTheSlotsToTheMessageThread)
{
    VHProcessor source;
    source.setCurrentPresetName ("From Host");
    setParam (source, "gain_gain", 5.0f);
    const auto blob = save (source);

    VHProcessor p;
    p.selectCompareSlot (1);
    p.preScanState = p.parameters.copyState();

    // The load runs on a thread other than this one, which stands in for the message thread.
    // Joining before the checks means the fields can be read here without a race.
    std::thread host ([&] { load (p, blob); });
    host.join();

    // Parameters and name are there at once; the slots are the message thread's to clear.
    EXPECT_EQ (p.getCurrentPresetName(), "From Host");
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 5.0f);
    EXPECT_TRUE (p.compareStates[0].isValid());
    // Runs the queued clean-up on this thread without a message loop. Until then slot A and the
    // undo point still hold the old state, as the check above shows.
    p.loadCleanup.handleUpdateNowIfNeeded();
    EXPECT_FALSE (p.compareStates[0].isValid());
    EXPECT_FALSE (p.preScanState.isValid());
}

TEST (ProcessorState, PresetNameCrossesThreadsWhole)
{
    VHProcessor source;
    juce::MemoryBlock blobs[2];
    // Both names are 200 characters long, so a mixture of the two could not be told by its length;
    // only comparing the whole text reveals it.
    const juce::String names[2] = { juce::String::repeatedString ("Alpha", 40), juce::String::repeatedString ("Beta", 50) };
    for (int i = 0; i < 2; ++i)
    {
        source.setCurrentPresetName (names[i]);
        blobs[i] = save (source);
    }

    VHProcessor p;
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 300; ++i)
            load (p, blobs[i & 1]);
        done = true;
    });

    int reads = 0;
    // The second condition guarantees at least one read, even if the other thread finishes before
    // this loop begins.
    while (! done.load() || reads == 0)
    {
        const auto name = p.getCurrentPresetName();
        // Reads the field directly as well as through the getter, since both ways have to yield a
        // whole name.
        const juce::String viaField = p.currentPresetName;
        // "Default" is allowed because a read may come before the first load has finished.
        EXPECT_TRUE (name == "Default" || name == names[0] || name == names[1]);
        EXPECT_TRUE (viaField == "Default" || viaField == names[0] || viaField == names[1]);
        ++reads;
    }
    host.join();
    // Flushes the clean-up queued by the loads while the processor still exists.
    p.loadCleanup.handleUpdateNowIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Programs

struct GestureRecorder : public juce::AudioProcessorListener
{
    explicit GestureRecorder (VHProcessor& p) : proc (p) { proc.addListener (this); }
    ~GestureRecorder() override { proc.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // Stores the id in place of the index, so the test can compare with readable names and
        // their order. The parameter must be a ranged one, because the cast result is used
        // unchecked.
        began.add (dynamic_cast<juce::RangedAudioParameter*> (proc.getParameters()[index])->paramID);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    VHProcessor& proc;
    juce::StringArray began;
    int ended = 0;
};

TEST (ProcessorPrograms, FactoryPresetsAreThePrograms)
{
    VHProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // An index outside 0 to 2 gives the name of program 0 and not an empty string.
    const std::pair<int, const char*> names[] = { { 0, "Default" }, { 1, "Hot" }, { 2, "Half Wet" },
                                                  { -1, "Default" }, { 3, "Default" }, { 1000, "Default" } };
    for (const auto& [index, name] : names)
        EXPECT_EQ (p.getProgramName (index), name) << index;

    // Factory names are fixed, so the rename has no effect.
    p.changeProgramName (1, "Renamed");
    EXPECT_EQ (p.getProgramName (1), "Hot");

    // A preset naming a parameter the product lacks: the load skips it.
    p.factoryPresets[1].values.push_back ({ "no_such_param", 1.0f });
    RefreshCounter refreshes (p);
    GestureRecorder gestures (p);
    p.setCurrentProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (p.getCurrentPresetName(), "Hot");
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 6.0f);
    // Program 1 is built up in layers: the declared defaults put the frequency at 1000, "Default"
    // moves it to 8000, and "Hot" then adds its gain of 6.
    EXPECT_FLOAT_EQ (getParam (p, "eq_b4_freq"), 8000.0f);   // "Default" first
    EXPECT_EQ (refreshes.take(), 1);

    // Only the preset values go in gestures (unknown ids skipped); the reset before them does not.
    EXPECT_EQ (gestures.began, juce::StringArray ({ "eq_b4_freq", "gain_gain" }));
    // Each gesture that began was also closed, one for each of the two ids above.
    EXPECT_EQ (gestures.ended, 2);

    for (int bad : { -1, 3, 99 })
    {
        // A bad index is ignored here, unlike in getProgramName: the program and its name stay,
        // and no refresh is asked for.
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 1) << bad;
        EXPECT_EQ (p.getCurrentPresetName(), "Hot") << bad;
    }
    EXPECT_EQ (refreshes.take(), 0);
}

TEST (ProcessorPrograms, APresetSoundsTheSameWhateverCameBefore)
{
    VHProcessor fresh;
    fresh.setCurrentProgram (1);
    const auto expected = snapshot (fresh);

    VHProcessor p;
    setParam (p, "bypass", 1.0f);
    setParam (p, "out_gain", 12.0f);
    setParam (p, "eq_b4_q", 9.0f);
    // Program 2 sets mix to 50, which "Hot" would inherit if switching programs did not reset the
    // parameters first.
    p.setCurrentProgram (2);
    EXPECT_FLOAT_EQ (getParam (p, "mix"), 50.0f);
    p.setCurrentProgram (1);

    auto got = snapshot (p);
    EXPECT_FLOAT_EQ (got.raw["bypass"], 1.0f);           // bypass is left alone
    // Bypass is checked on its own above, then set to the expected value so that the full
    // comparison covers all the others.
    got.raw["bypass"] = expected.raw.at ("bypass");
    expectSame (p, expected, got, "preset 1 after preset 2");
}

TEST (ProcessorPrograms, ResetToDefaultsSparesBypassAndScan)
{
    VHProcessor p;
    setParam (p, "gain_gain", 3.0f);
    setParam (p, "eq_b4_freq", 500.0f);
    setParam (p, "bypass", 1.0f);
    setParam (p, "scan_cmd", 1.0f);
    p.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, "eq_b4_freq"), 1000.0f);   // declared default, not "Default"
    EXPECT_FLOAT_EQ (getParam (p, "bypass"), 1.0f);
    EXPECT_FLOAT_EQ (getParam (p, "scan_cmd"), 1.0f);
    // Runs what arming scan_cmd left queued before the program checks begin.
    p.dispatchPendingUpdates();

    // Program 0 is the declared defaults plus "Default".
    setParam (p, "gain_gain", 3.0f);
    p.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 0.0f);
    EXPECT_FLOAT_EQ (getParam (p, "eq_b4_freq"), 8000.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "Default");
}

// ---------------------------------------------------------------------------------------------
// A/B

TEST (CompareSlots, SwitchingKeepsEachSlotsSound)
{
    VHProcessor p;
    RefreshCounter refreshes (p);
    setParam (p, "gain_gain", 1.0f);

    p.selectCompareSlot (1);                          // first visit: the sound stays
    EXPECT_EQ (p.compareSlot, 1);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 1.0f);
    setParam (p, "gain_gain", 2.0f);

    p.setCurrentPresetName ("Named on B");
    // Stores gain 2 in B before it restores A, so the later return to B finds it again.
    p.selectCompareSlot (0);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 1.0f);
    EXPECT_EQ (p.getCurrentPresetName(), "Named on B");   // only the tree is compared
    p.selectCompareSlot (1);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 2.0f);
    EXPECT_EQ (refreshes.take(), 1);   // three switches, coalesced into one message

    // The active slot and slots that do not exist change nothing.
    for (int slot : { 1, -1, 2 })
    {
        p.selectCompareSlot (slot);
        EXPECT_EQ (p.compareSlot, 1) << slot;
        EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 2.0f) << slot;
        // A switch that does nothing asks for no refresh either.
        EXPECT_EQ (refreshes.take(), 0) << slot;
    }
}

TEST (CompareSlots, CopyIntoTheOtherSlot)
{
    VHProcessor p;
    setParam (p, "gain_gain", 4.0f);
    p.copyCompareSlot();                              // A is active: B gets gain 4
    EXPECT_EQ (p.compareSlot, 0);
    // Changes A after the copy, so B can only give back 4 if it holds a copy of its own.
    setParam (p, "gain_gain", -4.0f);

    p.selectCompareSlot (1);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 4.0f);
    // A was stored with -4 on the way to B; the copy has to overwrite that, or the next switch
    // would bring -4 back.
    p.copyCompareSlot();                              // B is active: A gets gain 4
    p.selectCompareSlot (0);
    EXPECT_FLOAT_EQ (getParam (p, "gain_gain"), 4.0f);
}

TEST (CompareSlots, ASlotStoredWhileScanWasArmedDoesNotStartIt)
{
    VHProcessor p;
    setParam (p, "scan_cmd", 1.0f);
    p.selectCompareSlot (1);                          // A is stored with "Listen"
    // The parameter, the pending code and the armed flag are all cleared by hand, so the stored
    // slot is the only thing left that could start a scan.
    p.parameters.getParameter ("scan_cmd")->setValueNotifyingHost (0.0f);
    p.pendingScanCommand = 0;
    p.scanCommandArmed = false;

    p.selectCompareSlot (0);
    EXPECT_FLOAT_EQ (getParam (p, "scan_cmd"), 0.0f);
    EXPECT_FALSE (scanWaiting (p));
}

// ---------------------------------------------------------------------------------------------

TEST (ProcessorState, PresetFolderIsUnderTheMusicFolder)
{
    VHProcessor p;
    const auto folder = p.getPresetFolder();
    const auto expected = juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                              .getChildFile ("Varnhold").getChildFile ("Presets").getChildFile ("VARNHOLD TEST");
    // Only the paths are compared, so the result does not depend on whether the folder exists.
    EXPECT_EQ (folder.getFullPathName(), expected.getFullPathName());
}

TEST (ProcessorState, NumberSyntaxIsStrict)
{
    struct Case { const char* text; bool ok; double value; };
    // Blanks around a number and a missing digit on one side of the point are fine, but trailing
    // text, a decimal comma, hex and the words nan and inf are not. "1e309" is refused because it
    // exceeds the largest double. Leading zeros in an exponent do not count towards its size, so
    // "1e0009" is 1e9, while "1e-12345" is refused and not rounded to zero.
    const Case cases[] = {
        { "0", true, 0.0 }, { "-2.5", true, -2.5 }, { "+.5", true, 0.5 }, { "1.", true, 1.0 },
        { "1e3", true, 1000.0 }, { "2.5E-1", true, 0.25 }, { "\t7 ", true, 7.0 },
        { "", false, 0 }, { ".", false, 0 }, { "-", false, 0 }, { "1e", false, 0 }, { "e5", false, 0 },
        { "1,5", false, 0 }, { "0x10", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 },
        { "1e309", false, 0 }, { "12abc", false, 0 }, { "1 2", false, 0 },
        { "1e0009", true, 1.0e9 }, { "5e-0003", true, 0.005 }, { "1e99999999999", false, 0 }, { "1e-12345", false, 0 },
    };
    for (const auto& c : cases)
    {
        // No case expects -123, so a call that reports success without writing the result is
        // caught. After a refusal the value is not checked.
        double v = -123.0;
        EXPECT_EQ (parseFiniteNumber (c.text, v), c.ok) << "\"" << c.text << "\"";
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ (v, c.value) << c.text;
        }
    }
}

} // namespace
