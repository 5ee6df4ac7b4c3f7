vh_add_product(OrindelSynth
    PRODUCT_NAME "ORINDEL Synth"
    PLUGIN_CODE Vord
    VST3_CATEGORIES "Fx|Modulation"
    LV2_CLASS lv2:ModulatorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/orindel.cpp
    MODULES dynamics_eq synth amp_space vocal_extra)
