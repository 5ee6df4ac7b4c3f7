# JUCE's modules are compiled once into static libraries.
#   vh_juce       everything a plug-in, the framework and the unit tests need
#   vh_juce_host  the same modules with VST3 and LV2 hosting, for the host tests only

# The system libraries and FFTW are Linux's: on macOS JUCE uses the system frameworks and vDSP.
add_library(vh_syslibs INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VH_SYSLIBS REQUIRED IMPORTED_TARGET
        freetype2 alsa libpng libjpeg flac vorbis vorbisenc vorbisfile ogg zlib)
    # Every bundle gets a private FFTW. The shared libfftw3f would be one planner for every
    # bundle in a host, while JUCE's lock around planning is private to each bundle, and FFTW's
    # planner is not thread-safe. The static archive (position-independent on Debian) is linked
    # in with its symbols kept out of the bundle's exports, so calls also never bind to another
    # copy that the host or another bundle brought in.
    find_library(VH_FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
    target_link_libraries(vh_syslibs INTERFACE PkgConfig::VH_SYSLIBS "${VH_FFTW3F_STATIC}" m
                                               "-Wl,--exclude-libs,libfftw3f.a")
endif()

set(VH_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    $<$<PLATFORM_ID:Linux>:JUCE_DSP_USE_STATIC_FFTW=1>
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_USE_XRANDR=1)

function(vh_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_utils juce::juce_audio_processors juce::juce_audio_formats
            juce::juce_audio_devices juce::juce_dsp juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags
            vh_syslibs)
    target_compile_definitions(${name}
        PUBLIC ${VH_JUCE_DEFINITIONS} ${ARGN}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}
        INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

vh_add_juce_library(vh_juce JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LV2=0)

# Our own sources build warning-free, and the compiler keeps them so: a warning stops the build.
# VH_WERROR=OFF relaxes that for a compiler whose warnings we have not met yet.
option(VH_WERROR "Treat warnings in the project's own sources as errors" ON)
function(vh_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(VH_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
