vh_add_product(BrandokGuitar
    PRODUCT_NAME "BRANDOK Guitar"
    PLUGIN_CODE Vbrd
    VST3_CATEGORIES "Fx|Distortion"
    LV2_CLASS lv2:SimulatorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/brandok.cpp
    MODULES dynamics_eq amp_space)
