# Helpers that keep each deliverable's CMakeLists to a few lines.

include(CMakeParseArguments)

# tavro_add_plugin(<Deliverable>
#     SOURCES ...            sources, forms and resources of the plug-in
#     MODEL   header         this model's factory values (added to SOURCES, folder on the include path)
#     SHARES  targets...     static libraries linked in (each gets its own copy, hidden)
#     WIDGETS targets...     widget libraries linked at load time
#     LIBS    targets...     any further libraries
#     OUTPUT_DIR dir)        defaults to build/plugins; tests use their own folder
#
# A plug-in is a MODULE with no "lib" prefix that exports only the Qt plug-in entry points.
function(tavro_add_plugin name)
    cmake_parse_arguments(P "" "MODEL;OUTPUT_DIR" "SOURCES;SHARES;WIDGETS;LIBS" ${ARGN})
    add_library(${name} MODULE ${P_SOURCES} ${P_MODEL})
    if(NOT P_OUTPUT_DIR)
        set(P_OUTPUT_DIR ${TAVRO_PLUGIN_DIR})
    endif()
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR}
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        BUILD_RPATH "\$ORIGIN/../lib"
        INSTALL_RPATH "\$ORIGIN/../lib")
    target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL" "LINKER:--no-undefined")
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${P_SHARES} ${P_WIDGETS} ${P_LIBS}
        Qt5::Core Qt5::Gui Qt5::Widgets)
endfunction()

# tavro_add_widget_library(<Name>
#     SOURCES ...            the widget's sources
#     PLUGIN_SOURCES ...     its Designer custom-widget plug-in
#     LIBS targets...)
#
# The widget library goes to build/lib and exports its widget class (the header marks it
# with Q_DECL_EXPORT / Q_DECL_IMPORT through <NAME>_LIBRARY); the Designer plug-in goes to
# build/designer and links the library.
function(tavro_add_widget_library name)
    cmake_parse_arguments(W "" "" "SOURCES;PLUGIN_SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${W_SOURCES})
    string(TOUPPER ${name} upper)
    target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY)
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets ${W_LIBS})
    if(W_PLUGIN_SOURCES)
        add_library(${name}Plugin MODULE ${W_PLUGIN_SOURCES})
        set_target_properties(${name}Plugin PROPERTIES
            PREFIX "lib"
            LIBRARY_OUTPUT_DIRECTORY ${TAVRO_DESIGNER_DIR}
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON
            BUILD_RPATH "\$ORIGIN/../lib")
        target_link_libraries(${name}Plugin PRIVATE ${name} Qt5::UiPlugin)
    endif()
endfunction()

# tavro_add_test_program(<name> SOURCES ... LIBS ... [GUI])
# A QtTest executable that CTest does not run on its own: the entries that start it (in the
# private test network, under an X server, ...) are registered beside it.
function(tavro_add_test_program name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test Qt5::Core)
endfunction()

# Runs one QtTest program: exits 77 when it passed with every case skipped (see run_qtest.sh).
set(TAVRO_RUN_QTEST ${CMAKE_SOURCE_DIR}/tests/support/run_qtest.sh)
# Runs a command with a loopback of its own (see own_loopback.sh).
set(TAVRO_OWN_LOOPBACK ${CMAKE_SOURCE_DIR}/tests/support/own_loopback.sh)

# tavro_add_qt_test(<name> SOURCES ... LIBS ... [GUI] [HOST_NETWORK] [LABELS ...] [TIMEOUT s])
# One QtTest executable registered with CTest; GUI tests run on the offscreen platform. Each
# test runs on a loopback of its own, so that two runs on one machine never share a fixed
# address and port; HOST_NETWORK keeps a test (one that binds no fixed port) on the machine's
# network. A run in which every case skipped counts as skipped, never as passed.
function(tavro_add_qt_test name)
    cmake_parse_arguments(T "GUI;HOST_NETWORK" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    tavro_add_test_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
    if(T_HOST_NETWORK)
        add_test(NAME ${name} COMMAND ${TAVRO_RUN_QTEST} $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name}
            COMMAND ${TAVRO_OWN_LOOPBACK} ${TAVRO_RUN_QTEST} $<TARGET_FILE:${name}>)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    tavro_mark_skippable(${name})
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 120)
    endif()
