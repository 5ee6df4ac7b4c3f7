/*
 * Checks the table through which a Beat instance and a Vocal instance in one process share their
 * measurements. The first tests use a table of their own and call the publish and read functions
 * directly, with chosen clock times and owner addresses. The scenarios run two complete instances
 * against the process-wide table: each script decides who processes audio, in what order and at
 * what clock time, and the test then compares the link state each instance reports. An instance
 * learns of the other only when it processes a sub-block after the other has published, so the
 * order of calls in a script matters.
 */
#include "tests/unit/glue/GlueRig.h"

#include <functional>
#include <limits>

namespace vh::test
{
namespace
{

// The channel both instances start on; a link value of 2 selects C.
constexpr int linkB = 1;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (GlueLinkTable, FreshChannelsAreAbsentWithTheirInitialValues)
{
    GlueLinkTable table;   // constructed as the process-wide one starts
    // Only the address matters: it stands for an instance's identity, and the value is not used.
    const int self = 0;
    for (auto& channel : table.channels)
    {
        GlueBeatHalf beat;
        GlueVocalHalf vocal;
        // At 0 and 1 ms the initial stamp of 0 would pass for a recent one by age alone, so a
        // channel nobody has published to must be refused for another reason.
        for (double nowMs : { 0.0, 1.0, 1.0e6 })
        {
            EXPECT_FALSE (readBeat (channel, nowMs, &self, beat)) << nowMs;
            EXPECT_FALSE (readVocal (channel, nowMs, &self, vocal)) << nowMs;
        }
        EXPECT_EQ (channel.beatLufs.load(), -70.0f);
        EXPECT_EQ (channel.beatCrestDb.load(), 12.0f);
        EXPECT_EQ (channel.beatDensity.load(), 0.3f);
        EXPECT_EQ (channel.beatBpm.load(), 0.0f);
        EXPECT_EQ (channel.vocalActivity.load(), 0.0f);
        for (auto& band : channel.beatBandDb)
            EXPECT_EQ (band.load(), 0.0f);
        for (auto& band : channel.vocalBandDb)
            EXPECT_EQ (band.load(), 0.0f);
        EXPECT_EQ (channel.beatOwner.load(), nullptr);
        EXPECT_EQ (channel.vocalStampMs.load(), 0.0);
    }
}

TEST (GlueLinkTable, ChannelSelectionRoundsAndClamps)
{
    // Halves round up (1.5 gives 2), values outside 0 to 3 go to the nearer end, and NaN, which
    // has no integer value, gives channel 0.
    const struct { float value; int index; } cases[] = {
        { -1.0f, 0 }, { 0.0f, 0 }, { 0.49f, 0 }, { 1.0f, 1 }, { 1.5f, 2 }, { 2.6f, 3 }, { 3.0f, 3 }, { 7.0f, 3 },
        { -1.0e9f, 0 }, { 1.0e9f, 3 }, { nan, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (glueLinkChannelIndex (c.value), c.index) << c.value;
}

TEST (GlueLinkTable, PublishersStoreInitialValuesInPlaceOfNonFiniteOnes)
{
    GlueLinkTable table;
    const int owner = 0;
    GlueBeatHalf beat;
    beat.lufs = nan;
    beat.crestDb = std::numeric_limits<float>::infinity();
    beat.density = nan;
    beat.bandDb[3] = nan;
    // A finite field among the bad ones: replacement is per field, so this value must arrive
    // unchanged.
    beat.bandDb[4] = -18.0f;
    beat.bpm = nan;
    publishBeat (table.channels[2], beat, 5000.0, &owner);

    const auto& channel = table.channels[2];
    EXPECT_EQ (channel.beatLufs.load(), -70.0f);
    EXPECT_EQ (channel.beatCrestDb.load(), 12.0f);
    EXPECT_EQ (channel.beatDensity.load(), 0.3f);
    EXPECT_EQ (channel.beatBandDb[3].load(), 0.0f);
    EXPECT_EQ (channel.beatBandDb[4].load(), -18.0f);
    EXPECT_EQ (channel.beatBpm.load(), 0.0f);
    EXPECT_EQ (channel.beatOwner.load(), &owner);

    GlueVocalHalf vocal;
    vocal.activity = nan;
    vocal.bandDb[0] = -std::numeric_limits<float>::infinity();
    publishVocal (table.channels[2], vocal, 5000.0, &owner);
    EXPECT_EQ (channel.vocalActivity.load(), 0.0f);
    EXPECT_EQ (channel.vocalBandDb[0].load(), 0.0f);

    // Whatever another build of the table might hold, a reader never takes a non-finite field.
    const int reader = 0;
    // owner and reader hold the same value but are different objects, so their addresses differ
    // and the reader counts as another instance. At 5100 the half is 100 ms old, well within the
    // 600 ms limit.
    GlueBeatHalf read;
    EXPECT_TRUE (readBeat (channel, 5100.0, &reader, read));
    // Stored straight into the channel, past the replacement in publishBeat. One bad band is
    // enough for readBeat to refuse the whole half.
    table.channels[2].beatBandDb[9].store (nan);
    EXPECT_FALSE (readBeat (channel, 5100.0, &reader, read));
}

// Two instances in one process, a Beat and a Vocal, each with its own host and parameters.
struct LinkPair
{
    GlueRig beat { "Beat", linkB };
    GlueRig vocal { "Vocal", linkB };

    // A loud beat for long enough that its short-term loudness is measured (above -60 LUFS).
    void playBeat (double ms = 250.0, float rms = 0.1f)
    {
        // 48 samples per millisecond, so the default 250 ms is 12000 samples.
        auto b = noise (2, (int) (48.0 * ms), rms, 7);
        beat.run (b);
    }
    // One short block makes an instance read the table again and publish its own half, with little
    // new audio.
    void beatSubBlock() { auto b = noise (2, 32, 0.1f, 8); beat.run (b); }
    void vocalSubBlock (const juce::AudioBuffer<float>* sidechain = nullptr)
    {
        auto v = noise (2, 32, 0.05f, 9);
        vocal.run (v, 32, sidechain);
    }
    // The clock as it stands `ms` after the beat's last publication on B.
    static void sinceBeatStamp (double ms) { GlueClock::now() = glueLinkTable().channels[linkB].beatStampMs.load() + ms; }
};

struct LinkCase
{
    const char* name;
    std::function<void (LinkPair&)> script;
    // 0 is no link, 1 a beat or vocal found through the table, 2 a beat taken from the Vocal's own
    // sidechain.
    int vocalLinkState;   // what the Vocal instance reports at the end
    int beatLinkState;    // what the Beat instance reports at the end
};

// In the first script the Beat runs twice: first to publish, then to read what the Vocal has
// published since. Where it does not run again after the Vocal, it still reports 0. An rms of
// 1.0e-4 is -80 dBFS, well under the -60 LUFS limit, and the pair 599.9 and 600.0 shows that a
// half must be younger than 600 ms.
const LinkCase linkCases[] = {
    { "a Beat and a Vocal on B see each other after one sub-block each",
      [] (LinkPair& p) { p.playBeat(); p.vocalSubBlock(); p.beatSubBlock(); }, 1, 1 },
    { "a beat quieter than -60 LUFS is not linked, but still sees the vocal",
      [] (LinkPair& p) { p.playBeat (250.0, 1.0e-4f); p.vocalSubBlock(); p.beatSubBlock(); }, 0, 1 },
    { "with the Vocal on C neither sees the other",
      [] (LinkPair& p) { p.vocal.set ("link", 2); p.playBeat(); p.vocalSubBlock(); p.beatSubBlock(); }, 0, 0 },
    { "599.9 ms after the beat stopped, the vocal still has it",
      [] (LinkPair& p) { p.playBeat(); LinkPair::sinceBeatStamp (599.9); p.vocalSubBlock(); }, 1, 0 },
    { "600 ms after the beat stopped, the vocal has no beat",
      [] (LinkPair& p) { p.playBeat(); p.vocalSubBlock(); LinkPair::sinceBeatStamp (600.0); p.vocalSubBlock(); }, 0, 0 },
    { "an instance switched from Beat to Vocal does not see its own beat",
      [] (LinkPair& p) {
          // Role 1 is Beat and 0 is Vocal. The same instance publishes a loud, fresh beat and then
          // looks for one, so only the owner's address can rule it out. The pair's Beat never runs
          // and reports 0.
          p.vocal.set ("role", 1);
          auto b = noise (2, 48 * 250, 0.1f, 3);
          p.vocal.run (b);
          p.vocal.set ("role", 0);
          p.vocalSubBlock();
      }, 0, 0 },
    { "a Vocal with a silent sidechain ignores a fresh beat; its publications reach the Beat",
      [] (LinkPair& p) {
          // A connected sidechain takes the place of the table even when it carries silence, so
          // the Vocal reports 0 although the beat on B is fresh and loud. The Vocal still
          // publishes, which the Beat's last sub-block picks up.
          const auto side = silence (2, 32);
          p.playBeat();
          p.vocalSubBlock (&side);
          p.beatSubBlock();
      }, 0, 1 },
    { "a Vocal with a loud sidechain takes that beat",
      [] (LinkPair& p) {
          p.playBeat();
          // The sidechain beat also needs 250 ms to get a loudness measurement. State 2 wins over
          // the table, where a fresh beat from the other instance is waiting as well.
          const auto side = noise (2, 48 * 250, 0.1f, 11);
          auto v = noise (2, 48 * 250, 0.05f, 12);
          p.vocal.run (v, 32, &side);
          p.beatSubBlock();
      }, 2, 1 },
    { "a beat half with a non-finite field is absent",
      [] (LinkPair& p) {
          // The store comes after the beat has published and before the Vocal reads; another Beat
          // sub-block in between would publish a finite density again.
          p.playBeat();
          glueLinkTable().channels[linkB].beatDensity.store (nan);
          p.vocalSubBlock();
      }, 0, 0 },
    { "a vocal half with a non-finite field is absent",
      [] (LinkPair& p) {
          // The same in the other direction: the Vocal publishes, one band is spoilt, and the Beat
          // must then see no vocal at all.
          p.vocalSubBlock();
          glueLinkTable().channels[linkB].vocalBandDb[4].store (nan);
          p.beatSubBlock();
      }, 0, 0 },
};

// GoogleTest finds this by argument type and prints the case's name; without it the failure text
// would show the struct as raw bytes.
void PrintTo (const LinkCase& c, std::ostream* os) { *os << c.name; }

class GlueLinkScenario : public GlueTestWithParam<LinkCase> {};

TEST_P (GlueLinkScenario, EachInstanceSeesWhatItShould)
{
    const auto& c = GetParam();
    LinkPair pair;
    c.script (pair);
    EXPECT_EQ (pair.vocal.glue().linkState.load(), c.vocalLinkState) << c.name;
    // linked must agree with linkState: it is true for both kinds of link, 1 and 2.
    EXPECT_EQ (pair.vocal.glue().linked.load(), c.vocalLinkState != 0) << c.name;
    EXPECT_EQ (pair.beat.glue().linkState.load(), c.beatLinkState) << c.name;
    EXPECT_EQ (pair.beat.glue().linked.load(), c.beatLinkState != 0) << c.name;
    // With state 1 the Vocal's beat loudness came through the table, so it must equal the Beat's
    // own figure exactly. With state 2 it comes from the sidechain, and the two need not match.
    if (c.vocalLinkState == 1)
    {
        EXPECT_EQ (pair.vocal.glue().beatLufs.load(), pair.beat.glue().beatLufs.load()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, GlueLinkScenario, ::testing::ValuesIn (linkCases));

} // namespace
} // namespace vh::test
