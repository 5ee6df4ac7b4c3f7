vh_add_product(Tl2aOptoComp
    PRODUCT_NAME "TL-2A Opto Comp"
    PLUGIN_CODE Vt2a
    SOURCES ${CMAKE_SOURCE_DIR}/products/tl2a.cpp
    MODULES vocal
    SIDECHAIN)
