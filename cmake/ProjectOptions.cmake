# Compiler flags shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# mold links the many test programs in a fraction of the default linker's time.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

include_directories(${PROJECT_SOURCE_DIR})

add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
                    -Wimplicit-fallthrough)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# The presets compile the sources of a target together, a few at a time (unity build): most of
# a source's time goes to the same heavy headers. GCC then takes a type in an unnamed namespace
# of an included source for one of a header and warns that a derived type (a test fixture's
# tests) has other linkage; no header is involved, so the warning is off in that build.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

if(SANITIZE)
  list(JOIN SANITIZE "," _san)
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()

# A fuzz build gives every project target libFuzzer's coverage, so that a fuzz target sees
# the edges of the libraries it reaches and not only its own harness; the fuzz targets add
# the fuzzer's main when they link (project_fuzzer).
if(BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BUILD_FUZZERS needs clang (libFuzzer); the compiler is ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Every folder adds its sub-folders that hold a CMakeLists.txt, except its tests/,
# which the folder's own CMakeLists.txt adds.
function(add_child_directories)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt"
       AND NOT _child STREQUAL "tests")
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()
