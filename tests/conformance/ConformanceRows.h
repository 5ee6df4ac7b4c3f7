#pragma once

#include <string>
#include <vector>

// The deliverables the conformance suite runs over, one row per vh_add_product call, in the
// order of plugins/CMakeLists.txt (the test products first).
namespace vh::conformance
{

struct Row
{
    const char* target;        // the CMake target, e.g. "VarnholdTest"
    const char* name;          // PRODUCT_NAME, the name hosts show
    const char* vst3Bundle;
    const char* lv2Bundle;
    const char* lv2Uri;
    bool hasSidechain;
    bool acceptsMidi;
    const char* expectations;  // what the product declares, written by vh_conformance_<target>
    const char* vst3Categories; // VST3_CATEGORIES of the call, e.g. "Fx|Dynamics" (empty: not given)
    const char* lv2Class;      // LV2_CLASS of the call, e.g. "lv2:CompressorPlugin" (empty: not given)
};

inline const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
#include "ConformanceRows.inc"
    };
    return table;
}

// Test-name-safe row labels for parameterised tests.
inline std::string rowLabel (size_t index) { return rows()[index].target; }

} // namespace vh::conformance
