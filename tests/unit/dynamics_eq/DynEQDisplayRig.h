#pragma once

#include "core/VHProcessor.h"
#include "modules/dynamics_eq/DynEQDisplay.h"
#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include "tests/unit/UiTestUtil.h"

#include <gtest/gtest.h>
#include <memory>

namespace vh::test
{

// A dynamic EQ with its own tree, a processor (the test product) that supplies the analysis
// streams, rate, track name and SCAN, and a graph on both, sized as the full panel places it.
// Nothing is on screen: events are made by hand and menus go to a presenter the test reads.
struct DisplayRig
{
    explicit DisplayRig (int bands = 4, bool compact = false, int width = 1000, int height = 344)
        : rig (bands)
    {
        context.processor = &processor;
        context.state = &rig.holder->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.compact = compact;
        display = std::make_unique<DynEQDisplay> (rig.eq(), context);
        display->stopTimer();   // ticks are driven by the tests
        display->setBounds (0, 0, width, height);
        display->menuPresenter = [this] (const juce::PopupMenu& menu, std::function<void (int)> callback) {
            shownMenu = menu;
            menuCallback = std::move (callback);
            ++menusShown;
        };
    }

    DynEQ& eq() { return rig.eq(); }
    DynEQDisplay& d() { return *display; }

    juce::String id (int band, const char* key) { return bandParamId (eq(), band, key); }
    void setBand (int band, const char* key, float value) { rig.set (id (band, key), value); }
    float band (int band, const char* key) { return rig.holder->state.getRawParameterValue (id (band, key))->load(); }

    // A band put in use directly through the tree (no display involved).
    void useBand (int b, int type, float freq, float gain, float q = 1.0f)
    {
        setBand (b, "type", (float) type);
        setBand (b, "freq", freq);
        setBand (b, "gain", gain);
        setBand (b, "q", q);
        setBand (b, "use", 1.0f);
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            display->timerCallback();
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1,
                            juce::Point<float> down = { -1.0e6f, -1.0e6f })
    {
        const auto now = juce::Time::getCurrentTime();
        if (down.x < -1.0e5f)
            down = p;
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 display.get(), display.get(), now, down, now, clicks, p != down);
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = {}) { display->mouseDown (event (p, mods)); }
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        display->mouseDrag (event (to, mods, 1, from));
    }
    void release (juce::Point<float> p, juce::ModifierKeys mods = {}) { display->mouseUp (event (p, mods)); }
    void doubleClick (juce::Point<float> p) { display->mouseDoubleClick (event (p, {}, 2)); }

    // The point of the graph at a frequency and a gain.
    juce::Point<float> at (double hz, double gainDb) { return { display->xOfFrequency (hz), display->yOfGain (gainDb) }; }

    VHProcessor processor;
    EqRig rig;
    ModuleUIContext context;
    std::unique_ptr<DynEQDisplay> display;
    juce::PopupMenu shownMenu;
    std::function<void (int)> menuCallback;
    int menusShown = 0;
};

// Counts the gestures a parameter reports.
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter* p) : param (p) { param->addListener (this); }
    ~GestureCounter() override { param->removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter* param;
    int begins = 0, ends = 0, changes = 0;
};

} // namespace vh::test
