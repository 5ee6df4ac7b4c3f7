vh_add_product(QuillanLiveVox
    PRODUCT_NAME "QUILLAN Live Vox"
    PLUGIN_CODE Vqlv
    VST3_CATEGORIES "Fx|Tools"
    LV2_CLASS lv2:DynamicsPlugin
    SOURCES ${CMAKE_SOURCE_DIR}/products/quillan.cpp
    MODULES dynamics_eq vocal amp_space)
