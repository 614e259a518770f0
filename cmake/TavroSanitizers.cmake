# What the sanitizer builds add (TAVRO_SANITIZE, TAVRO_SANITIZE_THREAD); scripts/test --asan and
# --tsan build and run them, with the suppressions in tests/sanitizers/.

# A thread-sanitizer build links tests/sanitizers/tsan_qt_sync.cpp ahead of Qt into every
# program and plug-in made after this, so the sanitizer sees the hand-overs of Qt's locks.
# Included after Qt is found and before the first target.
macro(tavro_sanitizer_support)
    if(TAVRO_SANITIZE_THREAD)
        add_library(tavro_tsan_qt_sync SHARED ${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan_qt_sync.cpp)
        target_link_libraries(tavro_tsan_qt_sync PRIVATE Qt5::Core ${CMAKE_DL_LIBS})
        set_target_properties(tavro_tsan_qt_sync PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY} AUTOMOC OFF)
        link_libraries(tavro_tsan_qt_sync)
    endif()
endmacro()

# The tests of the areas whose threads share data (device records, the Dante library, mDNS,
# the transport hubs) make the set sanitize-core, which CI runs again under the address
# sanitizer. <build>/sanitize-core.tests names its tests, one a line (scripts/test runs them by
# name), and the target of the same name builds what they run.
function(_tavro_sanitize_set name)
    cmake_parse_arguments(S "" "" "DIRS;TESTS;TARGETS" ${ARGN})
    set(tests ${S_TESTS})
    set(targets ${S_TARGETS})
    foreach(d ${S_DIRS})
        tavro_directory_items_in(${d} TESTS more)
        list(APPEND tests ${more})
        tavro_targets_in(${d} more)
        list(APPEND targets ${more})
    endforeach()
    list(SORT tests)
    string(REPLACE ";" "\n" lines "${tests}")
    file(WRITE ${CMAKE_BINARY_DIR}/${name}.tests "${lines}\n")
    add_custom_target(${name})
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT excluded)
            add_dependencies(${name} ${t})
        endif()
    endforeach()
endfunction()

# Called at the end of tests/CMakeLists.txt, once every test is defined.
function(tavro_sanitizer_sets)
    set(t ${CMAKE_SOURCE_DIR}/tests)
    _tavro_sanitize_set(sanitize-core
        DIRS ${t}/devices ${t}/dante ${t}/mdns ${t}/app/transport_aes67 ${t}/app/transport_dante
            ${t}/sanitizers)
endfunction()
