vh_add_product(NevaroReverb
    PRODUCT_NAME "NEVARO Reverb"
    PLUGIN_CODE Vnev
    SOURCES ${CMAKE_SOURCE_DIR}/products/nevaro.cpp
    MODULES amp_space)
