vh_add_product(MirrikDelay
    PRODUCT_NAME "MIRRIK Delay"
    PLUGIN_CODE Vmrk
    VST3_CATEGORIES "Fx|Delay"
    LV2_CLASS lv2:DelayPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/mirrik.cpp
    MODULES amp_space
    SIDECHAIN)
