vh_add_product(CaldrinTune
    PRODUCT_NAME "CALDRIN Tune"
    PLUGIN_CODE Vcal
    SOURCES ${CMAKE_SOURCE_DIR}/products/caldrin.cpp
    MODULES vocal
    SIDECHAIN
    MIDI)
