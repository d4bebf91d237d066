# scripts/release end to end with a throwaway key and code-signing
# certificate: a cross build of the Windows programs, both installers,
# signatures and the manifest. Needs the cross compiler, makensis, wixl,
# osslsigncode, and 7-Zip to unpack the NSIS installer (scripts/setup
# installs them).
if(TAMRI_BUILD_GUI AND NOT WIN32)
  find_program(TAMRI_MAKENSIS makensis)
  find_program(TAMRI_WIXL wixl)
  find_program(TAMRI_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(TAMRI_OSSLSIGNCODE osslsigncode)
  find_program(TAMRI_SEVEN_ZIP NAMES 7zz 7z)
  if(TAMRI_MAKENSIS AND TAMRI_WIXL AND TAMRI_MINGW_CXX AND TAMRI_OSSLSIGNCODE AND TAMRI_SEVEN_ZIP)
    add_test(NAME release_script COMMAND /usr/bin/python3 -m unittest -v test_release
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    # Its Windows builds are kept (build-release-test-nsis and -msi), so a
    # second run builds only what changed; at the checkout's top level, as
    # build-windows is, so the compiler cache serves the first from that
    # build. Alone: a build beside the screen-reading suites would starve them.
    set_tests_properties(release_script PROPERTIES LABELS "release;integration" TIMEOUT 3600 RUN_SERIAL TRUE
      ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;TAMRI_UPDATE_TOOL=$<TARGET_FILE:tamri-update>;TAMRI_RELEASE_BUILD=${CMAKE_SOURCE_DIR}/build-release-test")
  endif()
endif()
