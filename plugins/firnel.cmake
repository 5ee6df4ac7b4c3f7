vh_add_product(FirnelResonance
    PRODUCT_NAME "FIRNEL Resonance"
    PLUGIN_CODE Vfir
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/firnel.cpp
    MODULES vocal
    SIDECHAIN)
