vh_add_product(GroskFetComp
    PRODUCT_NAME "GROSK FET Comp"
    PLUGIN_CODE Vgrk
    SOURCES ${CMAKE_SOURCE_DIR}/products/grosk.cpp
    MODULES dynamics_eq
    SIDECHAIN)
