# Build settings: values this build is made with. Release builds override them
# on the cmake command line; nothing here is read at run time.
set(TAMRI_RELEASE_HOST "releases.lumeno.invalid" CACHE STRING "Host that serves release manifests and packages")
set(TAMRI_RELEASE_OWNER "kestrova" CACHE STRING "Owner path segment of the release address")
set(TAMRI_RELEASE_REPOSITORY "lumeno-desktop" CACHE STRING "Repository path segment of the release address")
set(TAMRI_UPDATE_ENDPOINTS
    "https://${TAMRI_RELEASE_HOST}/${TAMRI_RELEASE_OWNER}/${TAMRI_RELEASE_REPOSITORY}/releases/latest/download/latest.json"
    CACHE STRING "Update endpoints, separated by semicolons")
set(TAMRI_COMPANY "Kestrova" CACHE STRING "Maker's name for package information")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/config/build_settings.h @ONLY)
