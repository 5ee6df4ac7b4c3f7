#pragma once

namespace vh
{

// The time, in milliseconds, that stands for "now" in every animation of the interface while the
// snapshot harness renders a film frame; -1 at any other time. Message thread only.
extern double filmClockMs;

namespace ui
{
// The animation clock: the film's frozen frame time while one is rendered, else the wall clock.
double animationNowMs();
} // namespace ui

} // namespace vh
