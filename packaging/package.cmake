# `cpack -G DEB` in a build directory makes a Debian package of what `cmake --install` installs;
# its library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME rqt60-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TARN RQT-60 Firmware Updater developers")
set(CPACK_PACKAGE_CONTACT "The TARN RQT-60 Firmware Updater developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Updates the firmware of the TARN RQT-60 over MIDI and shows its versions")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program, a command-line updater and a simulated device for the TARN RQT-60, over ALSA or JACK.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
