vh_add_product(CaldrinTune
    PRODUCT_NAME "CALDRIN Tune"
    PLUGIN_CODE Vcal
    VST3_CATEGORIES "Fx|Pitch Shift"
    LV2_CLASS lv2:PitchPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/caldrin.cpp
    MODULES vocal
    SIDECHAIN
    MIDI)
