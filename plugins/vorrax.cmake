vh_add_product(VorraxSaturator
    PRODUCT_NAME "VORRAX Saturator"
    PLUGIN_CODE Vvrx
    VST3_CATEGORIES "Fx|Distortion"
    LV2_CLASS lv2:DistortionPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/vorrax.cpp
    MODULES synth)
