# Precompiled Qt headers. Most sources are small and spend more time reading the Qt headers
# than compiling their own code, so every C++ target that uses Qt reuses one precompiled header
# (TavroPch.h) built once per set of flags it must match: the symbol visibility a declaration
# takes while the header is read. A plug-in and the static libraries it carries are compiled
# with hidden visibility; a precompiled header read with default visibility would give the Qt
# inlines they emit default visibility, and the plug-in would export them.
#
# On by default where no ccache is found; .ci/run turns it on (TAVRO_PCH=ON), since a CI machine
# starts with an empty cache. With a filled cache the cache serves better, and ccache does not
# cache a source compiled against a precompiled header.

if(CCACHE_PROGRAM OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    set(_tavro_pch_default OFF)
else()
    set(_tavro_pch_default ON)
endif()
option(TAVRO_PCH "Precompile the Qt headers shared by the C++ targets" ${_tavro_pch_default})

# _tavro_interface_has_qt(<target> <out>): whether linking the target brings the Qt headers (a
# Qt module in its usage requirements, itself or through the libraries it passes on).
function(_tavro_interface_has_qt target out)
    get_property(known GLOBAL PROPERTY _TAVRO_QT_${target} SET)
    if(known)
        get_property(r GLOBAL PROPERTY _TAVRO_QT_${target})
        set(${out} ${r} PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL PROPERTY _TAVRO_QT_${target} FALSE)
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
    _tavro_libs_have_qt("${libs}" r)
    set_property(GLOBAL PROPERTY _TAVRO_QT_${target} ${r})
    set(${out} ${r} PARENT_SCOPE)
endfunction()

# Libraries linked only ($<LINK_ONLY:...>, a static library's private ones) bring no headers.
function(_tavro_libs_have_qt libs out)
    foreach(lib IN LISTS libs)
        if(lib MATCHES "^Qt5::")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET "${lib}")
            get_target_property(imported ${lib} IMPORTED)
            if(NOT imported)
                _tavro_interface_has_qt(${lib} sub)
                if(sub)
                    set(${out} TRUE PARENT_SCOPE)
                    return()
                endif()
            endif()
        endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# Called once every target is defined.
function(tavro_precompile_qt_headers)
    if(NOT TAVRO_PCH)
        return()
    endif()
    tavro_targets_in(${CMAKE_SOURCE_DIR} targets)
    set(donors)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(libs ${t} LINK_LIBRARIES)
        _tavro_libs_have_qt("${libs}" qt)
        if(NOT qt)
            continue()
        endif()
        # The header is C++; a target with C sources too keeps reading its headers itself.
        get_target_property(sources ${t} SOURCES)
        list(FILTER sources INCLUDE REGEX "[.]c$")
        if(sources)
            continue()
        endif()
        get_target_property(vis ${t} CXX_VISIBILITY_PRESET)
        get_target_property(inlines ${t} VISIBILITY_INLINES_HIDDEN)
        if(NOT vis)
            set(vis default)
        endif()
        if(inlines)
            set(key ${vis}_inlines_hidden)
        else()
            set(key ${vis})
        endif()
        set(donor tavro_pch_${key})
        if(NOT TARGET ${donor})
            add_library(${donor} STATIC ${CMAKE_SOURCE_DIR}/cmake/TavroPch.cpp)
            set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
            if(NOT vis STREQUAL "default")
                set_target_properties(${donor} PROPERTIES CXX_VISIBILITY_PRESET ${vis})
            endif()
            if(inlines)
                set_target_properties(${donor} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
            endif()
            # A precompiled header is used only where every macro defined for it is defined
            # alike: Qt5::Core's are everywhere, the other modules' (QT_GUI_LIB, ...) are not.
            target_link_libraries(${donor} PRIVATE Qt5::Core)
            target_precompile_headers(${donor} PRIVATE
                "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/TavroPch.h>")
        endif()
        target_precompile_headers(${t} REUSE_FROM ${donor})
    endforeach()
endfunction()
