# Writes the changelog of the native package, usr/share/doc/pardova/changelog.gz, into the
# installation being made: one entry with the package's version and the time it is made
# (SOURCE_DATE_EPOCH, when set, fixes that time). Run by the package's install step with
# `version`, `commit` (empty outside a git checkout) and `maintainer` set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(commit)
  set(change "Built from commit ${commit}.")
else()
  set(change "Built from the sources of version ${version}.")
endif()
set(doc "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/doc/pardova")
file(MAKE_DIRECTORY "${doc}")
file(WRITE "${doc}/changelog" "pardova (${version}) unstable; urgency=medium

  * ${change}

 -- ${maintainer}  ${date}
")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${doc}/changelog")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${doc}/changelog.gz")
message(STATUS "Installing: ${doc}/changelog.gz")
