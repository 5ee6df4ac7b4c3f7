// Two deliverables in one host process, each planning FFTs at the same moment. FFTW's planner
// is not thread-safe and JUCE's lock around it is private to each bundle, so every bundle
// carries a private FFTW whose symbols it does not export: nothing is shared between bundles,
// nor with an FFTW the host itself may have loaded.
#include "tests/conformance/ConformanceRows.h"
#include "tests/lv2/BundleBinaries.h"
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>
#include <lv2/core/lv2.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <gtest/gtest.h>
#include <atomic>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The URID table of one planner, locked so that the plug-in may map from threads of its own while
// the host thread does.
struct UridMap
{
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (h);
        const std::lock_guard<std::mutex> guard (self.lock);
        auto it = self.ids.find (uri);
        if (it != self.ids.end())
            return it->second;
        // Numbers start at 1 because 0 means failure in LV2. Search, count and insertion happen
        // under one lock; otherwise two threads could give different texts the same number.
        const auto id = (LV2_URID) self.ids.size() + 1;
        self.ids.emplace (uri, id);
        return id;
    }
};

// Looks for the text anywhere in this process's mapped file names, so "libfftw3f" also matches
// "libfftw3f.so.3". It relies on Linux's /proc; if the file cannot be opened, the answer is false.
bool processMapsMention (const std::string& what)
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;
    while (std::getline (maps, line))
        if (line.find (what) != std::string::npos)
            return true;
    return false;
}

// One host thread: its own world, one instance kept alive, and instances made and freed in a loop
// (each one plans the FFTs its SCAN engine uses).
struct Planner
{
    // Set before the thread starts. The two results below are written by that thread alone and
    // read after join, so they need no atomics.
    const vh::conformance::Row* row = nullptr;
    int made = 0;
    bool failed = false;

    void run (std::atomic<int>& ready, int rounds)
    {
        LilvWorld* world = lilv_world_new();
        // lilv takes a bundle as a directory URI and needs the trailing slash to resolve the files
        // inside it. Only this bundle is loaded, not the specifications.
        const std::string bundle = std::string ("file://") + row->lv2Bundle + "/";
        LilvNode* bundleUri = lilv_new_uri (world, bundle.c_str());
        lilv_world_load_bundle (world, bundleUri);
        LilvNode* pluginUri = lilv_new_uri (world, row->lv2Uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);

        UridMap urids;
        LV2_URID_Map mapFeature { &urids, &UridMap::map };
        LV2_Feature mapF { LV2_URID__map, &mapFeature };
        const int32_t maxBlock = 512;
        LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
              UridMap::map (&urids, LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        LV2_Feature optionsF { LV2_OPTIONS__options, options };
        LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapF, &optionsF, &boundedF, nullptr };

        // The keeper stays alive through the loop, so freeing an instance there never frees this
        // world's last one. The options and features it was given live on this stack frame until
        // it is freed.
        LilvInstance* keeper = plugin != nullptr ? lilv_plugin_instantiate (plugin, 48000.0, features) : nullptr;
        failed = keeper == nullptr;
        // Counted even after a failure, or the other thread would wait forever. Both leave the
        // wait only once two planners have arrived, so their loops overlap.
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < rounds && ! failed; ++i)
        {
            // The rate differs in each round, 48000 to 48039 for 40 rounds. The first failure ends
            // the loop: if the round with i = 5 fails, made stays at 5.
            LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0 + i, features);
            if (instance == nullptr)
                failed = true;
            else
            {
                ++made;
                lilv_instance_free (instance);
            }
        }
        if (keeper != nullptr)
            lilv_instance_free (keeper);
        lilv_node_free (pluginUri);
        lilv_node_free (bundleUri);
        lilv_world_free (world);
    }
};
} // namespace

TEST (TwoBundles, EachCarriesAPrivateFftwAndExportsNoneOfIt)
{
    for (const auto& row : vh::conformance::rows())
        for (const auto& file : vh::conformance::bundleBinaries (row))
        {
            // RTLD_NOW resolves the functions at once, so an unresolved one fails here. RTLD_LOCAL
            // keeps the bundle's symbols out of the lookups of libraries loaded later.
            void* handle = dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (handle, nullptr) << file << ": " << dlerror();
            // dlsym on a handle searches the library and its dependencies, so null rules out both
            // an exported private copy and a linked shared one.
            EXPECT_EQ (dlsym (handle, "fftwf_plan_dft_1d"), nullptr) << file << " exports or pulls in FFTW's planner";
            EXPECT_EQ (dlsym (handle, "fftwf_execute_dft"), nullptr) << file;
            dlclose (handle);
        }
    EXPECT_FALSE (processMapsMention ("libfftw3f")) << "a bundle loaded the shared FFTW";
}

// Runs two planners against each other; a clash in the planning would show as a crash or a failed
// instance, and the counts prove that every round took place.
TEST (TwoBundles, PlanFftsAtOnceInOneHostProcess)
{
    const auto& rows = vh::conformance::rows();
    ASSERT_GE (rows.size(), 2u) << "needs two deliverables";
    Planner a, b;
    a.row = &rows[0];
    b.row = &rows[1];
    // Shared by both threads as their starting gate; it outlives them because both are joined
    // below.
    std::atomic<int> ready { 0 };
    const int rounds = 40;
    std::thread ta ([&] { a.run (ready, rounds); });
    std::thread tb ([&] { b.run (ready, rounds); });
    ta.join();
    tb.join();
    EXPECT_FALSE (a.failed) << a.row->target;
    EXPECT_FALSE (b.failed) << b.row->target;
    EXPECT_EQ (a.made, rounds);
    EXPECT_EQ (b.made, rounds);
    EXPECT_FALSE (processMapsMention ("libfftw3f"));
}
