vh_add_product(WendalVoxGlue
    PRODUCT_NAME "WENDAL Vox Glue"
    PLUGIN_CODE Vwdl
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/wendal.cpp
    MODULES glue
    SIDECHAIN)
