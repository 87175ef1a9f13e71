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

# zelvo_tests(NAME [DEPS targets...] [SHARDS n])
#   One GoogleTest binary from every *.cpp in the calling folder's tests/, run by CTest.
#   SHARDS splits a long binary into n CTest entries (GoogleTest's own sharding),
#   so its tests run beside each other and beside the other binaries.
function(zelvo_tests name)
  cmake_parse_arguments(A "" "SHARDS" "DEPS" ${ARGN})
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
  zelvo_test_paths(${name} testOutputDir ${CMAKE_CURRENT_BINARY_DIR} testSourceDir ${CMAKE_CURRENT_SOURCE_DIR}
                   projectSourceDir ${PROJECT_SOURCE_DIR})
  if(A_SHARDS GREATER 1)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}_${i} PROPERTIES TIMEOUT 900
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  endif()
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

# zelvo_build_paths(TARGET NAMESPACE ns HEADER header PATHS fn value [fn value]...)
#   Compiles into TARGET a generated source that defines, in namespace ns, each
#   `const char* fn()` returning value (generator expressions allowed). Build
#   paths stay out of the compile flags this way: a clone in another folder
#   then misses the cache only on this one small source.
function(zelvo_build_paths target)
  cmake_parse_arguments(A "" "NAMESPACE;HEADER" "PATHS" ${ARGN})
  set(body "")
  set(pairs ${A_PATHS})
  list(GET pairs 0 first)
  while(pairs)
    list(POP_FRONT pairs fn value)
    string(APPEND body "const char* ${fn}() { return \"${value}\"; }\n")
  endwhile()
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_${first}.cpp)
  file(GENERATE OUTPUT ${src} CONTENT
       "// Generated by CMake: where this build keeps its folders and programs.\n#include \"${A_HEADER}\"\nnamespace ${A_NAMESPACE} {\n${body}}\n")
  target_sources(${target} PRIVATE ${src})
  set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# zelvo_test_paths(TARGET [fn value]...)
#   Paths a test binary may ask for through platform/testing/build_paths.h.
function(zelvo_test_paths target)
  zelvo_build_paths(${target} NAMESPACE platform::testing HEADER platform/testing/build_paths.h PATHS ${ARGN})
endfunction()
