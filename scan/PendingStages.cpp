#include "scan/ScanEngine.h"

namespace vh
{

// placeholder until the tempo/key stages land

void ScanEngine::estimateKey (const double*, int& key, bool&, float& confidence, bool)
{
    key = -1;
    confidence = 0.0f;
}

void ScanEngine::keyStage (ScanAnalysis&) {}
void ScanEngine::beatKeyStage (ScanAnalysis&) {}
void ScanEngine::tempoStage (ScanAnalysis&) {}

} // namespace vh
