#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdio>

namespace vh::bench
{

// Sets parameters from command-line pairs "id=value" (plain values, as the parameter shows them),
// so one bench binary can time any setting. Unknown ids and malformed pairs are reported and skipped.
inline void applyParameterArgs (juce::AudioProcessor& processor, int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const int eq = arg.indexOfChar ('=');
        bool applied = false;
        if (eq > 0)
        {
            const auto id = arg.substring (0, eq).trim();
            const auto value = arg.substring (eq + 1).trim().getFloatValue();
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    if (ranged->getParameterID() == id)
                    {
                        ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
                        applied = true;
                    }
        }
        if (! applied)
            std::fprintf (stderr, "ignored argument: %s\n", argv[i]);
    }
}

} // namespace vh::bench
