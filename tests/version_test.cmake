# The version is one string everywhere: what `karvelo --version` says, the
# manual page's title line and the top entry of the package's changelog.
# Run as: cmake -DPROGRAM=... -DVERSION=... -DRELEASE=... -DMANUAL=... -DCHANGELOG=... -P version_test.cmake
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said STREQUAL "karvelo ${VERSION}\n")
  message(FATAL_ERROR "--version said '${said}' (status ${status}), not 'karvelo ${VERSION}'")
endif()
file(STRINGS ${MANUAL} title REGEX "^\\.TH ")
if(NOT title MATCHES "\"karvelo ${VERSION}\"")
  message(FATAL_ERROR "the manual page's title is '${title}', not for karvelo ${VERSION}")
endif()
file(STRINGS ${CHANGELOG} entries REGEX "^karvelo \\(")
list(GET entries 0 latest)
if(NOT latest MATCHES "^karvelo \\(${VERSION}-${RELEASE}\\) ")
  message(FATAL_ERROR "the changelog's latest entry is '${latest}', not ${VERSION}-${RELEASE}")
endif()
