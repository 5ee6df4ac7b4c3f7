#pragma once

// The footer badges of the alternate editor style: key, tempo and the sidechain beat chip.
#include "ui/BadgePainters.h"
#include "ui/BeatChip.h"
#include "ui/KeyBadge.h"
#include "ui/TempoBadge.h"
