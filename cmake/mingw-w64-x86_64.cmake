# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers (g++-mingw-w64-x86-64),
# the variant with POSIX threads, so that std::thread and std::mutex work as on Linux.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KIRLO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIRLO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIRLO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KIRLO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${KIRLO_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KIRLO_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries come from the cross tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KIRLO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One standalone program: the C++ runtime, libgcc and winpthreads linked in, so that nothing
# but the system's own DLLs need to lie beside kirlo.exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The Unicode Win32 API (the W functions), Windows 7 and later, no min/max macros.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -DNOMINMAX -D_WIN32_WINNT=0x0601")

# Test programs run under Wine (cmake/wine-run.sh chooses the prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
