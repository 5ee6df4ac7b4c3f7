vh_add_product(NevaroReverb
    PRODUCT_NAME "NEVARO Reverb"
    PLUGIN_CODE Vnev
    VST3_CATEGORIES "Fx|Reverb"
    LV2_CLASS lv2:ReverbPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/nevaro.cpp
    MODULES amp_space)
