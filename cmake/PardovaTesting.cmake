# pardova_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [QT] [QT_GUI] [RESOURCE_LOCK name])
# One GoogleTest executable, its cases discovered by CTest one by one.
# QT gives the test a QCoreApplication; QT_GUI a QApplication on the offscreen platform, so
# window tests need no display. RESOURCE_LOCK keeps the cases from running at the same time as
# other cases holding the same lock (for instance "pcsc": one pcscd for the whole test run).
function(pardova_add_test name)
  cmake_parse_arguments(T "QT;QT_GUI" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(main GTest::gtest_main)
  set(env "PARDOVA_BIN_DIR=${PARDOVA_BIN_DIR}")
  if(T_QT_GUI)
    set(main pardova_testmain_gui)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  elseif(T_QT)
    set(main pardova_testmain_qt)
  endif()
  target_link_libraries(${name} PRIVATE pardova_cfg pardova_testsupport ${T_LIBS} ${main} GTest::gtest GTest::gmock)
  # Tests may write plain string literals where the product must say which encoding it means.
  target_compile_options(${name} PRIVATE -UQT_NO_CAST_FROM_ASCII -UQT_NO_CAST_TO_ASCII)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    INSTALL_RPATH "$ORIGIN/../bin")
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 ${lock})
endfunction()
