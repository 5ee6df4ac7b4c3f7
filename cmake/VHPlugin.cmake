# vh_add_product(<target>
#     PRODUCT_NAME <name>          "<PRODUCT> <Kind>", e.g. "BRANDOK Guitar"
#     PLUGIN_CODE <4 chars>        unique across all deliverables, exactly one upper-case letter
#     SOURCES <files>              the product file, products/<name>.cpp (the product hooks)
#     [MODULES <areas>]            the module areas its chain holds: directory names under modules/
#     [VST3_CATEGORIES <text>]     what a VST3 host files it under, e.g. "Fx|Dynamics", "Fx|Pitch Shift"
#     [LV2_CLASS <class>]          the most specific LV2 class that fits, e.g. lv2:CompressorPlugin
#     [SIDECHAIN]                  has a stereo sidechain input (off until the host turns it on)
#     [MIDI])                      takes MIDI input
#
# One call per deliverable, in its own file plugins/<name>.cmake. It builds LV2, VST3 and Standalone here,
# plus AU on macOS, and derives from the name
#     the AU export prefix  BRANDOK_GuitarAU   (first word in capitals, words joined by "_", a
#                                               hyphen joining words too: SIBELO_De_EsserAU)
#     the LV2 URI           https://varnhold.example/plugins/brandok-guitar
# Without VST3_CATEGORIES a VST3 host sees plain "Fx"; without LV2_CLASS the LV2 description takes a
# class from the product's category words (cmake/wrapper/Lv2Metadata.h). The conformance suite
# reads both back from the built bundles and asks every deliverable to give them.
# SIDECHAIN and MIDI are given here only: they become the JUCE MIDI flag and a generated source
# that defines vh::kHasSidechain and vh::kAcceptsMidi, so product files never define them.
# The product file and the generated source form the object library vh_product_<target>; the
# framework, the module areas and JUCE are compiled once and only linked.
#
# Every call also registers the deliverable (global property VH_PRODUCTS): bench/ links a
# benchmark for it (vh_bench_<target>), and tests/ gives it a row in the conformance suite
# (the host tests over its bundles, and vh_conformance_<target>, the checks run in-process).
# Link a program against one product with vh_link_product(<program> <target>).

