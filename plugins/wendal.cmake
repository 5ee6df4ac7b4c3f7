vh_add_product(WendalVoxGlue
    PRODUCT_NAME "WENDAL Vox Glue"
    PLUGIN_CODE Vwdl
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/wendal.cpp
    MODULES glue
    SIDECHAIN)

# Instances link through a process-wide table that forgets a publisher 600 ms after its last block:
# the conformance suite renders each program that long after the one before, so none hears another.
set_target_properties(WendalVoxGlue PROPERTIES VH_RENDER_ISOLATION_MS 700)
