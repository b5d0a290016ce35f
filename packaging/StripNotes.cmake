# Run by cpack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS). CPACK_STRIP_FILES
# has taken the symbols out of the programs and libraries; this also takes out the compiler's
# .comment and the .note section, which nothing reads at run time, as Debian's own tools do.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # ELF
    continue()
  endif()
  execute_process(COMMAND "${CPACK_PARDOVA_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CPACK_PARDOVA_STRIP} failed on ${file}")
  endif()
endforeach()
