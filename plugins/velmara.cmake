vh_add_product(VelmaraVocal
    PRODUCT_NAME "VELMARA Vocal"
    PLUGIN_CODE Vvel
    VST3_CATEGORIES "Fx|Tools"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/velmara.cpp
    MODULES dynamics_eq amp_space vocal vocal_extra
    SIDECHAIN)
