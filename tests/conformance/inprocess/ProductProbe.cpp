/*
 * Builds processors, runs signals through them and records what the product declares and how it
 * behaves. describeProduct() gathers parameters, program values with rendered levels, and
 * latencies into one Expectations value, using the smaller helpers for each measurement. It makes
 * a new processor for each program rendering and each rate, so no measurement inherits state from
 * another. valueListFaults() stands apart: it checks value lists against a given processor's
 * parameters without changing them.
 */
#include "tests/conformance/inprocess/ProductProbe.h"
#include "core/ProductHooks.h"

namespace vh::conformance
{

// Gives null for a null pointer or a parameter of another type, so callers must test the result or
// know that the type fits.
juce::RangedAudioParameter* rangedParam (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p);
}

std::unique_ptr<VHProcessor> makeProcessor (bool sidechainOn)
{
    auto p = std::make_unique<VHProcessor>();
    // Input bus 1 is the sidechain. A request for it is ignored when the product has only its main
    // input, so callers may ask without checking first.
    if (sidechainOn && p->getBusCount (true) > 1)
    {
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        p->setBusesLayout (layout);
    }
    return p;
}

// Works in place on a copy of the input. The block size must be positive, or the loop would never
// advance.
juce::AudioBuffer<float> runBlocks (VHProcessor& p, const juce::AudioBuffer<float>& input, int block)
{
    const int total = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (total, input.getNumSamples());
    // Channels beyond those of the input, such as a sidechain, must be silent rather than hold
    // uninitialised memory.
    out.clear();
    for (int c = 0; c < juce::jmin (total, input.getNumChannels()); ++c)
        out.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        // The last block may be short: 1100 samples in blocks of 512 run as 512, 512 and 76.
        const int n = juce::jmin (block, input.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), total, start, n);
        p.processBlock (view, midi);
    }
    return out;
}

std::map<juce::String, float> plainValues (VHProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* r = rangedParam (param))
            values[r->paramID] = r->convertFrom0to1 (r->getValue());
    return values;
}

Expectations describeProduct (int renderIsolationMs)
{
    Expectations e;
    auto p = makeProcessor();
    e.productName = p->product.name;
    e.category = p->product.category;
    e.layout = p->product.layout;
    e.hasSidechain = kHasSidechain;
    e.acceptsMidi = kAcceptsMidi;
    e.scanSeconds = p->product.scanSeconds;
    // A first sum taken before any prepare; the rate loop at the end can only raise it.
    for (const auto& slot : p->chain)
        e.maxLatency += slot.module->getMaxLatencySamples();

    for (auto* param : p->getParameters())
    {
        auto* r = rangedParam (param);
        if (r == nullptr)
            continue;
        ParamExpectation x;
        x.id = r->paramID;
        x.name = r->getName (1024);
        x.label = r->getLabel();
        const auto& range = r->getNormalisableRange();
        x.min = range.start;
        x.max = range.end;
        x.interval = range.interval;
        x.skew = range.skew;
        x.symmetricSkew = range.symmetricSkew;
        x.defaultNormalised = r->getDefaultValue();
        x.defaultPlain = r->convertFrom0to1 (x.defaultNormalised);
        x.numSteps = r->getNumSteps();
        x.discrete = r->isDiscrete();
        x.boolean = r->isBoolean();
        // Only choice parameters have a list of choices; for the others it stays empty.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (r))
            x.choices = choice->choices;
        for (float v : textPositions())
            x.texts.emplace_back (v, r->getText (v, 1024));
        // The default need not be among the sampled positions, so its text is recorded separately.
        x.texts.emplace_back (x.defaultNormalised, r->getText (x.defaultNormalised, 1024));
        e.parameters.push_back (x);
    }

    e.renderIsolationMs = renderIsolationMs;
    for (int i = 0; i < p->getNumPrograms(); ++i)
    {
        // Waits before the first program too, which also separates it from the work done above.
        if (renderIsolationMs > 0)
            juce::Thread::sleep (renderIsolationMs);
        auto q = makeProcessor();
        // The program is chosen before prepareToPlay here, and after it for the late instance
        // below. Both render the same signal, so their two levels can be compared directly.
        q->setCurrentProgram (i);
        ProgramExpectation prog;
        prog.name = q->getProgramName (i);
        prog.plainValues = plainValues (*q);
        q->prepareToPlay (renderRate, renderBlock);
        q->dispatchPendingUpdates();
        prog.outputRmsDb = windowRmsDb (runBlocks (*q, renderSignal (2), renderBlock));
        auto late = makeProcessor();
        late->prepareToPlay (renderRate, renderBlock);
        late->dispatchPendingUpdates();
        late->setCurrentProgram (i);
        prog.outputRmsDbChosenLate = windowRmsDb (runBlocks (*late, renderSignal (2), renderBlock));
        e.programs.push_back (prog);
    }

    for (int rate : latencyRates())
    {
        auto q = makeProcessor();
        q->prepareToPlay ((double) rate, 512);
        q->dispatchPendingUpdates();
        e.latencyAtRate[rate] = q->getLatencySamples();
        // A module's maximum holds at the rate it was prepared for; before any prepare it may
        // know none, and a latency fixed in time grows with the rate.
        int maxima = 0;
        // Takes the larger of the current latency and the declared maximum for each module, so a
        // module that reports more than it declares still counts in full.
        for (const auto& slot : q->chain)
            maxima += juce::jmax (slot.module->getLatencySamples(), slot.module->getMaxLatencySamples());
        // Keeps the largest sum over all rates: sums of 64 and then 140 leave 140, and a later 100
        // changes nothing.
        e.maxLatency = juce::jmax (e.maxLatency, maxima);
    }
    return e;
}

juce::StringArray valueListFaults (VHProcessor& p, const std::vector<ParamValue>& values, const juce::String& what)
{
    juce::StringArray faults;
    for (const auto& v : values)
    {
        auto* param = p.parameters.getParameter (v.paramId);
        if (param == nullptr)
        {
            faults.add (what + ": no parameter \"" + v.paramId + "\"");
            // Without a parameter there is no range to test, so the remaining check is skipped for
            // this entry only.
            continue;
        }
        const auto& range = param->getNormalisableRange();
        // The finite test is needed because NAN compares false with both bounds and would pass.
        // Values equal to either bound are accepted.
        if (! std::isfinite (v.value) || v.value < range.start || v.value > range.end)
            faults.add (what + ": " + v.paramId + " = " + juce::String (v.value) + " lies outside "
                        + juce::String (range.start) + " .. " + juce::String (range.end));
    }
    return faults;
}

} // namespace vh::conformance
