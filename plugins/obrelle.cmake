vh_add_product(ObrelleLimiter
    PRODUCT_NAME "OBRELLE Limiter"
    PLUGIN_CODE Vobr
    VST3_CATEGORIES "Fx|Dynamics|Mastering"
    LV2_CLASS lv2:LimiterPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/obrelle.cpp
    MODULES bass)
