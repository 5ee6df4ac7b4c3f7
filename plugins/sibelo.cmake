vh_add_product(SibeloDeEsser
    PRODUCT_NAME "SIBELO De-Esser"
    PLUGIN_CODE Vsib
    VST3_CATEGORIES "Fx|Dynamics"
    LV2_CLASS lv2:CompressorPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/sibelo.cpp
    MODULES vocal
    SIDECHAIN)
