vh_add_product(FirnelResonance
    PRODUCT_NAME "FIRNEL Resonance"
    PLUGIN_CODE Vfir
    SOURCES ${CMAKE_SOURCE_DIR}/products/firnel.cpp
    MODULES vocal
    SIDECHAIN)
