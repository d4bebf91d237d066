# The Debian package, made by CPack from the install layout
# (cmake/install-linux.cmake): `scripts/package`, or cpack with this build's
# CPackConfig.cmake. Its name is the program's package name, which the shell
# reads back to know that the system's package manager updates it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TAMRI_PACKAGE_NAME})
# A SemVer pre-release (1.2.0-rc.1) sorts before its release; in Debian's
# order a tilde does that, while a hyphen would start a package revision.
string(REGEX REPLACE "^([0-9]+\\.[0-9]+\\.[0-9]+)-" "\\1~" CPACK_PACKAGE_VERSION "${TAMRI_VERSION}")
set(CPACK_PACKAGE_VENDOR ${TAMRI_COMPANY})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TAMRI_PRODUCT_NAME}: your personal AI, running on this computer")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop program of ${TAMRI_PRODUCT_NAME}. It starts the local engine, shows its web
interface in a window of its own and stays in the system tray.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(TAMRI_PACKAGE_MAINTAINER "${TAMRI_COMPANY} <desktop@kestrova.invalid>"
    CACHE STRING "Maintainer field of the Linux package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAMRI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries as dpkg-shlibdeps finds them in the programs; the icon theme the
# dialogs take their icons from is no library, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adwaita-icon-theme, hicolor-icon-theme")
include(CPack)
