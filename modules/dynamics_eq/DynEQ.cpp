/*
 * Covers the equaliser's lifetime, its parameter declarations, its latency figures and two pure
 * band formulas. The constructor fixes the band count, which sizes bandParams and decides how many
 * bands addParameters declares. Each instance joins the shared registry as its last construction
 * step and leaves it first on destruction, before the bounded wait for the builder thread.
 */
#include "modules/dynamics_eq/DynEQ.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
std::atomic<int>& serialCounter()
{
    static std::atomic<int> next { 1 };
    return next;
}
} // namespace

juce::CriticalSection& DynEQRegistry::lock()
{
    // A function-local static exists from the first call, whatever order the program's other
    // statics are initialised in.
    static juce::CriticalSection section;
    return section;
}

std::vector<DynEQ*>& DynEQRegistry::instances()
{
    static std::vector<DynEQ*> list;
    return list;
}

float dynamicGainDb (double levelDb, double thresholdDb, double dynDb) noexcept
{
    const double over = levelDb - thresholdDb;
    // The quadratic meets both straight parts: 0 at 3 dB below the threshold and 36 / 12 = 3 at 3
    // dB above it.
    double knee = 0.0;
    if (over >= 3.0)
        knee = over;
    else if (over > -3.0)
        knee = (over + 3.0) * (over + 3.0) / 12.0;
    // A level of -24 dB over a -30 dB threshold gives 0.85 * 6 = 5.1 dB; with dynDb = -4 that is
    // capped at 4 and returned as -4.
    const double amount = std::min (0.85 * knee, std::abs (dynDb));
    return (float) (dynDb > 0.0 ? amount : -amount);
}

float defaultBandFrequency (int bandIndex0, int bandCount) noexcept
{
    // The half step centres each band in its equal share of the log range, so no band sits on 50
    // Hz or 12 kHz itself.
    const float f = 50.0f * std::pow (240.0f, ((float) bandIndex0 + 0.5f) / (float) std::max (bandCount, 1));
    // x is the weight of the second significant digit: band 0 of 4 lands near 99.2 Hz, x is 1 and
    // the result 99; band 3 lands near 6049 Hz, x is 100 and the result 6000.
    const float x = std::pow (10.0f, std::floor (std::log10 (f)) - 1.0f);
    return x * std::round (f / x);   // std::round: halves away from zero
}

DynEQ::DynEQ (int bandCountToUse, juce::String name)
    : Module ("eq", std::move (name)),
      bandCount (juce::jlimit (1, maxBands, bandCountToUse))
{
    colourTemperature = "10000K";
    bandParams.resize ((size_t) bandCount);
    // Covers all maxBands entries, not just bandCount, so a reader of any index finds a defined
    // value.
    for (int k = 0; k < maxBands; ++k)
    {
        bandGainDb[(size_t) k] = 0.0f;
        bandLevelDb[(size_t) k] = -120.0f;
        bandThresholdDb[(size_t) k] = -30.0f;
    }
    serialNumber = serialCounter().fetch_add (1);
    // Registered last, so whoever walks the list under the lock finds the fields above already
    // set.
    const juce::ScopedLock sl (DynEQRegistry::lock());
    DynEQRegistry::instances().push_back (this);
}

DynEQ::~DynEQ()
{
    {
        // The inner scope drops the lock before the thread wait below, which can last
        // destructorStopMs and would hold up every reader of the list.
        const juce::ScopedLock sl (DynEQRegistry::lock());
        auto& list = DynEQRegistry::instances();
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }
    // A running build must end before anything it touches is freed; it checks irAbort often.
    stopIrThread (destructorStopMs);
    irThread.reset();
}

