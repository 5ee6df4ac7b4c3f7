#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <vector>

// What a deliverable declares about itself, as the in-process part of the conformance suite
// reads it from the product (vh_conformance_<target> --write-expectations <file>) and the host
// part compares it with what a host sees through the built bundles.
namespace vh::conformance
{

// The switch of the test product's deliberately allocating module (tests/product/): the
// allocation checks leave it off while they automate every other parameter, and switch it on
// to prove that they count.
inline constexpr const char* allocatingSwitchId = "alloc_on";

struct ParamExpectation
{
    juce::String id, name, label;
    float min = 0.0f, max = 1.0f, interval = 0.0f, skew = 1.0f;
    bool symmetricSkew = false;
    float defaultPlain = 0.0f, defaultNormalised = 0.0f;
    int numSteps = 0;
    bool discrete = false, boolean = false;
    juce::StringArray choices;                       // a choice parameter's texts, else empty
    std::vector<std::pair<float, juce::String>> texts;   // value texts at normalised positions

    juce::NormalisableRange<float> range() const
    {
        juce::NormalisableRange<float> r (min, max, interval, skew, symmetricSkew);
        return r;
    }
    // The value the plug-in holds for a normalised one: stepped ranges keep whole steps.
    float toPlain (float normalised) const
    {
        const auto r = range();
        return r.snapToLegalValue (r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    }
    float toNormalised (float plain) const { return range().convertTo0to1 (juce::jlimit (min, max, plain)); }
};

struct ProgramExpectation
{
    juce::String name;
    std::map<juce::String, float> plainValues;   // every parameter after loading the program
    float outputRmsDb = -120.0f;                 // the rendered test signal, see renderSignal
    float outputRmsDbChosenLate = -120.0f;       // the same with the program chosen after prepare, as
                                                 // an LV2 host hands it over (with the first run)
};

struct Expectations
{
    juce::String productName;                    // the descriptor's name, as SCAN prints it
    juce::String category;                       // the descriptor's category, and its layout
    int layout = 1;                              // (2 for a suite): what hosts file it under
    bool hasSidechain = false, acceptsMidi = false;
    std::vector<ParamExpectation> parameters;
    std::vector<ProgramExpectation> programs;
    std::map<int, int> latencyAtRate;            // after prepareToPlay at the default program
    int maxLatency = 0;                          // the sum of the modules' declared maxima
    // Instances of some products talk through process-wide state that forgets a publisher only
    // after a while of wall-clock time: each program is then rendered that long after the last.
    int renderIsolationMs = 0;
    float scanSeconds = 10.0f;

    const ParamExpectation* find (const juce::String& id) const
    {
        for (const auto& p : parameters)
            if (p.id == id)
                return &p;
        return nullptr;
    }
};

// The rates the latency and alignment checks run at.
inline const std::vector<int>& latencyRates()
{
    static const std::vector<int> rates { 44100, 48000, 88200, 96000 };
    return rates;
}

// The normalised positions whose value texts are compared.
inline const std::vector<float>& textPositions()
{
    static const std::vector<float> positions { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f };
    return positions;
}

// The signal each program is rendered with (stereo, 48 kHz): a tone and noise well below
// full scale, and the window whose level is compared (after ramps, latency and settling).
constexpr double renderRate = 48000.0;
constexpr int renderBlock = 512;
constexpr int renderLength = 72000;
constexpr int rmsWindowStart = 36000;

inline juce::AudioBuffer<float> renderSignal (int channels)
{
    juce::AudioBuffer<float> b (channels, renderLength);
    b.clear();
    juce::Random rng (20240601);
    for (int i = 0; i < renderLength; ++i)
    {
        const float tone = 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / (float) renderRate);
        for (int c = 0; c < juce::jmin (2, channels); ++c)
            b.setSample (c, i, tone + 0.05f * (rng.nextFloat() * 2.0f - 1.0f));
    }
    return b;
}

inline float windowRmsDb (const juce::AudioBuffer<float>& out)
{
    double sum = 0.0;
    int n = 0;
    for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
        for (int i = rmsWindowStart; i < out.getNumSamples(); ++i, ++n)
            sum += (double) out.getSample (c, i) * out.getSample (c, i);
    return n > 0 ? (float) (10.0 * std::log10 (juce::jmax (1.0e-12, sum / n))) : -120.0f;
}

//==============================================================================
inline juce::var toVar (const Expectations& e)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("productName", e.productName);
    root->setProperty ("category", e.category);
    root->setProperty ("layout", e.layout);
    root->setProperty ("hasSidechain", e.hasSidechain);
    root->setProperty ("acceptsMidi", e.acceptsMidi);
    root->setProperty ("maxLatency", e.maxLatency);
    root->setProperty ("renderIsolationMs", e.renderIsolationMs);
    root->setProperty ("scanSeconds", e.scanSeconds);

