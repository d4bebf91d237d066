# The web view SDK for the Windows build: its NuGet package, restored at
# configure time by the dotnet client into this build folder (never into the
# source tree), and the library of the shipping window built over it.
#
# Gives:
#   tamri_webview2_sdk           the SDK's headers, with our mingw compatibility folder
#   TAMRI_WEBVIEW2_LOADER_DLL    WebView2Loader.dll, loaded at run time beside the program
#   tamri_webview                the web view window (src/platform/windows/webview/)
#   tamri_copy_webview2_loader(<target>)  copies the loader beside <target>'s program
#
# Include it after tamri_platform exists.

set(TAMRI_WEBVIEW2_VERSION "1.0.2903.40" CACHE STRING "Version of the WebView2 SDK package")

set(tamri_webview2_root ${CMAKE_BINARY_DIR}/webview2)
set(tamri_webview2_package ${tamri_webview2_root}/packages/microsoft.web.webview2/${TAMRI_WEBVIEW2_VERSION})
set(tamri_webview2_native ${tamri_webview2_package}/build/native)

if(NOT EXISTS ${tamri_webview2_native}/include/WebView2.h
   OR NOT EXISTS ${tamri_webview2_native}/x64/WebView2Loader.dll)
  find_program(TAMRI_DOTNET dotnet)
  if(NOT TAMRI_DOTNET)
    message(FATAL_ERROR "The Windows build needs the dotnet client to restore the WebView2 SDK package")
  endif()
  # A throwaway project only the restore reads: its framework must be one
  # the installed SDK knows, so it follows the SDK's major version.
  execute_process(COMMAND ${TAMRI_DOTNET} --version
                  OUTPUT_VARIABLE tamri_dotnet_version OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE tamri_dotnet_rc)
  if(NOT tamri_dotnet_rc EQUAL 0 OR NOT tamri_dotnet_version MATCHES "^([0-9]+)\\.")
    message(FATAL_ERROR "dotnet --version failed: ${tamri_dotnet_version}")
  endif()
  set(tamri_restore_dir ${tamri_webview2_root}/restore)
  file(MAKE_DIRECTORY ${tamri_restore_dir})
  file(WRITE ${tamri_restore_dir}/restore.csproj
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>net${CMAKE_MATCH_1}.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"[${TAMRI_WEBVIEW2_VERSION}]\" />
  </ItemGroup>
</Project>
")
  message(STATUS "Restoring Microsoft.Web.WebView2 ${TAMRI_WEBVIEW2_VERSION} into ${tamri_webview2_root}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            NUGET_PACKAGES=${tamri_webview2_root}/packages
            ${TAMRI_DOTNET} restore ${tamri_restore_dir}/restore.csproj
            --packages ${tamri_webview2_root}/packages
    WORKING_DIRECTORY ${tamri_restore_dir}
    OUTPUT_VARIABLE tamri_restore_out ERROR_VARIABLE tamri_restore_out
    RESULT_VARIABLE tamri_restore_rc)
  if(NOT tamri_restore_rc EQUAL 0 OR NOT EXISTS ${tamri_webview2_native}/include/WebView2.h)
    message(FATAL_ERROR "Restoring Microsoft.Web.WebView2 ${TAMRI_WEBVIEW2_VERSION} failed:\n${tamri_restore_out}")
  endif()
endif()

set(TAMRI_WEBVIEW2_LOADER_DLL ${tamri_webview2_native}/x64/WebView2Loader.dll)

add_library(tamri_webview2_sdk INTERFACE)
# Our compatibility folder first: it bridges what the SDK's header expects of
# the Windows SDK and mingw-w64 spells differently.
target_include_directories(tamri_webview2_sdk SYSTEM INTERFACE
  ${CMAKE_SOURCE_DIR}/src/platform/windows/webview/compat
  ${tamri_webview2_native}/include)
# The oldest runtime this SDK works with, as the SDK states it: the loader
# refuses to pair the program with anything older.
file(STRINGS ${tamri_webview2_native}/include/WebView2EnvironmentOptions.h tamri_webview2_target
     REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
if(NOT tamri_webview2_target MATCHES "L\"([0-9.]+)\"")
  message(FATAL_ERROR "WebView2 SDK ${TAMRI_WEBVIEW2_VERSION}: no target runtime version in its headers")
endif()
target_compile_definitions(tamri_webview2_sdk INTERFACE
  TAMRI_WEBVIEW2_TARGET_VERSION=L"${CMAKE_MATCH_1}")

file(GLOB tamri_webview_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/windows/webview/*.cpp)
add_library(tamri_webview OBJECT ${tamri_webview_sources})
target_link_libraries(tamri_webview PUBLIC tamri_platform tamri_webview2_sdk
                                       ole32 shell32 shlwapi user32 uuid)

function(tamri_copy_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TAMRI_WEBVIEW2_LOADER_DLL} $<TARGET_FILE_DIR:${target}>
    COMMENT "WebView2Loader.dll beside ${target}")
endfunction()
