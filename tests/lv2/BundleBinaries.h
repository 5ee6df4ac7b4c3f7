#pragma once

#include "tests/conformance/ConformanceRows.h"
#include <string>
#include <vector>

namespace vh::conformance
{

// The shared objects of a row's bundles: the LV2 library, then the VST3 library.
inline std::vector<std::string> bundleBinaries (const Row& row)
{
    const std::string lv2 = row.lv2Bundle;
    const auto slash = lv2.find_last_of ('/');
    const std::string name = lv2.substr (slash + 1, lv2.size() - slash - 1 - 4);   // without ".lv2"
    return { lv2 + "/lib" + name + ".so", std::string (row.vst3Bundle) + "/Contents/x86_64-linux/" + name + ".so" };
}

} // namespace vh::conformance
