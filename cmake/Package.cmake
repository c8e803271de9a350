# The Debian package (scripts/package): the program, its .desktop file, icon,
# AppStream metainfo and the files Debian asks every package to carry. The
# package's dependencies are read from the program's shared libraries.
include(GNUInstallDirs)

configure_file(packaging/quillbin.metainfo.xml ${CMAKE_BINARY_DIR}/packaging/io.github.quillbin.Quillbin.metainfo.xml
  COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/io.github.quillbin.Quillbin.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# /usr/share/doc/quillbin: the copyright notice and a native package's changelog
# (gzip -n: no name or time stamp, so the package is reproducible).
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
# The manual page quillbin(1), from its one source by scdoc. Its date is the
# last commit's (SOURCE_DATE_EPOCH), so two builds of one commit are identical.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLBIN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE QUILLBIN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT QUILLBIN_SOURCE_DATE_EPOCH)
    set(QUILLBIN_SOURCE_DATE_EPOCH 0)
  endif()
endif()
find_program(SCDOC_PROGRAM scdoc REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/quillbin.1.gz
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUILLBIN_SOURCE_DATE_EPOCH}
    sh -c "'${SCDOC_PROGRAM}' < '${PROJECT_SOURCE_DIR}/packaging/quillbin.1.scd' > '${CMAKE_BINARY_DIR}/packaging/quillbin.1'"
  COMMAND ${GZIP_PROGRAM} -9nf -k ${CMAKE_BINARY_DIR}/packaging/quillbin.1
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/quillbin.1.scd
  VERBATIM)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quillbin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(quillbin_package_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/quillbin.1.gz)
add_dependencies(quillbin quillbin_package_docs)  # so building quillbin alone can be installed
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillbin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbin)
set(CPACK_PACKAGE_VENDOR "The Quillbin developers")
set(CPACK_PACKAGE_CONTACT "The Quillbin developers <quillbin@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "searchable clipboard history for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Quillbin is a clipboard manager: it keeps a history of what you copy on a
Linux desktop (X11 or Wayland): text with its rich text, images and lists of
files. It lives in the tray. Any entry can be brought back from the tray menu
or from a search panel opened with a global hotkey, and is pasted straight
into the window you were working in. The quillbin command lists, searches,
copies, pastes and adds clipboard entries from scripts and launchers (rofi,
fuzzel, wofi, dmenu).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its X11 platform plugin at run time, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The interface is in Korean and marks pinned entries with an emoji: without
# these fonts a fresh system draws empty boxes. Wayland needs Qt's plugin for
# it; the accessibility bus tells the focused element's role; the desktop
# portal (with its back end for KDE Plasma or GNOME) gives the hotkey and the
# paste keystroke where the compositor does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-cjk | fonts-nanum, fonts-noto-color-emoji, at-spi2-core, qt6-wayland, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-desktop-portal-kde | xdg-desktop-portal-gnome")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
