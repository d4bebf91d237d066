# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread and std::mutex need).
#   scripts/build build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tamri_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tamri_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tamri_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tamri_mingw}-windres)

# Libraries and headers come from the mingw tree only, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${tamri_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
