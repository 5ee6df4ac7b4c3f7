vh_add_product(PelwynEq
    PRODUCT_NAME "PELWYN EQ"
    PLUGIN_CODE Vpel
    SOURCES ${CMAKE_SOURCE_DIR}/products/pelwyn.cpp
    MODULES dynamics_eq
    SIDECHAIN)