set(VH_COMPANY_NAME "Varnhold")
set(VH_COMPANY_WEBSITE "https://varnhold.example")
set(VH_COMPANY_EMAIL "plugins@varnhold.example")
set(VH_LV2_URI_BASE "https://varnhold.example/plugins")
set(VH_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where LV2 bundles are installed")
set(VH_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where VST3 bundles are installed")
set(VH_BIN_INSTALL_DIR "$ENV{HOME}/.local/bin" CACHE PATH "Where Standalone programs are installed")
set(VH_DESKTOP_INSTALL_DIR "$ENV{HOME}/.local/share/applications" CACHE PATH "Where the Standalone programs' desktop entries are installed")
set(VH_ICON_INSTALL_DIR "$ENV{HOME}/.local/share/icons/hicolor/scalable/apps" CACHE PATH "Where the Standalone programs' icons are installed")
set(VH_APP_INSTALL_DIR "$ENV{HOME}/Applications" CACHE PATH "Where Standalone apps are installed (macOS)")
set(VH_AU_INSTALL_DIR "$ENV{HOME}/Library/Audio/Plug-Ins/Components" CACHE PATH "Where AU components are installed (macOS)")

# "BRANDOK Guitar" -> BRANDOK_GuitarAU: the first word in capitals, the words joined by "_",
# a hyphen parting words as a space does ("TL-3A Opto Comp" -> TL_3A_Opto_CompAU, "SIBELO De-Esser"
# -> SIBELO_De_EsserAU), anything else but letters and digits dropped.
function(vh_au_prefix_for name out)
    string(REPLACE "-" " " spaced "${name}")
    string(REGEX REPLACE "[^A-Za-z0-9 ]" "" clean "${spaced}")
    string(STRIP "${clean}" clean)
    string(REGEX REPLACE " +" ";" words "${clean}")
    list(POP_FRONT words first)
    string(TOUPPER "${first}" prefix)
    foreach(word IN LISTS words)
        string(APPEND prefix "_${word}")
    endforeach()
    set(${out} "${prefix}AU" PARENT_SCOPE)
endfunction()

# "BRANDOK Guitar" -> brandok-guitar, "TL-3A Opto Comp" -> tl-3a-opto-comp: lower case, words joined
# by hyphens. The LV2 URI's last part and the Standalone program's installed name.
function(vh_slug_for name out)
    string(TOLOWER "${name}" lower)
    string(REGEX REPLACE "[^a-z0-9]+" "-" slug "${lower}")
    string(REGEX REPLACE "^-+|-+$" "" slug "${slug}")
    set(${out} "${slug}" PARENT_SCOPE)
endfunction()

# "BRANDOK Guitar" -> https://varnhold.example/plugins/brandok-guitar
function(vh_lv2_uri_for name out)
    vh_slug_for("${name}" slug)
    set(${out} "${VH_LV2_URI_BASE}/${slug}" PARENT_SCOPE)
endfunction()

# On Linux the Standalone program is installed as ~/.local/bin/<slug> (no spaces for a shell to
# quote), with a desktop entry and an icon, so that application launchers list it by its name.
function(vh_install_standalone target name)
    if(APPLE OR NOT TARGET ${target}_Standalone)
        install(TARGETS ${target}_Standalone
            RUNTIME DESTINATION "${VH_BIN_INSTALL_DIR}"
            BUNDLE DESTINATION "${VH_APP_INSTALL_DIR}")
        return()
    endif()
    vh_slug_for("${name}" slug)
    string(REGEX REPLACE " .*$" "" brand "${name}")
    string(LENGTH "${brand}" brand_length)
    string(SUBSTRING "${name}" ${brand_length} -1 kind)
    string(STRIP "${kind}" kind)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/vh_desktop/${target}")
    file(CONFIGURE OUTPUT "${dir}/${slug}.desktop" CONTENT [[
[Desktop Entry]
Type=Application
Version=1.0
Name=@name@
Comment=@VH_COMPANY_NAME@ audio effect, on its own with an audio device
Exec="@VH_BIN_INSTALL_DIR@/@slug@"
Icon=@slug@
Terminal=false
Categories=AudioVideo;Audio;
]] @ONLY)
    # The icon: the product's first word over its kind, in the family's colours.
    file(CONFIGURE OUTPUT "${dir}/${slug}.svg" CONTENT [[
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect x="8" y="8" width="240" height="240" rx="40" fill="#1b1e2b"/>
  <rect x="20" y="20" width="216" height="216" rx="30" fill="none" stroke="#e0a040" stroke-width="6"/>
  <text x="128" y="140" font-family="sans-serif" font-weight="bold" font-size="40" text-anchor="middle" fill="#f2f2f2">@brand@</text>
  <text x="128" y="182" font-family="sans-serif" font-size="24" text-anchor="middle" fill="#e0a040">@kind@</text>
</svg>
]] @ONLY)
    install(PROGRAMS "$<TARGET_FILE:${target}_Standalone>" DESTINATION "${VH_BIN_INSTALL_DIR}" RENAME "${slug}"
            COMPONENT standalone)
    install(FILES "${dir}/${slug}.desktop" DESTINATION "${VH_DESKTOP_INSTALL_DIR}" COMPONENT standalone)
    install(FILES "${dir}/${slug}.svg" DESTINATION "${VH_ICON_INSTALL_DIR}" COMPONENT standalone)
endfunction()

# Links the framework, one product's definition and its module areas into a program.
function(vh_link_product program target)
    get_target_property(areas ${target} VH_MODULE_LIBRARIES)
    if(NOT areas)
        set(areas)
    endif()
    target_link_libraries(${program} PRIVATE ${VH_FRAMEWORK} vh_product_${target} ${areas})
endfunction()

function(vh_add_product target)
    cmake_parse_arguments(P "SIDECHAIN;MIDI" "PRODUCT_NAME;PLUGIN_CODE;VST3_CATEGORIES;LV2_CLASS" "SOURCES;MODULES" ${ARGN})

    if(P_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vh_add_product(${target}): unknown arguments: ${P_UNPARSED_ARGUMENTS}")
    endif()
    foreach(required PRODUCT_NAME PLUGIN_CODE SOURCES)
        if(NOT P_${required})
            message(FATAL_ERROR "vh_add_product(${target}): ${required} is missing")
        endif()
    endforeach()
    get_property(rows_written GLOBAL PROPERTY VH_CONFORMANCE_ROWS_WRITTEN)
    if(rows_written)
        message(FATAL_ERROR "vh_add_product(${target}): deliverables are added in plugins/, before tests/ writes the conformance table")
    endif()

    # Hosts tell plug-ins apart by manufacturer and plug-in code; two deliverables sharing one
    # would replace each other. Audio Units also want exactly one capital letter in it.
    if(NOT P_PLUGIN_CODE MATCHES "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
        message(FATAL_ERROR "vh_add_product(${target}): PLUGIN_CODE \"${P_PLUGIN_CODE}\" must be four letters or digits")
    endif()
    string(REGEX MATCHALL "[A-Z]" capitals "${P_PLUGIN_CODE}")
    list(LENGTH capitals numCapitals)
    if(NOT numCapitals EQUAL 1)
        message(FATAL_ERROR "vh_add_product(${target}): PLUGIN_CODE \"${P_PLUGIN_CODE}\" must hold exactly one upper-case letter")
    endif()
    get_property(codes GLOBAL PROPERTY VH_PLUGIN_CODES)
    get_property(owners GLOBAL PROPERTY VH_PLUGIN_CODE_OWNERS)
    list(FIND codes "${P_PLUGIN_CODE}" taken)
    if(NOT taken EQUAL -1)
        list(GET owners ${taken} owner)
        message(FATAL_ERROR "vh_add_product(${target}): PLUGIN_CODE \"${P_PLUGIN_CODE}\" is already used by ${owner}")
    endif()
    set_property(GLOBAL APPEND PROPERTY VH_PLUGIN_CODES "${P_PLUGIN_CODE}")
    set_property(GLOBAL APPEND PROPERTY VH_PLUGIN_CODE_OWNERS "${target}")

    # "Fx|Pitch Shift" -> the list JUCE joins with "|" again ("Fx" first).
    set(vst3_categories Fx)
    if(P_VST3_CATEGORIES)
        if(NOT P_VST3_CATEGORIES MATCHES "^(Fx|Instrument)(\\|[A-Za-z -]+)*$")
            message(FATAL_ERROR "vh_add_product(${target}): VST3_CATEGORIES \"${P_VST3_CATEGORIES}\" must read like \"Fx|Dynamics\"")
        endif()
        string(REPLACE "|" ";" vst3_categories "${P_VST3_CATEGORIES}")
    endif()
    if(P_LV2_CLASS AND NOT P_LV2_CLASS MATCHES "^lv2:[A-Za-z]+Plugin$")
        message(FATAL_ERROR "vh_add_product(${target}): LV2_CLASS \"${P_LV2_CLASS}\" must be an LV2 core class such as lv2:DelayPlugin")
    endif()

    vh_au_prefix_for("${P_PRODUCT_NAME}" au_prefix)
    vh_lv2_uri_for("${P_PRODUCT_NAME}" lv2_uri)
    get_property(uris GLOBAL PROPERTY VH_LV2_URIS)
    if("${lv2_uri}" IN_LIST uris)
        message(FATAL_ERROR "vh_add_product(${target}): another deliverable already has the LV2 URI ${lv2_uri}")
    endif()
    set_property(GLOBAL APPEND PROPERTY VH_LV2_URIS "${lv2_uri}")

    set(module_libraries)
    foreach(area IN LISTS P_MODULES)
        if(NOT TARGET vh_mod_${area})
            message(FATAL_ERROR "vh_add_product(${target}): no module area \"${area}\" (expected modules/${area}/ with sources)")
        endif()
        list(APPEND module_libraries vh_mod_${area})
    endforeach()

    if(P_SIDECHAIN)
        set(sidechain true)
    else()
        set(sidechain false)
    endif()
    if(P_MIDI)
        set(midi true)
    else()
        set(midi false)
    endif()

    # The two build switches, generated from the arguments above (rewritten only when they change).
    set(switches "${CMAKE_CURRENT_BINARY_DIR}/vh_product_${target}/ProductSwitches.cpp")
    file(CONFIGURE OUTPUT "${switches}" CONTENT [[
// Generated by vh_add_product from the SIDECHAIN and MIDI arguments of the target @target@.
#include "core/ProductHooks.h"

namespace vh
{
const bool kHasSidechain = @sidechain@;
const bool kAcceptsMidi = @midi@;
} // namespace vh
]] @ONLY)

    add_library(vh_product_${target} OBJECT ${P_SOURCES} "${switches}")
    target_link_libraries(vh_product_${target} PUBLIC ${VH_FRAMEWORK})
    vh_warnings(vh_product_${target})

    set(formats LV2 VST3 Standalone)
    if(APPLE)
        list(APPEND formats AU)
    endif()
    string(TOUPPER "${midi}" midi_flag)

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
        NEEDS_MIDI_INPUT ${midi_flag}
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES ${vst3_categories}
        AU_MAIN_TYPE kAudioUnitType_Effect
        AU_EXPORT_PREFIX ${au_prefix}
        LV2URI "${lv2_uri}"
        VERSION ${PROJECT_VERSION}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    # Debian's JUCE ignores the LV2URI argument in the wrapper; hosts reject its fallback.
    target_compile_definitions(${target} PUBLIC
        JucePlugin_LV2URI="${lv2_uri}"
        JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE=0)
    if(P_LV2_CLASS AND TARGET ${target}_LV2)
        target_compile_definitions(${target}_LV2 PRIVATE VH_LV2_CLASS="${P_LV2_CLASS}")
    endif()

    target_link_libraries(${target} PRIVATE ${VH_FRAMEWORK} vh_product_${target} ${module_libraries} PUBLIC vh_juce)

    # Hidden visibility leaves the standard library's template instances and unique objects
    # exported; each bundle's library shows only its entry points, so that two bundles in one host
    # share nothing (process-wide lists such as the EQs' included).
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        foreach(fmt LV2 VST3)
            string(TOLOWER ${fmt} map)
            target_link_options(${target}_${fmt} PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/${map}-exports.map")
            set_property(TARGET ${target}_${fmt} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/${map}-exports.map")
            # Hosts unload a plug-in's library right after freeing its last instance. JUCE's
            # threads (the plug-in's message thread, its timer thread) are detached: stopping one
            # returns while it is still leaving through the library's code, which must not be
            # unmapped under it. The library stays loaded until the process ends.
            target_link_options(${target}_${fmt} PRIVATE "LINKER:-z,nodelete")
        endforeach()
    endif()

    set_target_properties(${target} PROPERTIES
        VH_PRODUCT_NAME "${P_PRODUCT_NAME}"
        VH_PLUGIN_CODE "${P_PLUGIN_CODE}"
        VH_LV2_URI "${lv2_uri}"
        VH_AU_PREFIX "${au_prefix}"
        VH_VST3_CATEGORIES "${P_VST3_CATEGORIES}"
        VH_LV2_CLASS "${P_LV2_CLASS}"
        VH_HAS_SIDECHAIN ${sidechain}
        VH_ACCEPTS_MIDI ${midi}
        VH_MODULE_LIBRARIES "${module_libraries}")
    set_property(GLOBAL APPEND PROPERTY VH_PRODUCTS ${target})

    foreach(fmt LV2 VST3 AU)
        if(TARGET ${target}_${fmt})
            get_target_property(artefact ${target}_${fmt} JUCE_PLUGIN_ARTEFACT_FILE)
            install(DIRECTORY "${artefact}" DESTINATION "${VH_${fmt}_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
        endif()
    endforeach()
    vh_install_standalone(${target} "${P_PRODUCT_NAME}")
endfunction()

# The LV2 and VST3 targets compile mended copies of JUCE's wrappers.
include(${CMAKE_CURRENT_LIST_DIR}/VHWrapperPatches.cmake)
vh_patch_lv2_wrapper()
vh_patch_vst3_wrapper()
