// A host frees an LV2 instance on a thread of its own while the plug-in's message thread may be
// busy with it: here right after a SCAN command, which the plug-in takes on its message thread
// (and which starts its analysis thread). Freeing must wait for that, not run beside it.
#include "tests/lv2/BundleBinaries.h"
#include "tests/lv2/Lv2TestHost.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace vh::lv2test
{
namespace
{

class Lv2Teardown : public ::testing::TestWithParam<size_t> {};

TEST_P (Lv2Teardown, FreeingAnInstanceRightAfterAScanCommandIsSafe)
{
    const auto& row = conformance::rows()[GetParam()];
    for (int round = 0; round < 12; ++round)
    {
        Lv2TestHost host (row);
        ASSERT_NE (host.plugin, nullptr);
        ASSERT_TRUE (host.instantiate (48000.0, 256));
        for (int block = 0; block < 24; ++block)
        {
            // "Listen" and "Apply" by turns, as a host's automation of the Scan control might.
            host.setParameter (juce::String (row.lv2Uri) + ":scan_cmd", (float) (1 + (block + round) % 2));
            host.run (256);
            if (block % 6 == 5)
                juce::Thread::sleep (1);   // the message thread takes the command meanwhile
        }
    }   // each host frees its instance here, whatever the message thread is doing
    SUCCEED();
}

// A host unloads a plug-in's library once it has freed the last instance (lilv does, and so do
// hosts that scan). The plug-in's threads (its message thread, its timer thread) are stopped by
// then but may still be returning through the library's code: were it unmapped under them, the
// host would crash now and then. Both libraries stay loaded until the process ends.
TEST_P (Lv2Teardown, TheLibrariesStayLoadedOnceTheLastInstanceIsFreed)
{
    const auto& row = conformance::rows()[GetParam()];
    const auto binaries = conformance::bundleBinaries (row);
    {
        Lv2TestHost host (row);
        ASSERT_NE (host.plugin, nullptr);
        ASSERT_TRUE (host.instantiate (48000.0, 256));
        host.run (256);
    }   // the instance and the world are freed here, and with them lilv's hold on the library
    if (void* vst3 = dlopen (binaries[1].c_str(), RTLD_NOW | RTLD_LOCAL))
        dlclose (vst3);   // as a host that scans the VST3 bundle does
    else
        ADD_FAILURE() << dlerror();

    for (const auto& binary : binaries)
    {
        void* stillLoaded = dlopen (binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE (stillLoaded, nullptr) << binary << " was unloaded";
        if (stillLoaded != nullptr)
            dlclose (stillLoaded);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, Lv2Teardown, ::testing::Range ((size_t) 0, conformance::rows().size()),
                          [] (const auto& info) { return conformance::rowLabel (info.param); });

} // namespace
} // namespace vh::lv2test
