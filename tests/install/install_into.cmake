# Installs the build tree BUILD into a fresh DESTDIR under the prefix /usr, as the Debian
# package lays it out.
file(REMOVE_RECURSE ${DESTDIR})
file(MAKE_DIRECTORY ${DESTDIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DESTDIR}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
