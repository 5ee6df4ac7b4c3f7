vh_add_product(SarvenMaster
    PRODUCT_NAME "SARVEN Master"
    PLUGIN_CODE Vsrv
    VST3_CATEGORIES "Fx|Mastering"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/sarven.cpp
    MODULES dynamics_eq vocal mastering synth bass)
