# How `cmake --install` lays the program out, as Linux packages do:
#   <prefix>/lib/tamri-desktop/tamri-desktop          the shell
#   <prefix>/lib/tamri-desktop/engine/tamri-engine    the engine, where the shell looks for it
#   <prefix>/bin/tamri-desktop                        launcher on PATH (a symbolic link)
#   <prefix>/share/applications/<id>.desktop          desktop entry named for the application id
#   <prefix>/share/icons/hicolor/*/apps/<id>.{png,svg}
#   <prefix>/share/metainfo/<id>.metainfo.xml         AppStream
# The shell finds its engine beside the file it runs from, and the system
# resolves the launcher's link for it, so the link may live anywhere on PATH.

# Names come from the program's identity, so the window's class, the desktop
# entry, the icon and the AppStream id cannot drift apart.
file(READ ${PROJECT_SOURCE_DIR}/src/config/identity.h tamri_identity)
foreach(field ProductName Identifier PackageName)
  if(NOT tamri_identity MATCHES "k${field} = \"([^\"]*)\"")
    message(FATAL_ERROR "k${field} not found in src/config/identity.h")
  endif()
  set(tamri_identity_${field} "${CMAKE_MATCH_1}")
endforeach()
# The version is the build setting TAMRI_VERSION (cmake/settings.cmake).
set(TAMRI_PRODUCT_NAME "${tamri_identity_ProductName}")
set(TAMRI_APP_ID "${tamri_identity_Identifier}")
set(TAMRI_PACKAGE_NAME "${tamri_identity_PackageName}")
set(TAMRI_LAUNCHER tamri-desktop)
set(TAMRI_RELEASE_DATE "2026-12-14" CACHE STRING "Release date of this version (YYYY-MM-DD), for AppStream")

# Installing and packaging take what was built and build nothing themselves
# (scripts/package builds first), so the package test can run beside others.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(tamri_program_dir lib/${TAMRI_PACKAGE_NAME})
set(tamri_install_files ${CMAKE_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${tamri_install_files})

install(TARGETS tamri-desktop RUNTIME DESTINATION ${tamri_program_dir})
install(TARGETS tamri-engine RUNTIME DESTINATION ${tamri_program_dir}/engine)

# A relative link, so it points into the same tree under any prefix or DESTDIR.
file(CREATE_LINK ../${tamri_program_dir}/tamri-desktop ${tamri_install_files}/${TAMRI_LAUNCHER} SYMBOLIC)
install(FILES ${tamri_install_files}/${TAMRI_LAUNCHER} DESTINATION bin)

set(TAMRI_DESKTOP_ENTRY ${tamri_install_files}/${TAMRI_APP_ID}.desktop)
set(TAMRI_METAINFO ${tamri_install_files}/${TAMRI_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/desktop-entry.in ${TAMRI_DESKTOP_ENTRY} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/metainfo.xml.in ${TAMRI_METAINFO} @ONLY)
install(FILES ${TAMRI_DESKTOP_ENTRY} DESTINATION share/applications)
install(FILES ${TAMRI_METAINFO} DESTINATION share/metainfo)

foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icons/icon-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${TAMRI_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icons/icon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${TAMRI_APP_ID}.svg)
