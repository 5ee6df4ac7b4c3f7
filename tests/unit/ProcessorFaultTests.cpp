// Faults of the processor outside the audio path: fields that host threads and the message thread
// share, what the editor reads, what prepareToPlay may touch while a display runs, how a preset
// load reaches the host, and the build switches.
#include "tests/unit/ProcessorTestUtil.h"
#include "ui/VHEditor.h"
#include <map>
#include <thread>

using namespace vh;
using namespace vh::test;

TEST (ProcessorThreads, HostThreadFieldsAreGuarded)
{
    // A host names the track and restores states on its own thread while the editor and the
    // displays read the same fields on the message thread.
    VHProcessor p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    constexpr int rounds = 2000;
    std::atomic<int> written { 0 };
    std::thread host ([&]
    {
        for (int k = 0; k < rounds; ++k)
        {
            juce::AudioProcessor::TrackProperties props;
            props.name = (k & 1) ? "Lead Vox" : "Backing Vocals, double-tracked";
            p.updateTrackProperties (props);
            p.scanNotes = (k & 1) ? "Vocal - A minor\nA note" : "Drums\nAnother, longer note";
            p.uiScale = (k & 1) ? 1.25f : 1.5f;
            juce::MemoryBlock state;
            p.getStateInformation (state);   // reads scanNotes and uiScale
            written = k + 1;
        }
    });

    // Reads for as long as the host thread writes.
    bool whole = true;
    while (whole && written.load() < rounds)
    {
        const auto track = p.trackName.get();
        const auto notes = p.scanNotes.get();
        const float scale = p.uiScale.load();
        whole = (track.isEmpty() || track == "Lead Vox" || track == "Backing Vocals, double-tracked")
             && (notes.isEmpty() || notes.startsWith ("Vocal") || notes.startsWith ("Drums"))
             && (scale == 1.0f || scale == 1.25f || scale == 1.5f);
        EXPECT_TRUE (whole) << track << " | " << notes << " | " << scale;
    }
    host.join();
}

TEST (ProcessorThreads, TheEditorShowsTheLatencyTheAudioThreadSaw)
{
    auto p = makePrepared();
    ui::VHEditor editor (*p);
    EXPECT_EQ (editor.latencySum(), 64);

    // A module's latency changes; the editor does not ask the module (that is the audio thread's
    // business) and shows the new figure once a block has run.
    setParam (*p, "skip_on", 1.0f);
    EXPECT_EQ (editor.latencySum(), 64);
    run (*p, ramp (2, 512), 512);
    EXPECT_EQ (editor.latencySum(), 96);
}

TEST (ProcessorThreads, PrepareLeavesTheDisplayStreamsInPlace)
{
    // A display may be reading the streams while the host prepares again: prepareToPlay must
    // neither reallocate them nor move their indices.
    VHProcessor fresh;
    for (auto* fifo : { &fresh.inputFifo, &fresh.outputFifo, &fresh.sidechainFifo })
        EXPECT_EQ (fifo->getCapacity(), 32768);

    auto p = makePrepared();
    run (*p, ramp (2, 3000), 500);
    std::vector<float> head (1000);
    ASSERT_EQ (p->outputFifo.read (head.data(), 1000), 1000);
    const int pending = p->outputFifo.getNumReady();
    ASSERT_EQ (pending, 2000);

    p->prepareToPlay (96000.0, 256);
    EXPECT_EQ (p->outputFifo.getCapacity(), 32768);
    EXPECT_EQ (p->outputFifo.getNumReady(), pending);
    EXPECT_EQ (p->inputFifo.getNumReady(), 3000);
}

namespace
{
// Every value each parameter was set to, in order.
struct ValueRecorder : public juce::AudioProcessorListener
{
    explicit ValueRecorder (VHProcessor& p) : proc (p) { proc.addListener (this); }
    ~ValueRecorder() override { proc.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (proc.getParameters()[index]);
        values[param->paramID].push_back (param->convertFrom0to1 (value));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    VHProcessor& proc;
    std::map<juce::String, std::vector<float>> values;
};
}

TEST (ProcessorPrograms, APresetLoadSetsEachParameterOnceToItsFinalValue)
{
    // Defaults, then "Default", then the preset: a host recording automation, and the audio
    // thread, see only the final values, never the defaults the preset then overrides.
    VHProcessor p;
    setParam (p, "gain_gain", 3.0f);
    setParam (p, "mix", 20.0f);
    setParam (p, "out_gain", -4.0f);
    setParam (p, "eq_b4_freq", 500.0f);

    ValueRecorder recorder (p);
    p.loadFactoryPreset (2);   // "Half Wet": gain -6, mix 50, over "Default": eq_b4_freq 8000
    for (const auto& [id, values] : recorder.values)
        EXPECT_EQ (values.size(), 1u) << id;
    ASSERT_EQ (recorder.values["gain_gain"].size(), 1u);
    EXPECT_NEAR (recorder.values["gain_gain"][0], -6.0f, 1.0e-3f);
    EXPECT_NEAR (recorder.values["mix"][0], 50.0f, 1.0e-3f);
    EXPECT_NEAR (recorder.values["out_gain"][0], 0.0f, 1.0e-3f);
    EXPECT_NEAR (recorder.values["eq_b4_freq"][0], 8000.0f, 1.0f);
}

TEST (ProcessorBuild, ModalLoopsAreNotPermitted)
{
    // Hosts run plug-in windows in their own event loops; a nested modal loop inside a plug-in
    // can re-enter the host. Every dialog is asynchronous.
    EXPECT_EQ (JUCE_MODAL_LOOPS_PERMITTED, 0);
}
