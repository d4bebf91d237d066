# What the Windows build (mingw-w64, see toolchain-mingw64.cmake) needs beyond
# the portable settings: Win32 API settings, a fully static link, and the
# libraries from the mingw tree, found directly since pkg-config describes
# the host's libraries only.

enable_language(RC)

# Wide Win32 API throughout; no min/max macros breaking std::min; Windows 10.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                        _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# libgcc, libstdc++, winpthread, libgcrypt, libgpg-error and zlib all linked
# in, so the programs need no DLL beside them but the system's.
add_link_options(-static)

find_library(TAMRI_WIN_GCRYPT NAMES libgcrypt.a REQUIRED)
find_library(TAMRI_WIN_GPG_ERROR NAMES libgpg-error.a REQUIRED)
find_library(TAMRI_WIN_ZLIB NAMES libz.a REQUIRED)
find_path(TAMRI_WIN_GCRYPT_INCLUDE gcrypt.h REQUIRED)
find_path(TAMRI_WIN_ZLIB_INCLUDE zlib.h REQUIRED)

add_library(tamri_win_gcrypt INTERFACE)
target_include_directories(tamri_win_gcrypt INTERFACE ${TAMRI_WIN_GCRYPT_INCLUDE})
target_link_libraries(tamri_win_gcrypt INTERFACE ${TAMRI_WIN_GCRYPT} ${TAMRI_WIN_GPG_ERROR} ws2_32)
add_library(tamri_win_zlib INTERFACE)
target_include_directories(tamri_win_zlib INTERFACE ${TAMRI_WIN_ZLIB_INCLUDE})
target_link_libraries(tamri_win_zlib INTERFACE ${TAMRI_WIN_ZLIB})

# nlohmann-json is header-only: the host's copy, placed in the build folder
# so the cross compiler never sees the host's other headers.
set(TAMRI_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${TAMRI_HOST_HEADERS})
file(COPY /usr/include/nlohmann DESTINATION ${TAMRI_HOST_HEADERS})
add_library(tamri_win_json INTERFACE)
target_include_directories(tamri_win_json SYSTEM INTERFACE ${TAMRI_HOST_HEADERS})

# Programs built here run under Wine for the tests, through a wrapper with a
# prefix of its own inside this build folder (made once, reused).
set(TAMRI_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# The shell's program resources (icon group, version, manifest), for each
# build of the shell: add ${TAMRI_WIN_PROGRAM_RESOURCES} to its sources.
set(TAMRI_PRODUCT_NAME "Lumeno AI")
set(TAMRI_WIN_VERSION "${TAMRI_VERSION_MAJOR}.${TAMRI_VERSION_MINOR}.${TAMRI_VERSION_PATCH}.0")
string(REPLACE "." "," TAMRI_WIN_VERSION_COMMAS "${TAMRI_WIN_VERSION}")
set(TAMRI_WIN_ICON ${PROJECT_SOURCE_DIR}/src/ui/icons/icon.ico)
set(TAMRI_WIN_MANIFEST ${PROJECT_SOURCE_DIR}/src/platform/windows/program/program.manifest)
set(TAMRI_WIN_PROGRAM_RESOURCES ${CMAKE_BINARY_DIR}/generated/program.rc)
# The files' digests go into the script, so a changed icon or manifest
# changes the script and the resources are compiled again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAMRI_WIN_ICON} ${TAMRI_WIN_MANIFEST})
file(MD5 ${TAMRI_WIN_ICON} TAMRI_WIN_ICON_MD5)
file(MD5 ${TAMRI_WIN_MANIFEST} TAMRI_WIN_MANIFEST_MD5)
configure_file(${PROJECT_SOURCE_DIR}/src/platform/windows/program/program.rc.in
               ${TAMRI_WIN_PROGRAM_RESOURCES} @ONLY)

# A host path as a Windows program under Wine opens it: Wine shows the host's
# root as drive Z:.
function(tamri_wine_path out path)
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()
