# Precompiled JUCE headers for the project's own code.
#
# Parsing JUCE's module headers is most of what compiling one of our sources costs (about three
# quarters of a typical framework, module or test source), and hundreds of sources parse the same
# headers. One precompiled header, built once in the target vh_pch, serves every target of ours
# that compiles against vh_juce: the framework, the module areas, the products' definitions, the
# in-process test programs and the benchmarks. The host tests compile against JUCE with its
# hosting switched on and get one of their own.
#
# GCC takes a precompiled header only when the flags that shape it match; a mismatch is silent but
# slow, so -Winvalid-pch is on and the build log names every source that fell back. Hence:
#   - executables compile position-independent code (-fPIC) like the libraries, not -fPIE;
#   - sources that never reach JUCE's headers (plain DSP, most of dsp/) skip it: loading the
#     precompiled header would cost them more than their own parse.
# These targets compile without ccache: ccache hashes the whole precompiled header (over 300 MB)
# for every source, hit or miss, which costs about what the header saves. JUCE's libraries and
# the plug-in wrappers keep it.
#
# Include after VHSanitize.cmake and VHJuce.cmake; the pass runs once the whole tree is read.

option(VH_PCH "Precompile JUCE's headers for the project's own sources" ON)

set(VH_PCH_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>)

# Does the file, or a header of this tree it includes, include a JUCE module header?
# Answers are kept per file for the whole configure run.
function(_vh_reaches_juce file out)
    get_property(known GLOBAL PROPERTY "VH_PCH_REACHES_${file}" SET)
    if(known)
        get_property(answer GLOBAL PROPERTY "VH_PCH_REACHES_${file}")
        set(${out} ${answer} PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL PROPERTY "VH_PCH_REACHES_${file}" FALSE)   # guards include cycles
    set(answer FALSE)
    if(EXISTS "${file}")
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        get_filename_component(here "${file}" DIRECTORY)
        foreach(line IN LISTS includes)
            if(line MATCHES "<(juce_[a-z_]+/juce_[a-z_]+\\.h|JuceHeader\\.h)>")
                set(answer TRUE)
                break()
            endif()
            if(line MATCHES "\"([^\"]+)\"")
                set(name "${CMAKE_MATCH_1}")
                set(found "")
                foreach(base "${here}" "${CMAKE_SOURCE_DIR}")
                    if(EXISTS "${base}/${name}")
                        set(found "${base}/${name}")
                        break()
                    endif()
                endforeach()
                if(found)
                    get_filename_component(found "${found}" REALPATH)
                    _vh_reaches_juce("${found}" nested)
                    if(nested)
                        set(answer TRUE)
                        break()
                    endif()
                endif()
            endif()
        endforeach()
    endif()
    set_property(GLOBAL PROPERTY "VH_PCH_REACHES_${file}" ${answer})
    set(${out} ${answer} PARENT_SCOPE)
endfunction()

# Sorts the C++ sources a target compiles itself into those that reach JUCE and those that never
# do (which compile without the header).
function(_vh_pch_sort_sources target reaching_out plain_out)
    get_target_property(sources ${target} SOURCES)
    set(reaching "")
    set(plain "")
    foreach(source IN LISTS sources)
        _vh_compiled_source_path(${target} "${source}" path)
        if(NOT path)
            continue()
        endif()
        get_filename_component(path "${path}" REALPATH)
        _vh_reaches_juce("${path}" reaches)
        if(reaches)
            list(APPEND reaching "${source}")
        else()
            list(APPEND plain "${source}")
        endif()
    endforeach()
    set(${reaching_out} "${reaching}" PARENT_SCOPE)
    set(${plain_out} "${plain}" PARENT_SCOPE)
endfunction()

# The project's own targets that compile C++ against JUCE: everything named vh_* except JUCE's
# libraries and the precompiled header's own targets. JUCE's plug-in targets compile JUCE's
# client code with per-product switches and keep their own flags.
function(_vh_pch_apply)
    _vh_collect_targets("${CMAKE_SOURCE_DIR}" targets)
    foreach(t IN LISTS targets)
        if(NOT t MATCHES "^vh_" OR t MATCHES "^vh_(juce|pch|syslibs)")
            continue()
        endif()
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|OBJECT_LIBRARY|STATIC_LIBRARY|SHARED_LIBRARY)$")
            continue()
        endif()
        _vh_pch_sort_sources(${t} reaching plain)
        if(NOT reaching)
            continue()   # objects compiled elsewhere, or sources that never reach JUCE
        endif()
        get_target_property(dir ${t} SOURCE_DIR)
        if(t STREQUAL "vh_host_tests")
            target_precompile_headers(${t} PRIVATE ${VH_PCH_HEADERS})   # JUCE with hosting on
        elseif(TARGET vh_pch_plain AND dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
            target_precompile_headers(${t} REUSE_FROM vh_pch_plain)     # plain test code
        else()
            target_precompile_headers(${t} REUSE_FROM vh_pch)
        endif()
        if(type STREQUAL "EXECUTABLE")
            target_compile_options(${t} PRIVATE -fPIC)
        endif()
        target_compile_options(${t} PRIVATE -Winvalid-pch)
        set_target_properties(${t} PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
        if(plain)
            set_property(SOURCE ${plain} TARGET_DIRECTORY ${t} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

if(VH_PCH)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/vh_pch/PchAnchor.cpp"
         CONTENT "// The precompiled header's target needs one source of its own.\n")
    add_library(vh_pch OBJECT "${CMAKE_BINARY_DIR}/vh_pch/PchAnchor.cpp")
    target_link_libraries(vh_pch PRIVATE vh_juce)
    target_precompile_headers(vh_pch PRIVATE ${VH_PCH_HEADERS})
    set_target_properties(vh_pch PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
    # The address-sanitizer build instruments the libraries but not the test programs' own code,
    # which needs the header without the instrumentation.
    if(VH_SANITIZE STREQUAL "address")
        add_library(vh_pch_plain OBJECT "${CMAKE_BINARY_DIR}/vh_pch/PchAnchor.cpp")
        target_link_libraries(vh_pch_plain PRIVATE vh_juce)
        target_precompile_headers(vh_pch_plain PRIVATE ${VH_PCH_HEADERS})
        set_target_properties(vh_pch_plain PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
    endif()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _vh_pch_apply)
endif()
