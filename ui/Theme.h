#pragma once

// Everything a panel needs to paint in the family's look.
#include "ui/FilmClock.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"
