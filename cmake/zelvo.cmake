# zelvo_unity(TARGET)
#   Compiles the target's sources in unity batches. File-local names (anonymous
#   namespaces, statics) must therefore be unique within a folder: name them
#   after the file or put them in a namespace of the file's own.
function(zelvo_unity target)
  if(ZELVO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${ZELVO_UNITY_BATCH})
    # Inside a batch every source counts as included, so a class holding a
    # file-local type would be reported as if it were in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# zelvo_library(NAME [DEPS targets...] [SOURCES files...])
#   A static library from every *.cpp in the calling folder (not its tests/).
function(zelvo_library name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    # Header-only part (or one still being written).
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  zelvo_unity(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# zelvo_tests(NAME [DEPS targets...])
#   One GoogleTest binary from every *.cpp in the calling folder's tests/, run by CTest.
function(zelvo_tests name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # Test code is mostly template instantiation; -Og halves its cost and
  # still runs the same code.
  target_compile_options(${name} PRIVATE -Wall -Wextra -Og)
  zelvo_unity(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} platform_testing GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# zelvo_benchmark(NAME SOURCES files... DEPS targets...)
function(zelvo_benchmark name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  foreach(src ${A_SOURCES})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src} AND NOT EXISTS ${src})
      return()
    endif()
  endforeach()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  # Listed for the run_benchmarks target (`make bench`).
  set_property(GLOBAL APPEND PROPERTY ZELVO_BENCHMARKS ${name})
endfunction()

# zelvo_benchmark_runner()
#   After every folder is added: the target run_benchmarks builds and runs
#   each benchmark declared with zelvo_benchmark, one after the other.
function(zelvo_benchmark_runner)
  get_property(benches GLOBAL PROPERTY ZELVO_BENCHMARKS)
  set(cmds)
  foreach(b ${benches})
    list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E echo "== ${b}" COMMAND $<TARGET_FILE:${b}>)
  endforeach()
  if(NOT cmds)
    set(cmds COMMAND ${CMAKE_COMMAND} -E echo "no benchmarks: Google Benchmark (libbenchmark-dev) was not found")
  endif()
  add_custom_target(run_benchmarks ${cmds} USES_TERMINAL VERBATIM)
  if(benches)
    add_dependencies(run_benchmarks ${benches})
  endif()
endfunction()

# zelvo_subsystem(NAME)
#   For a subsystem folder split into parts (foundation/log, foundation/db, ...):
#   adds every sub-folder that has a CMakeLists.txt and makes NAME an interface
#   target linking all the part libraries (each part names itself NAME_<part>).
function(zelvo_subsystem name)
  file(GLOB subs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  add_library(${name} INTERFACE)
  foreach(sub ${subs})
    if(IS_DIRECTORY ${sub} AND EXISTS ${sub}/CMakeLists.txt)
      get_filename_component(part ${sub} NAME)
      add_subdirectory(${sub})
      if(TARGET ${name}_${part})
        target_link_libraries(${name} INTERFACE ${name}_${part})
      endif()
    endif()
  endforeach()
endfunction()
