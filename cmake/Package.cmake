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
add_custom_target(quillbin_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_dependencies(quillbin quillbin_package_docs)  # so building quillbin alone can be installed
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillbin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbin)
set(CPACK_PACKAGE_VENDOR "The Quillbin developers")
set(CPACK_PACKAGE_CONTACT "The Quillbin developers <quillbin@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "searchable history of what you copy")
set(CPACK_PACKAGE_DESCRIPTION "Quillbin keeps a history of what you copy on a Linux desktop (X11 or Wayland): text with its
rich text, images and lists of files. It lives in the tray. Any entry can be
brought back from the tray menu or from a search panel opened with a global
hotkey, and is pasted straight into the window you were working in.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its X11 platform plugin at run time, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
