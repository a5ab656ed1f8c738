# Run at every build (cmake -P): works out the version that both programs carry and the package
# is named after, and writes it to OUTPUT_DIR as tolvera_version.h and version.txt.
#
# The version is the project's (PROJECT_VERSION), and in a git checkout "+" and the commit, with
# "-dirty" when tracked files differ from it: 1.0.0+5fe6a95, 1.0.0+5fe6a95-dirty. Tags are left
# out of it on purpose, so that one name always means one commit. Outside a checkout (a source
# archive) it is the project's version alone.
#
# Both files are rewritten only when the version changes, so a build at the same commit
# compiles and links nothing again.
cmake_minimum_required(VERSION 3.25)

set(version ${PROJECT_VERSION})
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  RESULT_VARIABLE result OUTPUT_VARIABLE toplevel ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH ${SOURCE_DIR} source)
  # A source archive unpacked inside some other checkout must not take that checkout's commit.
  if(result EQUAL 0 AND toplevel STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --always --dirty --abbrev=7
                            --exclude=*
                    RESULT_VARIABLE result OUTPUT_VARIABLE describe ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "git describe failed in ${SOURCE_DIR}")
    endif()
    string(APPEND version "+${describe}")
  endif()
endif()

string(REPLACE "." ", " TOLVERA_VERSION_NUMBERS "${PROJECT_VERSION}")
set(TOLVERA_VERSION_NUMBERS "${TOLVERA_VERSION_NUMBERS}, 0")
set(TOLVERA_VERSION ${version})
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${OUTPUT_DIR}/tolvera_version.h @ONLY)
file(CONFIGURE OUTPUT ${OUTPUT_DIR}/version.txt CONTENT "${version}\n")
