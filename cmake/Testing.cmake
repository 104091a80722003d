find_package(GTest REQUIRED)
include(GoogleTest)

# orvala_test(<name> LABEL unit|integration|gui SOURCES ... LIBRARIES ... [DEFINITIONS ...] [DEPENDS ...] [OWN_MAIN])
# Every case runs in a process of its own. Suites named *Threads also run under ThreadSanitizer.
function(orvala_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "LABEL" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE test_common ${ARG_LIBRARIES})
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test-bin)
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120)
endfunction()

# orvala_fuzzer(<name> <library>...) builds fuzz/<name>.cpp, whose seeds are in fuzz/corpus/<name>/.
# With libFuzzer the test fuzzes for a fixed time; without it, it replays the seeds.
set(ORVALA_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs")
add_custom_target(fuzzers)
function(orvala_fuzzer name)
    set(target fuzz_${name})
    set(seeds ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    add_executable(${target} ${name}.cpp)
    target_link_libraries(${target} PRIVATE ${ARGN})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test-bin)
    add_dependencies(fuzzers ${target})
    if(ORVALA_LIBFUZZER)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        # libFuzzer writes what it finds into the first folder: keep that out of the source tree.
        set(found ${CMAKE_CURRENT_BINARY_DIR}/found/${name})
        file(MAKE_DIRECTORY ${found})
        add_test(NAME fuzz.${name} COMMAND ${target} -max_total_time=${ORVALA_FUZZ_SECONDS} -timeout=20
            -close_fd_mask=1 ${found} ${seeds})
    else()
        target_sources(${target} PRIVATE replay_main.cpp)
        target_link_libraries(${target} PRIVATE platform)
        add_test(NAME fuzz.${name} COMMAND ${target} ${seeds})
    endif()
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()

# orvala_benchmark(<name> SOURCES ... LIBRARIES ... [DEFINITIONS ...] [DEPENDS ...]): bench/run runs them all.
function(orvala_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_LIBRARIES})
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench-bin)
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
endfunction()

# orvala_node_tests(<label> <name>...) runs each <name>.test.js of the folder against the real agent process.
find_program(NODE_PROGRAM node REQUIRED)
function(orvala_node_tests label)
    foreach(name ${ARGN})
        add_test(NAME ${label}.${name} COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.test.js)
        set_tests_properties(${label}.${name} PROPERTIES
            LABELS ${label} TIMEOUT 900 COST 100 ENVIRONMENT ORVALA_BUILD=${PROJECT_BINARY_DIR})
    endforeach()
endfunction()
