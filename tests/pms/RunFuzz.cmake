# Runs the PMS record fuzzer on a fresh copy of the seed corpus in the build folder:
#   cmake -DFUZZER=binary -DCORPUS=seed-folder -DWORK=work-folder -P RunFuzz.cmake
# New inputs and any crash file land in WORK, never in the source tree.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CORPUS}/ DESTINATION ${WORK}/corpus NO_SOURCE_PERMISSIONS)
# A quarantine of 1 MB instead of 256 MB: freed memory still waits there for some thirty inputs
# (one takes some 30 KB), and the run needs far less memory and some time less (options of the
# caller's own come after it and win).
set(ENV{ASAN_OPTIONS} "quarantine_size_mb=1:$ENV{ASAN_OPTIONS}")
execute_process(
  COMMAND ${FUZZER} -runs=300000 -seed=20240501 -max_len=8192 -timeout=10 -artifact_prefix=${WORK}/
    ${WORK}/corpus
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the PMS record fuzzer failed (${result}); the input that failed is in ${WORK}")
endif()
