/*
 * Gives animations one clock; a film time of 0 already overrides the running counter.
 */
#include "ui/FilmClock.h"

#include <juce_core/juce_core.h>

namespace vh
{

double filmClockMs = -1.0;

namespace ui
{
double animationNowMs()
{
    return filmClockMs >= 0.0 ? filmClockMs : juce::Time::getMillisecondCounterHiRes();
}
} // namespace ui

} // namespace vh
