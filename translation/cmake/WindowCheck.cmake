# The completeness check of the shipped texts runs over every window registered for it.
#
# A window's tests register it with
#   pardova_add_window_check(SOURCES register_my_window.cpp LIBS pardova_gui [TEXTS extra.txt])
# where the source holds PARDOVA_CHECK_WINDOW(...) (gui/base/WindowRegistry.h), and TEXTS names
# text files beside the shipped ones (only for windows that are not shipped, as test windows).
# The check's executable is made from all registrations once every test folder has been read.
function(pardova_add_window_check)
  cmake_parse_arguments(W "" "" "SOURCES;LIBS;TEXTS" ${ARGN})
  foreach(s ${W_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY PARDOVA_WINDOW_CHECK_SOURCES ${abs})
  endforeach()
  foreach(t ${W_TEXTS})
    get_filename_component(abs ${t} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY PARDOVA_WINDOW_CHECK_TEXTS ${abs})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PARDOVA_WINDOW_CHECK_LIBS ${W_LIBS})
endfunction()

# Called once, deferred to the end of tests/ (see tests/translation/CMakeLists.txt).
function(pardova_define_window_check)
  get_property(check_source GLOBAL PROPERTY PARDOVA_WINDOW_CHECK_MAIN)
  get_property(sources GLOBAL PROPERTY PARDOVA_WINDOW_CHECK_SOURCES)
  get_property(texts GLOBAL PROPERTY PARDOVA_WINDOW_CHECK_TEXTS)
  get_property(libs GLOBAL PROPERTY PARDOVA_WINDOW_CHECK_LIBS)
  if(sources)
    list(REMOVE_DUPLICATES sources)
  endif()
  if(libs)
    list(REMOVE_DUPLICATES libs)
  endif()
  pardova_add_test(test_translation_completeness
    SOURCES ${check_source} ${sources}
    LIBS pardova_guibase pardova_common Qt6::Test ${libs}
    QT_GUI)
  string(REPLACE ";" "|" shipped "${PARDOVA_TEXT_FILES}")
  string(REPLACE ";" "|" extra "${texts}")
  target_compile_definitions(test_translation_completeness PRIVATE
    PARDOVA_SHIPPED_TEXTS="${shipped}" PARDOVA_EXTRA_TEXTS="${extra}")
  get_filename_component(check_dir ${check_source} DIRECTORY)
  target_include_directories(test_translation_completeness PRIVATE ${check_dir})
  set_target_properties(test_translation_completeness PROPERTIES AUTOMOC ON)
  add_dependencies(test_translation_completeness pardova_language_data pardova_data)
endfunction()
