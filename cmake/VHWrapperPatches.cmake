# The plug-in format wrappers that JUCE compiles into every bundle, mended in copies made at
# configure time: the LV2 and VST3 targets compile the copies, JUCE itself is left as installed.
# The mends are plain patches in cmake/wrapper/ (each with a header saying what it mends and why),
# applied without fuzz: when the installed JUCE differs from the one they were written for (7.0.5),
# configure stops and names the patch and the file, rather than building a wrapper with a mend
# silently missing.
#
#   LV2   juce_LV2_Client.cpp    lv2-client.patch
#   VST3  juce_VST3_Wrapper.cpp  vst3-wrapper.patch, compiled against a copy of juce_VST3Common.h
#                                mended by vst3-common.patch

find_program(VH_PATCH_PROGRAM patch)

# Writes a generated source, touching it only when its text changes (no needless rebuilds).
function(_vh_write_if_changed file content)
    file(WRITE "${file}.tmp" "${content}")
    configure_file("${file}.tmp" "${file}" COPYONLY)
    file(REMOVE "${file}.tmp")
endfunction()

# Copies a JUCE source into the build tree with its line ends made plain, applies one of our
# patches to it exactly, and reconfigures when either changes.
function(_vh_patched_copy original patch_name copy)
    set(patch_file "${CMAKE_SOURCE_DIR}/cmake/wrapper/${patch_name}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "The installed JUCE lacks ${original}, which the wrapper mends expect (JUCE 7.0.5).")
    endif()
    if(NOT VH_PATCH_PROGRAM)
        message(FATAL_ERROR "The wrapper mends need the program \"patch\" (Debian package patch).")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
    file(READ "${original}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    file(WRITE "${copy}.orig" "${content}")
    execute_process(
        COMMAND "${VH_PATCH_PROGRAM}" --fuzz=0 --batch --silent --no-backup-if-mismatch --reject-file=-
                --output=${copy}.new --input=${patch_file} ${copy}.orig
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(REMOVE "${copy}.orig")
    if(NOT result EQUAL 0)
        file(REMOVE "${copy}.new")
        message(FATAL_ERROR
            "The installed JUCE differs from the one the wrapper mends were written for (JUCE 7.0.5): "
            "cmake/wrapper/${patch_name} does not apply to ${original}.\n${output}")
    endif()
    configure_file("${copy}.new" "${copy}" COPYONLY NO_SOURCE_PERMISSIONS)
    file(REMOVE "${copy}.new")
endfunction()

# The wrapper library's own source (juce_audio_plugin_client_<format>.cpp) replaced by ours.
function(_vh_replace_wrapper_source library original replacement)
    get_target_property(sources ${library} INTERFACE_SOURCES)
    list(FIND sources "${original}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${library} no longer compiles ${original}; the wrapper mends expect JUCE 7.0.5.")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${replacement}")
    set_property(TARGET ${library} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

function(vh_patch_lv2_wrapper)
    if(NOT TARGET juce_audio_plugin_client_LV2)
        return()
    endif()
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(patched_dir "${CMAKE_BINARY_DIR}/lv2_wrapper")
    _vh_patched_copy("${module_path}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp" lv2-client.patch
        "${patched_dir}/vh_LV2_Client.cpp")
    _vh_write_if_changed("${patched_dir}/vh_audio_plugin_client_LV2.cpp" "#include \"vh_LV2_Client.cpp\"\n")
    _vh_replace_wrapper_source(juce_audio_plugin_client_LV2
        "${module_path}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
        "${patched_dir}/vh_audio_plugin_client_LV2.cpp")
endfunction()

function(vh_patch_vst3_wrapper)
    if(NOT TARGET juce_audio_plugin_client_VST3)
        return()
    endif()
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    get_target_property(processors_path juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(patched_dir "${CMAKE_BINARY_DIR}/vst3_wrapper")
    _vh_patched_copy("${processors_path}/juce_audio_processors/format_types/juce_VST3Common.h" vst3-common.patch
        "${patched_dir}/vh_VST3Common.h")
    _vh_patched_copy("${module_path}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" vst3-wrapper.patch
        "${patched_dir}/vh_VST3_Wrapper.cpp")
    # The copy lives in the build tree: a relative include the patch does not know would miss.
    file(READ "${patched_dir}/vh_VST3_Wrapper.cpp" client_content)
    string(FIND "${client_content}" "#include \"../" relative)
    if(NOT relative EQUAL -1)
        message(FATAL_ERROR "The installed JUCE's VST3 client has relative includes the wrapper mends do not know.")
    endif()
    _vh_write_if_changed("${patched_dir}/vh_audio_plugin_client_VST3.cpp" "#include \"vh_VST3_Wrapper.cpp\"\n")
    _vh_replace_wrapper_source(juce_audio_plugin_client_VST3
        "${module_path}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
        "${patched_dir}/vh_audio_plugin_client_VST3.cpp")
endfunction()