    juce::Array<juce::var> params;
    for (const auto& p : e.parameters)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", p.id);
        o->setProperty ("name", p.name);
        o->setProperty ("label", p.label);
        o->setProperty ("min", p.min);
        o->setProperty ("max", p.max);
        o->setProperty ("interval", p.interval);
        o->setProperty ("skew", p.skew);
        o->setProperty ("symmetricSkew", p.symmetricSkew);
        o->setProperty ("default", p.defaultPlain);
        o->setProperty ("defaultNormalised", p.defaultNormalised);
        o->setProperty ("numSteps", p.numSteps);
        o->setProperty ("discrete", p.discrete);
        o->setProperty ("boolean", p.boolean);
        juce::Array<juce::var> choices;
        for (const auto& c : p.choices)
            choices.add (c);
        o->setProperty ("choices", choices);
        juce::Array<juce::var> texts;
        for (const auto& [v, t] : p.texts)
            texts.add (juce::Array<juce::var> { v, t });
        o->setProperty ("texts", texts);
        params.add (juce::var (o));
    }
    root->setProperty ("parameters", params);

    juce::Array<juce::var> programs;
    for (const auto& prog : e.programs)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", prog.name);
        o->setProperty ("outputRmsDb", prog.outputRmsDb);
        o->setProperty ("outputRmsDbChosenLate", prog.outputRmsDbChosenLate);
        auto* values = new juce::DynamicObject();
        for (const auto& [id, v] : prog.plainValues)
            values->setProperty (id, v);
        o->setProperty ("values", juce::var (values));
        programs.add (juce::var (o));
    }
    root->setProperty ("programs", programs);

    auto* lat = new juce::DynamicObject();
    for (const auto& [rate, samples] : e.latencyAtRate)
        lat->setProperty (juce::String (rate), samples);
    root->setProperty ("latency", juce::var (lat));
    return juce::var (root);
}

inline Expectations fromVar (const juce::var& v)
{
    Expectations e;
    e.productName = v["productName"].toString();
    e.category = v["category"].toString();
    e.layout = (int) v["layout"];
    e.hasSidechain = (bool) v["hasSidechain"];
    e.acceptsMidi = (bool) v["acceptsMidi"];
    e.maxLatency = (int) v["maxLatency"];
    e.renderIsolationMs = (int) v["renderIsolationMs"];
    e.scanSeconds = (float) v["scanSeconds"];
    if (auto* params = v["parameters"].getArray())
        for (const auto& o : *params)
        {
            ParamExpectation p;
            p.id = o["id"].toString();
            p.name = o["name"].toString();
            p.label = o["label"].toString();
            p.min = (float) o["min"];
            p.max = (float) o["max"];
            p.interval = (float) o["interval"];
            p.skew = (float) o["skew"];
            p.symmetricSkew = (bool) o["symmetricSkew"];
            p.defaultPlain = (float) o["default"];
            p.defaultNormalised = (float) o["defaultNormalised"];
            p.numSteps = (int) o["numSteps"];
            p.discrete = (bool) o["discrete"];
            p.boolean = (bool) o["boolean"];
            if (auto* choices = o["choices"].getArray())
                for (const auto& c : *choices)
                    p.choices.add (c.toString());
            if (auto* texts = o["texts"].getArray())
                for (const auto& t : *texts)
                    p.texts.emplace_back ((float) t[0], t[1].toString());
            e.parameters.push_back (p);
        }
    if (auto* programs = v["programs"].getArray())
        for (const auto& o : *programs)
        {
            ProgramExpectation prog;
            prog.name = o["name"].toString();
            prog.outputRmsDb = (float) o["outputRmsDb"];
            prog.outputRmsDbChosenLate = (float) o["outputRmsDbChosenLate"];
            if (auto* values = o["values"].getDynamicObject())
                for (const auto& nv : values->getProperties())
                    prog.plainValues[nv.name.toString()] = (float) nv.value;
            e.programs.push_back (prog);
        }
    if (auto* lat = v["latency"].getDynamicObject())
        for (const auto& nv : lat->getProperties())
            e.latencyAtRate[nv.name.toString().getIntValue()] = (int) nv.value;
    return e;
}

inline Expectations readExpectations (const juce::File& file)
{
    return fromVar (juce::JSON::parse (file));
}

} // namespace vh::conformance
