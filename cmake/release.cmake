# Both Windows programs' version resource and, in the i686 tree, the integrators' package.
# Included from the top-level CMakeLists.txt once the programs' targets exist.
enable_language(RC)

set(TOLVERA_VERSION_DIR ${CMAKE_BINARY_DIR}/version)
set(TOLVERA_VERSION_HEADER ${TOLVERA_VERSION_DIR}/tolvera_version.h)
set(TOLVERA_VERSION_FILE ${TOLVERA_VERSION_DIR}/version.txt)
# Run at every build, since a commit changes the version without CMake knowing; version.cmake
# rewrites its files only when the version changes, and the byproducts let Ninja see that.
add_custom_target(tolvera_version
  COMMAND ${CMAKE_COMMAND} -DPROJECT_VERSION=${PROJECT_VERSION}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${TOLVERA_VERSION_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/version.cmake
  BYPRODUCTS ${TOLVERA_VERSION_HEADER} ${TOLVERA_VERSION_FILE}
  COMMENT "Version from the project and the git checkout"
  VERBATIM)

function(tolvera_version_resource target description)
  set(rc ${TOLVERA_VERSION_DIR}/${target}.rc)
  file(GENERATE OUTPUT ${rc} CONTENT "#include \"tolvera_version.h\"
#define TOLVERA_FILE_DESCRIPTION \"${description}\"
#define TOLVERA_ORIGINAL_FILENAME \"$<TARGET_FILE_NAME:${target}>\"
#include \"${PROJECT_SOURCE_DIR}/src/win32/version.rc\"
")
  target_sources(${target} PRIVATE ${rc})
  # windres reports no header dependencies of its own.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS
                              "${TOLVERA_VERSION_HEADER};${PROJECT_SOURCE_DIR}/src/win32/version.rc")
  add_dependencies(${target} tolvera_version)
endfunction()

tolvera_version_resource(TolveraManager "Tolvera fullscreen manager")
if(TARGET tolvera_standin)
  tolvera_version_resource(tolvera_standin "Tolvera stand-in game: workbench and field check")
  # The field check names its own version in its report.
  target_include_directories(tolvera_standin PRIVATE ${TOLVERA_VERSION_DIR})
endif()

# The package ships the 32-bit programs only. It is remade at every build (a strip and a zip
# of about 1 MiB), so that it always holds what the tree last built, under that version.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND TARGET tolvera_standin)
  set(TOLVERA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package CACHE PATH
      "Folder of the integrators' package, TolveraManager-<version>-win32.zip")
  add_custom_target(tolvera_package ALL
    COMMAND ${CMAKE_COMMAND} -DVERSION_FILE=${TOLVERA_VERSION_FILE} -DSTRIP=${CMAKE_STRIP}
            -DPROGRAMS=$<TARGET_FILE:TolveraManager>,$<TARGET_FILE:tolvera_standin>
            -DSTAGE_DIR=${CMAKE_BINARY_DIR}/package-stage -DOUTPUT_DIR=${TOLVERA_PACKAGE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/package.cmake
    VERBATIM)
  add_dependencies(tolvera_package TolveraManager tolvera_standin tolvera_version)
endif()
