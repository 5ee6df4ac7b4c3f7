vh_add_product(TarselMixBus
    PRODUCT_NAME "TARSEL Mix Bus"
    PLUGIN_CODE Vtmb
    VST3_CATEGORIES "Fx|Mastering"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/tarsel.cpp
    MODULES dynamics_eq mixbus mastering bass synth
    SIDECHAIN)
