# pardova_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [QT_GUI])
# One GoogleTest executable, its cases discovered by CTest one by one.
# QT_GUI runs it on the offscreen platform so window tests need no display.
function(pardova_add_test name)
  cmake_parse_arguments(T "QT_GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE pardova_cfg pardova_testsupport ${T_LIBS} GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(env "PARDOVA_BIN_DIR=${PARDOVA_BIN_DIR}")
  if(T_QT_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
