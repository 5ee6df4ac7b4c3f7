vh_add_product(Tl2aOptoComp
    PRODUCT_NAME "TL-2A Opto Comp"
    PLUGIN_CODE Vt2a
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:CompressorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/tl2a.cpp
    MODULES vocal
    SIDECHAIN)
