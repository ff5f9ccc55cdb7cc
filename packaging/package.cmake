# The Debian packages, from CPack components: rqt60-cli (the CLI and the simulator, no Qt) and
# rqt60-updater (the window). packaging/build-deb.sh builds them with Debian's hardening flags;
# `cpack -G DEB` in any build directory makes them from what that build installs. Library
# dependencies come from dpkg-shlibdeps.
set(RQT60_MAINTAINER "TARN RQT-60 Firmware Updater developers <maintainers@rqt60.org>"
    CACHE STRING "The packages' maintainer: a name and an address")
set(RQT60_HOMEPAGE "https://rqt60.org/" CACHE STRING "The project's home page")

# The copyright file in Debian's machine-readable form, with the licence from LICENSE, and the
# changelog, in each package's documentation folder.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^[^\n]*\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(RQT60_LICENSE_TEXT " ${licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright
               @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
               @ONLY)

# Man pages and the changelog are installed gzipped, with neither name nor time stamp inside, so
# that a build repeats byte for byte.
# Its folder is made here: Ninja makes an output's folder itself, Make does not.
function(rqt60_gzip output input)
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${input} ${output}
                     DEPENDS ${input} VERBATIM)
endfunction()
set(gzipped "")
foreach(page rqt60-cli rqt60-sim rqt60-updater)
  rqt60_gzip(${CMAKE_BINARY_DIR}/man/${page}.1.gz ${PROJECT_SOURCE_DIR}/resources/man/${page}.1)
  list(APPEND gzipped ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
rqt60_gzip(${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/changelog)
list(APPEND gzipped ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(rqt60_gzipped ALL DEPENDS ${gzipped})

set(rqt60_packages cli)
if(RQT60_GUI)
  list(APPEND rqt60_packages updater)
endif()
foreach(component ${rqt60_packages})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rqt60-${component} COMPONENT ${component})
endforeach()

# What each package carries beside its programs: man pages and completions.
install(FILES ${CMAKE_BINARY_DIR}/man/rqt60-cli.1.gz ${CMAKE_BINARY_DIR}/man/rqt60-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
if(RQT60_GUI)
  install(FILES ${CMAKE_BINARY_DIR}/man/rqt60-updater.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT updater)
endif()
set(completion_dir ${PROJECT_SOURCE_DIR}/resources/completion)
install(FILES ${completion_dir}/bash/rqt60-cli ${completion_dir}/bash/rqt60-sim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)
# Debian's zsh looks in vendor-completions for what packages install, and in site-functions
# under /usr/local for what is installed by hand.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
install(FILES ${completion_dir}/zsh/_rqt60-cli ${completion_dir}/zsh/_rqt60-sim
        DESTINATION ${zsh_dir} COMPONENT cli)
install(FILES ${completion_dir}/fish/rqt60-cli.fish ${completion_dir}/fish/rqt60-sim.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)

set(CPACK_PACKAGE_NAME rqt60)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TARN RQT-60 Firmware Updater developers")
set(CPACK_PACKAGE_CONTACT "${RQT60_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${rqt60_packages})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RQT60_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RQT60_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE rqt60)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME rqt60-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "TARN RQT-60 firmware updater for the command line
rqt60-cli writes the firmware it carries into a TARN RQT-60 over MIDI System
Exclusive, reads it back to prove it, and reports the firmware versions the
device holds, over the ALSA sequencer or JACK. It updates several devices at
once, prints JSON for scripts, and needs no graphical session.

rqt60-sim is a simulated RQT-60 on MIDI ports of its own, with faults it can
play on purpose, for trying either program without a device.")

set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME rqt60-updater)
set(CPACK_DEBIAN_UPDATER_PACKAGE_SECTION sound)
# The window stands alone: it needs nothing of rqt60-cli's, whose simulator only helps to try it
# without a device.
set(CPACK_DEBIAN_UPDATER_PACKAGE_SUGGESTS rqt60-cli)
set(CPACK_DEBIAN_UPDATER_DESCRIPTION
    "TARN RQT-60 firmware updater for the desktop
rqt60-updater is one window that finds the TARN RQT-60 among the MIDI ports,
writes the firmware it carries into the device over MIDI System Exclusive,
reads it back, and shows the firmware versions the device holds. It uses the
ALSA sequencer, or JACK where no sequencer is available. Up to 20 copies run
side by side, one per device.")
include(CPack)
