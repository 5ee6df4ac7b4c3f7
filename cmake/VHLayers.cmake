# The layers link only downward: dsp -> core -> scan -> ui -> modules/<area> -> products, plugins.
# This check fails when a source of a lower layer includes a header of a higher one, when dsp/
# reaches JUCE, or when a module area includes another area's files. It runs when the build is
# configured and again as a test (`cmake -DVH_ROOT=<tree> -P cmake/VHLayers.cmake`), so an include
# added without a new configure is still caught.
if(NOT VH_ROOT)
    set(VH_ROOT "${CMAKE_SOURCE_DIR}")
endif()

set(_vh_layer_faults "")

# _vh_check_layer(<dir> <regex of forbidden includes>)
function(_vh_check_layer dir forbidden)
    file(GLOB_RECURSE sources "${VH_ROOT}/${dir}/*.h" "${VH_ROOT}/${dir}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            if(line MATCHES "${forbidden}")
                file(RELATIVE_PATH rel "${VH_ROOT}" "${source}")
                string(STRIP "${line}" line)
                list(APPEND _vh_layer_faults "${rel}: ${line}")
            endif()
        endforeach()
    endforeach()
    set(_vh_layer_faults "${_vh_layer_faults}" PARENT_SCOPE)
endfunction()

_vh_check_layer(dsp "[<\"](core|scan|ui|modules|products|plugins)/|[<\"]juce_")
_vh_check_layer(core "[<\"](scan|ui|modules|products|plugins)/")
_vh_check_layer(scan "[<\"](ui|modules|products|plugins)/")
_vh_check_layer(ui "[<\"](modules|products|plugins)/")
file(GLOB _vh_areas LIST_DIRECTORIES true "${VH_ROOT}/modules/*")
foreach(area_dir IN LISTS _vh_areas)
    if(IS_DIRECTORY "${area_dir}")
        get_filename_component(area "${area_dir}" NAME)
        _vh_check_layer("modules/${area}" "[<\"]modules/([^/]+)/|[<\"](products|plugins)/")
        # The pattern above also matches the area's own files: keep only other areas' includes.
        set(kept "")
        foreach(fault IN LISTS _vh_layer_faults)
            if(NOT fault MATCHES "^modules/${area}/.*[<\"]modules/${area}/")
                list(APPEND kept "${fault}")
            endif()
        endforeach()
        set(_vh_layer_faults "${kept}")
    endif()
endforeach()

if(_vh_layer_faults)
    list(JOIN _vh_layer_faults "\n  " text)
    message(FATAL_ERROR "A lower layer includes a higher one (see ARCHITECTURE.md):\n  ${text}")
endif()
