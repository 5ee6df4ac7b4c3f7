vh_add_product(Tl3aOptoComp
    PRODUCT_NAME "TL-3A Opto Comp"
    PLUGIN_CODE Vt3a
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:CompressorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/tl3a.cpp
    MODULES vocal
    SIDECHAIN)
