#include "core/VHProcessor.h"

namespace vh
{

// The snapshot harness lands with the editor shell; until then its timer does nothing.
void VHProcessor::SnapshotTimer::timerCallback() {}

} // namespace vh
