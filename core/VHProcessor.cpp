#include "core/VHProcessor.h"
#include "core/ProcessorServices.h"
#include "core/ProductHooks.h"
#include <cmath>

namespace vh
{

namespace
{
    // The five global parameters; the same calls declare them (pass 0) and bind them (pass 1).
    void declareGlobals (ParamDeclarer& d, FloatParam& inGain, FloatParam& outGain, FloatParam& mix,
                         FloatParam& bypass, FloatParam& scanCmd)
    {
        d.flt (inGain, "in_gain", "Input", -24.0f, 24.0f, 0.0f, "dB", -1.0f, 1);
        d.flt (outGain, "out_gain", "Output", -24.0f, 24.0f, 0.0f, "dB", -1.0f, 1);
        d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", -1.0f, 1);
        d.boolean (bypass, "bypass", "Bypass", false);
        d.choice (scanCmd, "scan_cmd", "Scan", { "Idle", "Listen", "Apply" }, 0);
        d.finish();
    }
}

juce::AudioProcessor::BusesProperties VHProcessor::makeBuses()
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    if (kHasSidechain)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
    return buses;
}

// Builds everything the parameter tree needs before it can be constructed: the product
// descriptor, the chain and the declared parameters.
static juce::AudioProcessorValueTreeState::ParameterLayout buildLayout (ProductInfo& product,
                                                                         std::vector<ChainSlot>& chain,
                                                                         int& enableFadeSamples)
{
    product = ProductInfo();
    fillProductInfo (product);
    enableFadeSamples = 480;
    buildModuleChain (chain);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    FloatParam unused[5];
    ParamDeclarer globalNames (2, {}, "Global", nullptr, nullptr);
    declareGlobals (globalNames, unused[0], unused[1], unused[2], unused[3], unused[4]);
    const auto repeated = repeatedParameterNames (chain.data(), chain.data() + chain.size(), globalNames.names);

    ParamDeclarer globals (0, {}, "Global", &layout, nullptr);
    declareGlobals (globals, unused[0], unused[1], unused[2], unused[3], unused[4]);
    declareModuleParameters (chain.data(), chain.data() + chain.size(), 0, &layout, nullptr, &repeated);
    return layout;
}

VHProcessor::VHProcessor()
    : juce::AudioProcessor (makeBuses()),
      parameters (*this, nullptr, "VARNHOLD", buildLayout (product, chain, enableFadeSamples))
{
    declareModuleParameters (chain.data(), chain.data() + chain.size(), 1, nullptr, &parameters);
    {
        ParamDeclarer globals (1, {}, "Global", nullptr, &parameters);
        declareGlobals (globals, inGain, outGain, mix, bypass, scanCmd);
    }

    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));
    parameters.addParameterListener ("scan_cmd", this);

    factoryPresets = makeFactoryPresets();
    if (factoryPresets.empty() || factoryPresets.front().name != "Default")
        factoryPresets.insert (factoryPresets.begin(), FactoryPreset { "Default", {} });

    applyParamValues (factoryPresets.front().values, false);

    const auto& services = processorServices();
    if (services.makeScanPort != nullptr)
        scanPort = services.makeScanPort (*this);
    if (services.makeSnapshotHarness != nullptr
        && juce::SystemStats::getEnvironmentVariable ("VH_SNAPSHOT", {}).isNotEmpty())
        snapshotHarness = services.makeSnapshotHarness (*this);

    // What the editor shows until the audio thread has seen a block (it never asks the modules).
    latencySamples = getActiveLatency();

    // Sized once, before any display can read them; prepareToPlay leaves them alone.
    for (auto* fifo : { &inputFifo, &outputFifo, &sidechainFifo })
        fifo->resize (32768);

    // Values the audio thread hands over (latency changes, host SCAN commands) are polled here
    // on the message thread: posting a message from the audio thread would lock and allocate.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        hopTimer.startTimer (15);
}

VHProcessor::~VHProcessor()
{
    hopTimer.stopTimer();
    // An editor the snapshot harness still holds shows the modules: it goes first.
    snapshotHarness.reset();
    parameters.removeParameterListener ("scan_cmd", this);
    if (scanPort != nullptr)
        scanPort->shutdown();
    // Modules go before the parameter tree they read (members die in reverse order, and the chain
    // is declared first): a module's worker thread may read a parameter until its destructor joins it.
    chain.clear();
}

const juce::String VHProcessor::getName() const { return product.name; }

void VHProcessor::releaseResources() {}

double VHProcessor::getTailLengthSeconds() const
{
    double total = 0.0;
    for (const auto& slot : chain)
        total += slot.module->getTailLengthSeconds();
    return total;
}

bool VHProcessor::acceptsMidi() const { return kAcceptsMidi; }
bool VHProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* VHProcessor::getBypassParameter() const { return bypassParameter; }

bool VHProcessor::hasEditor() const { return true; }

void VHProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackName.set (properties.name.isNotEmpty() ? properties.name : juce::String());
}

bool VHProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (in != out)
        return false;
    if (kHasSidechain && layouts.inputBuses.size() > 1)
    {
        const auto sc = layouts.getChannelSet (true, 1);
        if (sc.size() > 0 && sc != juce::AudioChannelSet::mono() && sc != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

void VHProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "scan_cmd")
        return;
    const int c = (int) std::round (newValue);
    if (c == 0)
        return;
    pendingScanCommand.exchange (c);
    scanCommandArmed.store (true);
}

void VHProcessor::runScanCommand()
{
    const int c = pendingScanCommand.load();
    if (c == 1 || c == 2)
    {
        startScan();
        pendingScanCommand.store (c == 2 ? 2 : 0);
    }
    if (auto* p = parameters.getParameter ("scan_cmd"))
        p->setValueNotifyingHost (0.0f);
}

void VHProcessor::reportLatency()
{
    setLatencySamples (latencySamples.load());
    requestUiRefresh();
}

void VHProcessor::HopTimer::timerCallback()
{
    if (owner.latencyChanged.exchange (false))
        owner.reportLatency();
    if (owner.scanCommandArmed.exchange (false))
        owner.runScanCommand();
}

void VHProcessor::dispatchPendingUpdates()
{
    hopTimer.timerCallback();
}

juce::AudioProcessorEditor* VHProcessor::createEditor()
{
    if (auto* make = processorServices().makeEditor)
        return make (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

void VHProcessor::startScan()
{
    if (scanPort != nullptr)
        scanPort->start();
}

void VHProcessor::cancelScan()
{
    if (scanPort != nullptr)
        scanPort->cancel();
}

void VHProcessor::undoScan()
{
    if (! preScanState.isValid())
        return;
    parameters.replaceState (preScanState.createCopy());
    preScanState = {};
    setCurrentPresetName ("Before SCAN");
    requestUiRefresh();
}

} // namespace vh
