vh_add_product(GroskFetComp
    PRODUCT_NAME "GROSK FET Comp"
    PLUGIN_CODE Vgrk
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:CompressorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/grosk.cpp
    MODULES dynamics_eq
    SIDECHAIN)
