vh_add_product(BellardBusComp
    PRODUCT_NAME "BELLARD Bus Comp"
    PLUGIN_CODE Vbel
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:CompressorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/bellard.cpp
    MODULES mixbus
    SIDECHAIN)
