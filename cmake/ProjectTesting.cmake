# Test helpers.
#
#   project_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS threaded ...] [QT | WIDGETS])
#     one GoogleTest executable; its tests are discovered at test time and carry the labels.
#     Label threaded marks tests of threaded code: the ThreadSanitizer build runs only those.
#     QT: its main makes one QCoreApplication for all tests; WIDGETS: one QApplication.
#
#   project_xvfb_test(target)
#     runs a widget test executable once more in real windows: under Xvfb with the xcb
#     platform (label xvfb), when xvfb-run is installed and the build has no sanitizer.
#
#   project_fuzzer(name SOURCES fuzz.cpp LIBS lib SEEDS dir)
#     a fuzz target defining LLVMFuzzerTestOneInput, its seed corpus the folder SEEDS beside
#     its tests. With BUILD_FUZZERS (clang) it is a libFuzzer binary that ctest runs for
#     FUZZ_SECONDS from the seeds, writing what it finds to <name>.corpus in the build (never
#     to the seeds: scripts/fuzz-minimise folds it in); otherwise it links a fixed-seed
#     mutation driver and ctest runs a bounded number of inputs. Both carry the label fuzz.

find_package(GTest REQUIRED)
include(GoogleTest)

function(_project_test_wanted out labels)
  if(TEST_LABEL_FILTER STREQUAL "" OR TEST_LABEL_FILTER IN_LIST labels)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(project_gtest name)
  cmake_parse_arguments(A "QT;WIDGETS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  _project_test_wanted(_want "${A_LABELS}")
  if(NOT _want)
    return()
  endif()
  if(A_WIDGETS)
    set(_main platform_testing_widgets)
  elseif(A_QT)
    set(_main platform_testing_qt)
  else()
    set(_main GTest::gtest_main)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest ${_main})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

find_program(XVFB_RUN xvfb-run)

function(project_xvfb_test target)
  if(NOT TARGET ${target} OR NOT XVFB_RUN OR SANITIZE)
    return()
  endif()
  add_test(NAME ${target}_xvfb
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${target}>)
  # One X server at a time: xvfb-run picks its display number by looking, not by locking.
  set_tests_properties(${target}_xvfb PROPERTIES LABELS xvfb TIMEOUT 300 RESOURCE_LOCK xvfb
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endfunction()

function(project_fuzzer name)
  cmake_parse_arguments(A "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  _project_test_wanted(_want "fuzz")
  if(NOT _want)
    return()
  endif()
  if(NOT A_SEEDS OR NOT IS_DIRECTORY "${A_SEEDS}")
    message(FATAL_ERROR "fuzz target ${name} needs its seed folder (SEEDS), not '${A_SEEDS}'")
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(BUILD_FUZZERS)
    # The libraries are already instrumented (ProjectOptions.cmake); the harness links
    # libFuzzer's main.
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(_corpus "${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus")
    file(MAKE_DIRECTORY "${_corpus}")
    # One input takes milliseconds; the per-input limit is generous so that a stall of a
    # loaded machine is not taken for a hang, which it still catches.
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${FUZZ_SECONDS} -timeout=30 "${_corpus}" "${A_SEEDS}")
  else()
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/fuzz_driver.cpp")
    add_test(NAME ${name} COMMAND ${name} ${A_SEEDS})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
