vh_add_product(PelwynEq
    PRODUCT_NAME "PELWYN EQ"
    PLUGIN_CODE Vpel
    VST3_CATEGORIES "Fx|EQ"
    LV2_CLASS lv2:ParaEQPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/pelwyn.cpp
    MODULES dynamics_eq
    SIDECHAIN)
