# Shared by the MinGW-w64 toolchain files; TOLVERA_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)
# The -posix compilers, because GoogleTest for Windows needs std::mutex.
set(CMAKE_C_COMPILER ${TOLVERA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVERA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVERA_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${TOLVERA_MINGW_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${TOLVERA_MINGW_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVERA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Every Windows program of the project stands alone: no libgcc, libstdc++ or winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
