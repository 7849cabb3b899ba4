# What `cmake --install` puts where, and the `package` target (CPack) of each build:
#   simulator build: the host tools, mkpackage and pkginfo, with every man page; its
#     package is a Debian package of the tools and their two pages (component tools).
#   device builds: a root file system overlay for a firmware build: usr/bin/update, its
#     applet links and /etc/update/trusted-keys/ (PEM files from UPDATE_TRUSTED_KEYS);
#     its package is a tarball of that overlay. Unless given a prefix, it installs into
#     BUILD/rootfs, never over the machine's own /usr.
include(GNUInstallDirs)

set(UPDATE_PACKAGE_VERSION "2.01.0")
set(CPACK_PACKAGE_VERSION ${UPDATE_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "recorder firmware update")
set(UPDATE_PACKAGE_MAINTAINER "Firmware team <firmware@example.com>" CACHE STRING
    "Maintainer of the packages the package target makes")
set(CPACK_PACKAGE_CONTACT ${UPDATE_PACKAGE_MAINTAINER})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(UPDATE_PLATFORM STREQUAL "recorder")
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/rootfs CACHE PATH "Install prefix" FORCE)
  endif()
  set(UPDATE_TRUSTED_KEYS "" CACHE STRING
      "Public key PEM files the recorder trusts, installed into /etc/update/trusted-keys/")
  install(TARGETS update RUNTIME DESTINATION usr/bin COMPONENT firmware)
  # The applets run as the tool under their own names.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/applet-links)
  foreach(applet flashcp flash_eraseall)
    file(CREATE_LINK update ${CMAKE_BINARY_DIR}/applet-links/${applet} SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/applet-links/${applet} DESTINATION usr/bin COMPONENT firmware)
  endforeach()
  install(DIRECTORY DESTINATION etc/update/trusted-keys COMPONENT firmware)
  foreach(key ${UPDATE_TRUSTED_KEYS})
    install(FILES ${key} DESTINATION etc/update/trusted-keys PERMISSIONS OWNER_READ OWNER_WRITE
            GROUP_READ WORLD_READ COMPONENT firmware)
  endforeach()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_NAME "update-rootfs")
  set(CPACK_SYSTEM_NAME "${CMAKE_SYSTEM_PROCESSOR}-key${BOARD_LAYOUT_KEY}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(CPACK_MONOLITHIC_INSTALL ON)
  # A cross build's strip would need the target's binutils; the firmware build strips.
  set(CPACK_STRIP_FILES OFF)
  include(CPack)
  return()
endif()

if(NOT UPDATE_PLATFORM STREQUAL "sim" OR UPDATE_FUZZ OR CMAKE_CROSSCOMPILING)
  return()
endif()

install(TARGETS mkpackage pkginfo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Debian's layout: a copyright file and a compressed changelog (a native package's) beside
# the tools.
set(_debdoc ${CMAKE_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${_debdoc})
configure_file(${CMAKE_SOURCE_DIR}/cmake/copyright.in ${_debdoc}/copyright COPYONLY)
# A fixed date: the same tree makes the same package.
set(_changelog_date "Mon, 21 Dec 2026 00:00:00 +0000")
file(WRITE ${_debdoc}/changelog
     "update-package-tools (${UPDATE_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * The host tools mkpackage and pkginfo.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${_changelog_date}\n")
execute_process(COMMAND gzip -9nf ${_debdoc}/changelog)
install(FILES ${_debdoc}/copyright ${_debdoc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/update-package-tools COMPONENT tools)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME update-package-tools)
set(CPACK_DEBIAN_TOOLS_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "build and inspect the recorder's firmware update packages\n"
    "mkpackage builds an update package from image files, by role or by table\n"
    "position, checked against a board's layout and optionally signed; pkginfo\n"
    "shows what a package holds, where each image goes and whether its checksum\n"
    "and signature hold.")
include(CPack)