// Does nothing without a thread. After a timely exit irThread still points to the stopped thread
// object; after a timeout it is null.
void DynEQ::stopIrThread (int timeoutMs)
{
    if (irThread == nullptr)
        return;
    // The flag reaches a build in progress, while notify wakes a thread that is sleeping in a JUCE
    // wait.
    irAbort = true;
    irThread->signalThreadShouldExit();
    irThread->notify();
    if (! irThread->waitForThreadToExit (timeoutMs))
    {
        // A builder that does not end within the bound is let go rather than killed: cancelling a
        // thread mid-build would leave its locks and stack in any state (and JUCE's thread entry
        // swallows the unwinding, which ends the process). It has been told to exit; the object it
        // runs on stays allocated for it, and a new thread takes its place.
        irThread.release();
    }
    irAbort = false;
}

void DynEQ::addParameters (ParamDeclarer& d)
{
    static const juce::StringArray slopeNames = [] {
        juce::StringArray s;
        for (auto* name : bandSlopeNames)
            s.add (name);
        return s;
    }();
    static const juce::StringArray typeNames = [] {
        juce::StringArray s;
        for (auto* name : bandTypeNames)
            s.add (name);
        return s;
    }();

    for (int k = 0; k < bandCount; ++k)
    {
        auto& b = bandParams[(size_t) k];
        // Ids count from 1 while bandParams counts from 0: k = 0 declares b1_use, b1_freq and so
        // on.
        const juce::String key = "b" + juce::String (k + 1) + "_";
        const juce::String name = "Band " + juce::String (k + 1) + " ";
        d.boolean (b.use, key + "use", name + "Active", false);
        d.boolean (b.on, key + "on", name + "Enabled", true);
        d.choice (b.type, key + "type", name + "Type", typeNames, 0);
        // The default depends on the band count as well as the index: the first band starts at 99
        // Hz among 4 bands but at 56 Hz among 24.
        d.flt (b.freq, key + "freq", name + "Freq", 10.0f, 30000.0f, defaultBandFrequency (k, bandCount), "Hz", 1000.0f, 0);
        d.flt (b.gain, key + "gain", name + "Gain", -30.0f, 30.0f, 0.0f, "dB", noSkew, 1);
        d.flt (b.q, key + "q", name + "Q", 0.025f, 40.0f, 1.0f, "", 1.0f, 2);
        d.choice (b.slope, key + "slope", name + "Slope", slopeNames, 3);
        d.flt (b.dyn, key + "dyn", name + "Dynamic Range", -30.0f, 30.0f, 0.0f, "dB", noSkew, 1);
        d.flt (b.thr, key + "thr", name + "Threshold", -80.0f, 0.0f, -30.0f, "dB", noSkew, 1);
        d.boolean (b.autoThr, key + "auto", name + "Auto Threshold", false);
        d.flt (b.att, key + "att", name + "Attack", 0.1f, 250.0f, 10.0f, "ms", 10.0f, 1);
        d.flt (b.rel, key + "rel", name + "Release", 5.0f, 2500.0f, 150.0f, "ms", 150.0f, 1);
        // The order must match the BandPlacement values, since the choice index is used as the
        // placement.
        d.choice (b.place, key + "place", name + "Placement", { "Stereo", "Left", "Right", "Mid", "Side" }, 0);
        d.boolean (b.sc, key + "sc", name + "External Sidechain", false);
    }
    d.boolean (autoGainParam, "autogain", "Auto Gain", false);
    d.boolean (deltaParam, "delta", "Delta Listen", false);
    d.boolean (linearParam, "linear", "Linear Phase", false);
    d.choice (linresParam, "linres", "Linear Phase Resolution", { "Low", "Medium", "High", "Max" }, 2);
}

int DynEQ::getLatencySamples() const
{
    // Follows the active state rather than the linear parameter. Half the response length is the
    // delay that makes a centred response causal: 4096 samples give 2048 plus one hop.
    return linearActive.load() ? irLength.load() / 2 + hop : 0;
}

int DynEQ::getMaxLatencySamples() const
{
    // Ignores the current mode and resolution, so the figure holds even while linear phase is off.
    return maxIrLength / 2 + hop;
}

} // namespace vh
