vh_add_product(MirrikDelay
    PRODUCT_NAME "MIRRIK Delay"
    PLUGIN_CODE Vmrk
    SOURCES ${CMAKE_SOURCE_DIR}/products/mirrik.cpp
    MODULES amp_space
    SIDECHAIN)
