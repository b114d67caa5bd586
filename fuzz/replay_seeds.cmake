# Runs a fuzz target once on every seed in SEED_FOLDERS (a list of folders): given files rather
# than folders, libFuzzer runs each once, whole, and stops with a failure at the first that
# crashes, hangs or trips a sanitizer. A target without seeds fails too: it would test nothing.
#   cmake -DFUZZ_TARGET=<program> -DSEED_FOLDERS=<folder>[;<folder>...] -P replay_seeds.cmake
set(seeds)
foreach(folder IN LISTS SEED_FOLDERS)
    if(folder)
        file(GLOB found LIST_DIRECTORIES false "${folder}/*")
        list(APPEND seeds ${found})
    endif()
endforeach()
if(NOT seeds)
    message(FATAL_ERROR "no seeds in ${SEED_FOLDERS}")
endif()
list(SORT seeds)
list(LENGTH seeds count)
message(STATUS "${count} seeds")
execute_process(COMMAND ${FUZZ_TARGET} -timeout=60 -rss_limit_mb=2048 ${seeds} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZ_TARGET} failed on a seed: ${result}")
endif()
