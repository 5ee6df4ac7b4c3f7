vh_add_product(BellardBusComp
    PRODUCT_NAME "BELLARD Bus Comp"
    PLUGIN_CODE Vbel
    SOURCES ${CMAKE_SOURCE_DIR}/products/bellard.cpp
    MODULES mixbus
    SIDECHAIN)
