# Build settings: values this build is made with. Release builds override them
# on the cmake command line; nothing here is read at run time.

# The program's version (SemVer): what it reports, compares updates against
# and carries in its file version. The release script sets it.
set(TAMRI_VERSION "${PROJECT_VERSION}" CACHE STRING "Version of the programs (SemVer 2.0)")
if(NOT TAMRI_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "TAMRI_VERSION \"${TAMRI_VERSION}\" is not a SemVer version such as 1.2.3")
endif()
set(TAMRI_VERSION_MAJOR ${CMAKE_MATCH_1})
set(TAMRI_VERSION_MINOR ${CMAKE_MATCH_2})
set(TAMRI_VERSION_PATCH ${CMAKE_MATCH_3})
foreach(part ${TAMRI_VERSION_MAJOR} ${TAMRI_VERSION_MINOR} ${TAMRI_VERSION_PATCH})
  # A Windows file version holds four numbers of 16 bits.
  if(part GREATER 65535)
    message(FATAL_ERROR "TAMRI_VERSION \"${TAMRI_VERSION}\": ${part} does not fit a Windows file version")
  endif()
endforeach()

set(TAMRI_RELEASE_HOST "releases.lumeno.invalid" CACHE STRING "Host that serves release manifests and packages")
set(TAMRI_RELEASE_OWNER "kestrova" CACHE STRING "Owner path segment of the release address")
set(TAMRI_RELEASE_REPOSITORY "lumeno-desktop" CACHE STRING "Repository path segment of the release address")
set(TAMRI_UPDATE_ENDPOINTS
    "https://${TAMRI_RELEASE_HOST}/${TAMRI_RELEASE_OWNER}/${TAMRI_RELEASE_REPOSITORY}/releases/latest/download/latest.json"
    CACHE STRING "Update endpoints, separated by semicolons")
set(TAMRI_COMPANY "Kestrova" CACHE STRING "Maker's name for package information")

# Updater. The default key is a development key; its secret half is not kept
# anywhere, so release builds must set their own.
set(TAMRI_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODQ2NzU5NTZCNUM5MEVCNwpSV1MzRHNtMVZsbG5oQWZlUFJDUHFMMjRDbkM2c0c1bUdiUEFhRTBVT21aL2U5dmhqVDBER29RVQo="
    CACHE STRING "Minisign public key (base64 of the key file) that update packages must be signed with")
# Extra trust anchors (a PEM file) for a release host with a private CA, added
# to the system's store; empty trusts the system's store only.
set(TAMRI_UPDATE_CA_FILE "" CACHE FILEPATH "PEM file of extra trust anchors for the release host")
set(TAMRI_UPDATE_INSTALL_MODE "passive" CACHE STRING "How the Windows installer runs: basicUi, quiet or passive")
set_property(CACHE TAMRI_UPDATE_INSTALL_MODE PROPERTY STRINGS basicUi quiet passive)
set(TAMRI_UPDATE_INSTALLER_ARGS "" CACHE STRING "Extra installer arguments, separated by semicolons")
if(WIN32)
  set(tamri_default_installer_kind "nsis")
else()
  set(tamri_default_installer_kind "")
endif()
set(TAMRI_INSTALLER_KIND "${tamri_default_installer_kind}"
    CACHE STRING "Installer kind the program is packaged with: nsis, msi, or empty for none")

# A text as the inside of a C++ string literal: a Windows path's backslashes
# or a quote in a name would otherwise change the text, or end it.
function(tamri_cxx_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A CMake list as the items of a C++ braced list of string literals.
function(tamri_cxx_string_list out)
  set(items "")
  foreach(v IN LISTS ARGN)
    tamri_cxx_escape(v "${v}")
    list(APPEND items "\"${v}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The settings as build_settings.h.in takes them: each text setting escaped
# (<name>_LITERAL), the two lists as C++ lists. A macro, so a build with
# settings of its own (the end-to-end shell) can call it after setting them.
macro(tamri_settings_for_source)
  foreach(name TAMRI_RELEASE_HOST TAMRI_UPDATE_ENDPOINTS TAMRI_COMPANY TAMRI_RELEASE_OWNER
               TAMRI_RELEASE_REPOSITORY TAMRI_UPDATE_PUBKEY TAMRI_UPDATE_CA_FILE
               TAMRI_UPDATE_INSTALL_MODE TAMRI_INSTALLER_KIND)
    tamri_cxx_escape(${name}_LITERAL "${${name}}")
  endforeach()
  tamri_cxx_string_list(TAMRI_UPDATE_ENDPOINTS_CXX ${TAMRI_UPDATE_ENDPOINTS})
  tamri_cxx_string_list(TAMRI_UPDATE_INSTALLER_ARGS_CXX ${TAMRI_UPDATE_INSTALLER_ARGS})
endmacro()
tamri_settings_for_source()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/config/build_settings.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_version.h.in ${CMAKE_BINARY_DIR}/generated/config/build_version.h @ONLY)
