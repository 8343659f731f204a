# dvr_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL])
# Builds one GoogleTest executable and registers each of its tests with CTest. SERIAL runs its
# tests alone, for tests that own the machine (the display, a single-instance lock).
# Every test executable also joins tests_<top folder> (tests_engine, tests_codec, ...) and its
# tests carry the top folder as a label, so a partial build can build and run one subsystem's
# suites and nothing else.
function(dvr_add_test name)
  if(NOT DVR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} dvr_testing_support GTest::gtest GTest::gtest_main Threads::Threads)
  # Flags for the test programs' own sources only, after the build type's (CI compiles them at
  # a lower optimisation: the code under test keeps the build's).
  if(DVR_TEST_CODE_FLAGS)
    target_compile_options(${name} PRIVATE ${DVR_TEST_CODE_FLAGS})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  if(NOT TARGET tests_${top})
    add_custom_target(tests_${top})
  endif()
  add_dependencies(tests_${top} ${name})
  get_property(folderLabels DIRECTORY PROPERTY LABELS)
  if(NOT top IN_LIST folderLabels)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${top})
  endif()
  set(props TIMEOUT 300)
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# dvr_optimise_hot(<target>)
# Compiles a target whose loops dominate the engine's time (the codec) at -O3 in every build
# type but Debug: measured 10-20% faster than -O2 there, with identical output.
function(dvr_optimise_hot target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
endfunction()

# dvr_add_no_display_test(<test program>)
# Runs a window test program with a display that cannot be reached: its tests must skip, and the
# program must end with success rather than abort while the GUI library cleans up.
function(dvr_add_no_display_test program)
  if(NOT DVR_TESTS)
    return()
  endif()
  add_test(NAME ${program}.SkipsCleanlyWithoutADisplay
           COMMAND ${CMAKE_COMMAND} -E env DISPLAY=:65000 $<TARGET_FILE:${program}>)
  get_property(folderLabels DIRECTORY PROPERTY LABELS)
  set_tests_properties(${program}.SkipsCleanlyWithoutADisplay PROPERTIES TIMEOUT 60 LABELS "${folderLabels}")
endfunction()

# dvr_add_without_tool_test(<name> TOOL <program> COMMAND <command...>)
# Runs a test command where the program a test needs (ffprobe, sqlite3, Xvfb, ...) is not
# installed: the tests that need it must skip, saying why, and none may fail or pass unchecked
# (skipped itself when they skip for another reason).
function(dvr_add_without_tool_test name)
  if(NOT DVR_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TOOL" "COMMAND" ${ARGN})
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/platform/core/testing/scripts/without-tool.sh ${T_TOOL} ${T_COMMAND})
  get_property(folderLabels DIRECTORY PROPERTY LABELS)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS "${folderLabels}" SKIP_RETURN_CODE 77)
endfunction()
