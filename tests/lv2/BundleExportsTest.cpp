// Each bundle's library exports its plug-in entry points and nothing else. Any other exported
// symbol (a framework class, a process-wide list such as the dynamic EQs', a standard-library
// instance or unique object) could bind to its twin in another bundle loaded into the same host,
// and two products would then share state they must keep to themselves.
#if defined(__linux__)
#include "tests/conformance/ConformanceRows.h"
#include "tests/lv2/BundleBinaries.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace
{
// The defined dynamic symbols of a shared object, as `nm -D --defined-only` lists them, without
// versions. False when nm could not be run or failed.
bool exportedSymbols (const std::string& file, std::set<std::string>& names)
{
    std::string quoted = "'";
    for (char ch : file)
        quoted += ch == '\'' ? std::string ("'\\''") : std::string (1, ch);
    quoted += "'";
    FILE* pipe = popen (("nm -D --defined-only " + quoted + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[4096];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        std::istringstream fields (line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert (name.substr (0, name.find ('@')));   // without a symbol version ("cos@@GLIBC_2.2.5")
    }
    return pclose (pipe) == 0;
}

std::string listed (const std::set<std::string>& names)
{
    std::string text;
    for (const auto& n : names)
        text += "\n  " + n;
    return text;
}
} // namespace

TEST (BundleExports, OnlyThePluginEntryPoints)
{
    const std::set<std::string> lv2 { "lv2_descriptor", "lv2ui_descriptor" };
    const std::set<std::string> vst3 { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    ASSERT_FALSE (vh::conformance::rows().empty());
    for (const auto& row : vh::conformance::rows())
    {
        const auto files = vh::conformance::bundleBinaries (row);
        for (size_t f = 0; f < files.size(); ++f)
        {
            std::set<std::string> names;
            ASSERT_TRUE (exportedSymbols (files[f], names)) << "nm could not read " << files[f];
            EXPECT_EQ (names, f == 0 ? lv2 : vst3) << row.target << " (" << (f == 0 ? "LV2" : "VST3") << ") exports:" << listed (names);
        }
    }
}

// The reading itself: a library that exports plenty shows it.
TEST (BundleExports, TheListingSeesWhatALibraryExports)
{
    std::set<std::string> names;
    ASSERT_TRUE (exportedSymbols ("/lib/x86_64-linux-gnu/libm.so.6", names) || exportedSymbols ("/usr/lib/x86_64-linux-gnu/libm.so.6", names));
    EXPECT_EQ (names.count ("cos"), 1u) << listed (names);
    EXPECT_FALSE (exportedSymbols ("/nonexistent/lib.so", names));
}
#endif
