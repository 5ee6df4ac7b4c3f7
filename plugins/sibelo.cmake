vh_add_product(SibeloDeEsser
    PRODUCT_NAME "SIBELO De-Esser"
    PLUGIN_CODE Vsib
    SOURCES ${CMAKE_SOURCE_DIR}/products/sibelo.cpp
    MODULES vocal
    SIDECHAIN)
