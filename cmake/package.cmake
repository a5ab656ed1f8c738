# Run by the tolvera_package target (cmake -P): writes OUTPUT_DIR/TolveraManager-<version>-win32.zip
# with the PROGRAMS (comma-separated, stripped), README.txt and SHA256SUMS, and removes any
# older package from OUTPUT_DIR.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${VERSION_FILE} TOLVERA_VERSION LIMIT_COUNT 1)
file(REMOVE_RECURSE ${STAGE_DIR})
file(MAKE_DIRECTORY ${STAGE_DIR})

# Notepad before Windows 10 1809 shows a file without carriage returns as one line.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${STAGE_DIR}/README.txt @ONLY
               NEWLINE_STYLE WIN32)
function(read_u32 file offset out)
  file(READ ${file} hex OFFSET ${offset} LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" hex "${hex}")
  math(EXPR value "0x${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

set(files README.txt)
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  get_filename_component(name ${program} NAME)
  # strip writes the time of the strip into the PE header unless SOURCE_DATE_EPOCH says
  # otherwise: keep the link's own time, which Windows' error reports name the module by, and
  # which makes a packaged program the same file at every packaging.
  read_u32(${program} 60 header)
  math(EXPR at "${header} + 8")
  read_u32(${program} ${at} linked)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${linked}
                          ${STRIP} -o ${STAGE_DIR}/${name} ${program} COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND files ${name})
endforeach()

set(sums "")
foreach(name IN LISTS files)
  file(SHA256 ${STAGE_DIR}/${name} hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${STAGE_DIR}/SHA256SUMS "${sums}")

set(zip ${OUTPUT_DIR}/TolveraManager-${TOLVERA_VERSION}-win32.zip)
file(MAKE_DIRECTORY ${OUTPUT_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip}.part --format=zip ${files} SHA256SUMS
                WORKING_DIRECTORY ${STAGE_DIR} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB older ${OUTPUT_DIR}/TolveraManager-*-win32.zip)
if(older)
  file(REMOVE ${older})
endif()
file(RENAME ${zip}.part ${zip})
message(STATUS "Package: ${zip}")
