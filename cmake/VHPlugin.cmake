# vh_add_plugin(<target>
#     PRODUCT_NAME <name>          e.g. "BRANDOK Guitar"
#     AU_PREFIX <prefix>           e.g. BRANDOK_GuitarAU (macOS only)
#     PLUGIN_CODE <4 chars>
#     LV2_URI <http(s) uri>
#     OBJECTS <object libraries>   the product definition and the module libraries it needs
#     [MIDI])                      takes MIDI input
#
# Every deliverable is built the same way: LV2, VST3 and Standalone here, plus AU on macOS.
# The framework and module objects are archived into the product's shared-code library,
# so the product hooks they call resolve inside one archive.

set(VH_COMPANY_NAME "Varnhold")
set(VH_COMPANY_WEBSITE "https://varnhold.example")
set(VH_COMPANY_EMAIL "plugins@varnhold.example")
set(VH_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where LV2 bundles are installed")
set(VH_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where VST3 bundles are installed")
set(VH_BIN_INSTALL_DIR "$ENV{HOME}/.local/bin" CACHE PATH "Where Standalone programs are installed")

function(vh_add_plugin target)
    cmake_parse_arguments(P "MIDI" "PRODUCT_NAME;AU_PREFIX;PLUGIN_CODE;LV2_URI" "OBJECTS" ${ARGN})

    set(formats LV2 VST3 Standalone)
    if(APPLE)
        list(APPEND formats AU)
    endif()

    if(P_MIDI)
        set(midi TRUE)
    else()
        set(midi FALSE)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${P_PRODUCT_NAME}"
        COMPANY_NAME "${VH_COMPANY_NAME}"
        COMPANY_WEBSITE "${VH_COMPANY_WEBSITE}"
        COMPANY_EMAIL "${VH_COMPANY_EMAIL}"
        BUNDLE_ID "com.varnhold.${target}"
        PLUGIN_MANUFACTURER_CODE Varn
        PLUGIN_CODE ${P_PLUGIN_CODE}
        FORMATS ${formats}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT ${midi}
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES Fx
        AU_MAIN_TYPE kAudioUnitType_Effect
        AU_EXPORT_PREFIX ${P_AU_PREFIX}
        LV2URI "${P_LV2_URI}"
        VERSION ${PROJECT_VERSION}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # Debian's JUCE ignores the LV2URI argument in the wrapper; hosts reject its fallback.
    target_compile_definitions(${target} PUBLIC
        JucePlugin_LV2URI="${P_LV2_URI}"
        JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0)

    target_link_libraries(${target} PRIVATE vh_framework ${P_OBJECTS} PUBLIC vh_juce)

    foreach(fmt LV2 VST3)
        if(TARGET ${target}_${fmt})
            get_target_property(artefact ${target}_${fmt} JUCE_PLUGIN_ARTEFACT_FILE)
            install(DIRECTORY "${artefact}" DESTINATION "${VH_${fmt}_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
        endif()
    endforeach()
    install(TARGETS ${target}_Standalone RUNTIME DESTINATION "${VH_BIN_INSTALL_DIR}")
endfunction()

# JUCE's LV2 wrapper copies every input port without checking it: a host that leaves the
# optional sidechain ports unconnected hands it null pointers and the plug-in crashes. The LV2
# targets compile a copy of the wrapper with those reads (and the matching writes) guarded.
function(vh_patch_lv2_wrapper)
    if(NOT TARGET juce_audio_plugin_client_LV2)
        return()
    endif()
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    file(READ "${original}" content)

    set(read_from "            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());")
    set(read_to   "            if (const auto* src = ports.getBufferForAudioInput (i)) audio.copyFrom (i, 0, src, audio.getNumSamples()); else audio.clear (i, 0, audio.getNumSamples());")
    set(fill_from "                    std::fill (ptr, ptr + numSteps, 0.0f);")
    set(fill_to   "                    if (ptr != nullptr) std::fill (ptr, ptr + numSteps, 0.0f);")

    foreach(pair read fill)
        string(FIND "${content}" "${${pair}_from}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "The LV2 wrapper of this JUCE differs from the one the port guard was written for: ${original}")
        endif()
        string(REPLACE "${${pair}_from}" "${${pair}_to}" content "${content}")
    endforeach()

    set(patched_dir "${CMAKE_BINARY_DIR}/lv2_wrapper")
    file(WRITE "${patched_dir}/vh_LV2_Client.cpp" "${content}")
    file(WRITE "${patched_dir}/vh_audio_plugin_client_LV2.cpp" "#include \"vh_LV2_Client.cpp\"\n")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${patched_dir}/vh_audio_plugin_client_LV2.cpp")
endfunction()
vh_patch_lv2_wrapper()
