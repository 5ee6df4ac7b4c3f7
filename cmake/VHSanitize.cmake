# Sanitizer builds (scripts/sanitize.sh drives them; each uses a build directory of its own).
#
#   VH_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer on the project's own code:
#                        the framework, module areas, the test product and the test programs.
#                        JUCE's static libraries and the plug-in format wrappers stay uninstrumented,
#                        so they compile with the flags of the normal build and come from ccache;
#                        every executable and plug-in binary links the sanitizer runtimes.
#   VH_SANITIZE=thread   ThreadSanitizer on everything, JUCE included: a race is only seen when
#                        both sides of it are instrumented.
#
# Include before any target is created; the per-target pass of the address build runs once the
# whole tree has been read.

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

    function(_vh_collect_targets dir out)
        get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
        get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
        foreach(sub IN LISTS subdirs)
            _vh_collect_targets("${sub}" more)
            list(APPEND targets ${more})
        endforeach()
        set(${out} ${targets} PARENT_SCOPE)
    endfunction()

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
            if(t MATCHES "^(vh_juce|juce_)" OR juce_kind)
                continue()
            endif()
            target_compile_options(${t} PRIVATE ${VH_SANITIZE_FLAGS} ${VH_SANITIZE_COMMON_FLAGS})
            # Instrumented code compiles about twice as slowly as plain code at -O3. The code under
            # test (the libraries) takes -O1, the level the sanitizers are tuned for; without the
            # precompiled JUCE headers, the test programs' own sources take -O0, which halves their
            # compile time again and costs the run little, since the work happens in the libraries
            # (with them, -O1 too: GCC refuses a header precompiled with optimisation in a source
            # compiled without). A source's own options come after JUCE's -O3, so they win.
            if(type STREQUAL "EXECUTABLE" AND NOT VH_PCH)
                set(level -O0)
            else()
                set(level -O1)
            endif()
            get_target_property(sources ${t} SOURCES)
            list(FILTER sources EXCLUDE REGEX "^\\$<")
            if(sources)
                set_property(SOURCE ${sources} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS ${level})
            endif()
        endforeach()
    endfunction()

    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _vh_sanitize_project_targets)
elseif(NOT VH_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VH_SANITIZE must be empty, address or thread, not '${VH_SANITIZE}'")
endif()
