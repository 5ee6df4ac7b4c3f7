# Sanitizer builds (scripts/sanitize.sh drives them; each uses a build directory of its own).
#
#   VH_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer on the project's own code:
#                        the framework, module areas and products (the test products among them);
#                        the test programs link the runtimes, their own code stays plain.
#                        JUCE's static libraries and the plug-in format wrappers stay uninstrumented,
#                        so they compile with the flags of the normal build and come from ccache;
#                        every executable and plug-in binary links the sanitizer runtimes.
#   VH_SANITIZE=thread   ThreadSanitizer on everything, JUCE included: a race is only seen when
#                        both sides of it are instrumented.
#
# Include before any target is created; the per-target pass of the address build runs once the
# whole tree has been read.

# Every target of the tree below `dir` (the per-target passes here and in VHPrecompiled.cmake).
function(_vh_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _vh_collect_targets("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The full path of a C++ source a target compiles itself, or nothing (objects, generator
# expressions, headers).
function(_vh_compiled_source_path target source out)
    set(${out} "" PARENT_SCOPE)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        return()
    endif()
    if(IS_ABSOLUTE "${source}")
        set(${out} "${source}" PARENT_SCOPE)
    else()
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(${out} "${source_dir}/${source}" PARENT_SCOPE)
    endif()
endfunction()

set(VH_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (ASan + UBSan) or thread (TSan)")
set_property(CACHE VH_SANITIZE PROPERTY STRINGS "" address thread)

# Line tables for readable reports; frame pointers for cheap, complete stacks.
set(VH_SANITIZE_COMMON_FLAGS -g1 -fno-omit-frame-pointer)

if(VH_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread ${VH_SANITIZE_COMMON_FLAGS})
    add_link_options(-fsanitize=thread)
elseif(VH_SANITIZE STREQUAL "address")
    # float-cast-overflow is not part of GCC's "undefined" group: a NaN or huge float turned into
    # an int is undefined behaviour that bad audio or state can reach, so it is checked too.
    # No recovery: the first finding fails the test that met it.
    set(VH_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    set(VH_SANITIZE_TEST_CODE_PLAIN ON)

    function(_vh_sanitize_project_targets)
        _vh_collect_targets("${CMAKE_SOURCE_DIR}" targets)
        foreach(t IN LISTS targets)
            get_target_property(type ${t} TYPE)
            if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
                target_link_options(${t} PRIVATE ${VH_SANITIZE_FLAGS})
            endif()
            if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
                continue()
            endif()
            # JUCE itself: the module libraries, JUCE's helper programs, and the format wrappers
            # that juce_add_plugin makes (they compile only JUCE's client code).
            get_target_property(juce_kind ${t} JUCE_TARGET_KIND_STRING)
            if(t MATCHES "^(vh_juce|juce_|vh_pch_plain$)" OR juce_kind)
                continue()
            endif()
            # The test programs' own code (everything under tests/) is not instrumented: the code
            # under test is in the libraries, and instrumented test code (many test bodies, expanded
            # by the test framework's macros) compiled two to three times as slowly as plain code,
            # most of the leg's build. The programs still link the sanitizer runtimes, so every
            # allocation is checked and every library call is instrumented. They keep the normal
            # build's flags and their own precompiled header (VHPrecompiled.cmake).
            if(VH_SANITIZE_TEST_CODE_PLAIN)
                get_target_property(dir ${t} SOURCE_DIR)
                if(dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
                    target_compile_definitions(${t} PRIVATE VH_SANITIZER_RUNTIME=1)
                    if(type STREQUAL "EXECUTABLE")
                        _vh_take_shared_test_objects(${t})
                    endif()
                    continue()
                endif()
            endif()
            target_compile_options(${t} PRIVATE ${VH_SANITIZE_FLAGS} ${VH_SANITIZE_COMMON_FLAGS})
            # Instrumented code compiles about twice as slowly as plain code at -O3: the libraries
            # take -O1, the level the sanitizers are tuned for. A source's own options come after
            # JUCE's -O3, so they win.
            get_target_property(sources ${t} SOURCES)
            list(FILTER sources EXCLUDE REGEX "^\\$<")
            if(sources)
                set_property(SOURCE ${sources} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS -O1)
            endif()
        endforeach()
    endfunction()

    # Plain test code compiles to the same objects here as in the normal build, which has
    # compiled it already (scripts/test.sh builds that first; scripts/sanitize.sh brings its test
    # programs up to date before this build). With VH_SHARED_TEST_OBJECTS naming that build's
    # directory, a test program links the normal build's objects instead of compiling its sources
    # a second time: without a precompiled-header-free ccache hit to be had, that was half of the
    # leg's build. A source whose text names the sanitizer switches (the allocation counter)
    # differs between the builds and compiles here; so does any source whose object is missing.
    set(VH_SHARED_TEST_OBJECTS "" CACHE PATH "A normal build whose test objects the address build links")

    # The normal build's object for one source of a target, or nothing.
    function(_vh_shared_test_object target source out)
        set(${out} "" PARENT_SCOPE)
        _vh_compiled_source_path(${target} "${source}" path)
        if(NOT path MATCHES "^${CMAKE_SOURCE_DIR}/")
            return()
        endif()
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(binary_dir ${target} BINARY_DIR)
        file(STRINGS "${path}" switches REGEX "VH_SANITIZER_RUNTIME|VH_COUNT_MALLOC")
        if(switches)
            return()
        endif()
        # The object's place follows the build's own rule: the source's path from the target's
        # directory, each ".." written "__".
        file(RELATIVE_PATH binary_rel "${CMAKE_BINARY_DIR}" "${binary_dir}")
        file(RELATIVE_PATH rel "${source_dir}" "${path}")
        string(REPLACE "../" "__/" rel "${rel}")
        set(candidate "${VH_SHARED_TEST_OBJECTS}/${binary_rel}/CMakeFiles/${target}.dir/${rel}.o")
        if(EXISTS "${candidate}")
            set(${out} "${candidate}" PARENT_SCOPE)
        endif()
    endfunction()

    # A test program's sources, each replaced by the normal build's object where there is one. A
    # test object library it links is taken apart the same way: its shared objects, and its other
    # sources compiled into the program itself.
    function(_vh_take_shared_test_objects target)
        if(NOT VH_SHARED_TEST_OBJECTS OR NOT IS_DIRECTORY "${VH_SHARED_TEST_OBJECTS}")
            return()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(result "")
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<TARGET_OBJECTS:([A-Za-z0-9_]+)>$")
                set(library "${CMAKE_MATCH_1}")
                get_target_property(library_sources ${library} SOURCES)
                get_target_property(library_dir ${library} SOURCE_DIR)
                set(taken "")
                foreach(library_source IN LISTS library_sources)
                    _vh_shared_test_object(${library} "${library_source}" object)
                    if(object)
                        list(APPEND taken "${object}")
                    elseif(IS_ABSOLUTE "${library_source}")
                        list(APPEND taken "${library_source}")
                    else()
                        list(APPEND taken "${library_dir}/${library_source}")
                    endif()
                endforeach()
                list(APPEND result ${taken})
                continue()
            endif()
            _vh_shared_test_object(${target} "${source}" object)
            if(object)
                list(APPEND result "${object}")
            else()
                list(APPEND result "${source}")
            endif()
        endforeach()
        set_property(TARGET ${target} PROPERTY SOURCES ${result})
    endfunction()

    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _vh_sanitize_project_targets)
elseif(NOT VH_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VH_SANITIZE must be empty, address or thread, not '${VH_SANITIZE}'")
endif()