endfunction()

# A test that exits 77 skipped (root-only tests in the private test network when not root, a
# QtTest run through run_qtest.sh whose every case skipped).
function(tavro_mark_skippable name)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# tavro_directory_items_in(<dir> <property> <out>): a directory property (BUILDSYSTEM_TARGETS,
# TESTS) of a source folder and of its subfolders, joined.
function(tavro_directory_items_in dir property out)
    get_property(found DIRECTORY ${dir} PROPERTY ${property})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        tavro_directory_items_in(${sub} ${property} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# tavro_targets_in(<dir> <out>): the targets defined in a source folder and its subfolders.
function(tavro_targets_in dir out)
    tavro_directory_items_in(${dir} BUILDSYSTEM_TARGETS found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, in name order; a folder gained later
# re-runs the configure step by itself. EXCLUDE names folders the caller adds on its own.
function(tavro_add_subdirectories)
    cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
    file(GLOB _lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT _lists)
    foreach(_f ${_lists})
        get_filename_component(_d ${_f} DIRECTORY)
        if(NOT _d IN_LIST S_EXCLUDE)
            add_subdirectory(${_d})
        endif()
    endforeach()
endfunction()

# tavro_add_fuzzer(<name> SOURCES ... LIBS ... [CORPUS <seed dir>] [RUNS <mutations>])
# A libFuzzer target (only with -DTAVRO_FUZZ=ON) and a CTest test, label "fuzz", that replays
# the seed corpus and a fixed number of mutations from a fixed seed (tests/fuzz/run.sh): the
# same work on any machine, however loaded. RUNS lowers TAVRO_FUZZ_RUNS for a target whose
# every input is costly (one that builds a window per input). fuzz/<name>.seeds lists the seed folders for the
# longer exploration of scripts/fuzz.
function(tavro_add_fuzzer name)
    if(NOT TAVRO_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_RUNS)
        set(F_RUNS ${TAVRO_FUZZ_RUNS})
    endif()
    add_executable(${name} ${F_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})
    set(run ${CMAKE_SOURCE_DIR}/tests/fuzz/run.sh)
    set(args $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus
        ${CMAKE_BINARY_DIR}/fuzz/findings/${name}- ${F_CORPUS})
    set(env TAVRO_FUZZ_RUNS=${F_RUNS} QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)
    add_test(NAME ${name} COMMAND ${run} replay ${args})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900 ENVIRONMENT "${env}")
    string(REPLACE ";" "\n" seeds "${F_CORPUS}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${seeds}\n")
endfunction()

# tavro_test_code_at_O1(): the test programs' own sources (those under tests/) are optimised
# at -O1 in the optimised builds. That code only drives the code under test, which keeps the
# build's own level wherever it is compiled; -O1 takes a quarter to a third less compile
# time than -O2 there. Called once every test is defined.
function(tavro_test_code_at_O1)
    set(option "$<$<CONFIG:RelWithDebInfo,Release>:-O1>")
    tavro_targets_in(${CMAKE_SOURCE_DIR}/tests targets)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(dir ${t} SOURCE_DIR)
        get_target_property(sources ${t} SOURCES)
        foreach(src IN LISTS sources)
            if(src MATCHES "[$]<" OR NOT src MATCHES "[.](cpp|cc|cxx|c)$")
                continue()
            endif()
            get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${dir}")
            string(FIND "${path}" "${CMAKE_SOURCE_DIR}/tests/" at)
            if(NOT at EQUAL 0)
                continue()
            endif()
            # A source two test programs of one folder share has its options once.
            get_property(opts SOURCE "${path}" TARGET_DIRECTORY ${t} PROPERTY COMPILE_OPTIONS)
            if(NOT option IN_LIST opts)
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${t} APPEND PROPERTY
                    COMPILE_OPTIONS "${option}")
            endif()
        endforeach()
    endforeach()
endfunction()
