# The installed program, as a package puts it: installed into a scratch
# prefix, run in a scratch folder with its answers piped in and no COMSPEC,
# it must find its interpreter off the PATH and convert the sample.
# Run as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -P install_test.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/work)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${SCRATCH}/prefix
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "install failed: ${installed}")
endif()
foreach(file bin/karvelo lib/karvelo/karvelo-command share/man/man1/karvelo.1.gz
             share/doc/karvelo/copyright share/doc/karvelo/changelog.Debian.gz)
  if(NOT EXISTS ${SCRATCH}/prefix/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(EXISTS ${SCRATCH}/prefix/bin/karvelo-command)
  message(FATAL_ERROR "karvelo-command is installed on the PATH")
endif()
file(COPY ${SOURCE_DIR}/data/out.brd ${SOURCE_DIR}/examples/sample.ans DESTINATION ${SCRATCH}/work)
file(WRITE ${SCRATCH}/answers "sample.ans\nsample.brd\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=COMSPEC ${SCRATCH}/prefix/bin/karvelo
                WORKING_DIRECTORY ${SCRATCH}/work INPUT_FILE ${SCRATCH}/answers
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "Conversion successful\\.")
  message(FATAL_ERROR "the installed program did not convert (status ${status}):\n${output}")
endif()
file(SIZE ${SCRATCH}/work/sample.brd size)
if(size LESS 4547)
  message(FATAL_ERROR "board of ${size} bytes")
endif()
file(REMOVE_RECURSE ${SCRATCH})
