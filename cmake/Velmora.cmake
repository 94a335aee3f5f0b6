# velmora_library(<target> DEPS <targets...>)
# One static library per source folder, made of every .cpp file in it.
function(velmora_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        # A folder whose classes are still to come: keep the target so others can link it.
        set(sources "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
        file(WRITE "${sources}" "")
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY VELMORA_LIBRARIES ${target})
endfunction()

# velmora_test(<name> [SHARDS <n>] DEPS <targets...>)
# One test program per test folder, made of every .cpp file in it, linked with the
# shared test support (tests/support). SHARDS splits a long program's run into n
# tests <name>_0 ... (GoogleTest's sharding: every test runs in exactly one), which
# ctest runs side by side.
function(velmora_test name)
    cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} velmora_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE VELMORA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    if(ARG_SHARDS AND ARG_SHARDS GREATER 1)
        math(EXPR last "${ARG_SHARDS} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${name}_${shard} COMMAND ${name})
            set_tests_properties(${name}_${shard} PROPERTIES ENVIRONMENT
                "${VELMORA_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENVIRONMENT}")
    endif()
endfunction()

# velmora_memory_tests(<program> <filter>)
# The tests of a test program that hold an operation's resident growth to what it
# checked (the GoogleTest filter, such as "DecodeMemory.*") run as a test of their own,
# <program>_memory, and are left out of the program's other runs. Under
# AddressSanitizer that test keeps no quarantine (as memory_group_ops.sh): freed blocks
# would wait in it resident (up to 256 MB by default), so an operation that frees as
# it goes would grow by all it ever freed.
function(velmora_memory_tests program filter)
    add_test(NAME ${program}_memory COMMAND ${program} --gtest_filter=${filter})
    set(environment "${VELMORA_TEST_ENVIRONMENT}")
    if(VELMORA_SANITIZE AND NOT VELMORA_SANITIZE STREQUAL "thread")
        list(APPEND environment
             "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
    endif()
    set_tests_properties(${program}_memory PROPERTIES ENVIRONMENT "${environment}")
    get_directory_property(tests TESTS)
    foreach(test IN LISTS tests)
        if(test STREQUAL program OR test MATCHES "^${program}_[0-9]+$")
            set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")
        endif()
    endforeach()
endfunction()

# velmora_window_test(<name> <script> [TIMEOUT <seconds>] [PROCESSORS <n>] ARGS <args...>)
# A test that drives a window in an X server of its own: runs the script beside this
# CMakeLists.txt with bash and the arguments (program files as $<TARGET_FILE:...>).
# Each script's session starts its own Xvfb on a free display, so window tests run
# side by side. Labelled "window" (ctest -L window runs just these); exit 77 skips
# (no Xvfb); leaks are checked with the suppressions of Qt's own. The programs it
# names are built by the target velmora_window_programs (a plain build of just the
# window tests builds that).
# A window test keeps its X server, the program and its grabs busy at once: it
# counts as two processors (ctest -j8 runs four beside the unit tests, not eight),
# and it may take 300 s, for a busy machine runs it several times slower than an
# idle one (none takes over 120 s alone; split a longer script into parts).
function(velmora_window_test name script)
    cmake_parse_arguments(ARG "" "TIMEOUT;PROCESSORS" "ARGS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 2)
    endif()
    add_test(NAME ${name} COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/${script}" ${ARG_ARGS})
    if(NOT TARGET velmora_window_programs)
        add_custom_target(velmora_window_programs)
    endif()
    string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" programs "${ARG_ARGS}")
    foreach(program IN LISTS programs)
        string(REGEX REPLACE "^\\$<TARGET_FILE:([^>]+)>$" "\\1" program "${program}")
        add_dependencies(velmora_window_programs ${program})
    endforeach()
    set_tests_properties(${name} PROPERTIES
        LABELS window
        PROCESSORS ${ARG_PROCESSORS}
        SKIP_RETURN_CODE 77
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endfunction()
