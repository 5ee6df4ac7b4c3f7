#include "tests/conformance/inprocess/ProductProbe.h"
#include <gtest/gtest.h>
#include <iostream>

// Runs the in-process checks, or with --write-expectations <file> [<render isolation ms>] writes
// what the product declares for the host part of the suite.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if ((argc == 3 || argc == 4) && juce::String (argv[1]) == "--write-expectations")
    {
        const juce::File file { juce::String::fromUTF8 (argv[2]) };
        const int isolationMs = argc == 4 ? juce::jlimit (0, 5000, juce::String (argv[3]).getIntValue()) : 0;
        const auto text = juce::JSON::toString (vh::conformance::toVar (vh::conformance::describeProduct (isolationMs)));
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (text))
        {
            std::cerr << "cannot write " << argv[2] << "\n";
            return 1;
        }
        return 0;
    }
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
