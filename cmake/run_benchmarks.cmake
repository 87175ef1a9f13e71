# Runs every benchmark (ZV_BENCH_0 .. ZV_BENCH_<ZV_BENCH_COUNT-1>, each
# "name=program") one after the other, all of them even when one fails, and
# fails at the end naming each benchmark that exited non-zero (one that
# missed its own check, see platform/testing/bench_main.h, or crashed).
set(failed)
math(EXPR last "${ZV_BENCH_COUNT} - 1")
foreach(i RANGE ${last})
  string(REPLACE "=" ";" entry "${ZV_BENCH_${i}}")
  list(GET entry 0 name)
  list(GET entry 1 program)
  message("== ${name}")
  execute_process(COMMAND ${program} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failed "${name} (${rc})")
  endif()
endforeach()
if(failed)
  list(JOIN failed ", " names)
  message(FATAL_ERROR "benchmarks that failed: ${names}")
endif()
