# What `cmake --install` puts on the system, and the Debian package that CPack makes of it
# (scripts/package): the program, its desktop entry, its icon in the hicolor theme at each
# of the theme's usual sizes and as the icon file itself, its AppStream metadata, its manual
# page, and the package's copyright and changelog. Included only with the program.
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

set(MUSICBOX_PACKAGE_NAME marovi-musicbox)
set(MUSICBOX_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/package)
# The maker's own domain is not known, so the package's contact and home page are
# placeholders in the reserved example.org domain until someone who knows them sets these
# (the AppStream metadata names the same home page, and the application id stands in the
# same domain: src/frame/texts.h).
set(MUSICBOX_PACKAGE_MAINTAINER "The marovi-musicbox developers <maintainers@example.org>"
    CACHE STRING "The Debian package's maintainer (a placeholder by default)")
set(MUSICBOX_PACKAGE_HOMEPAGE "https://example.org/"
    CACHE STRING "The Debian package's home page (a placeholder by default)")

install(TARGETS marovi-musicbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry, the AppStream metadata and the theme's icons are named by the program's
# application id, which the window carries too: that is how a desktop matches the window to
# its entry, whatever file the program was started from.
install(FILES resources/${MUSICBOX_APPLICATION_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${MUSICBOX_APPLICATION_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The Windows icon file the tray icon is made from, as it is.
install(FILES resources/program_icon.ico
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${MUSICBOX_PACKAGE_NAME})

# The icons the build draws beside the program, into the system's theme.
foreach(size IN LISTS MUSICBOX_ICON_SIZES)
  install(FILES ${MUSICBOX_THEME_ICONS}/${size}x${size}/apps/${MUSICBOX_APPLICATION_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page names this build's version and built-in server. Compressed without a
# name or time stamp, so that two builds of one commit give the same bytes.
configure_file(packaging/marovi-musicbox.1.in ${MUSICBOX_PACKAGE_FILES}/marovi-musicbox.1 @ONLY)
configure_file(packaging/changelog ${MUSICBOX_PACKAGE_FILES}/changelog COPYONLY)
set(package_files)
foreach(file marovi-musicbox.1 changelog)
  add_custom_command(
    OUTPUT ${MUSICBOX_PACKAGE_FILES}/${file}.gz
    COMMAND ${GZIP} -9nkf ${file}
    DEPENDS ${MUSICBOX_PACKAGE_FILES}/${file}
    WORKING_DIRECTORY ${MUSICBOX_PACKAGE_FILES}
    VERBATIM)
  list(APPEND package_files ${MUSICBOX_PACKAGE_FILES}/${file}.gz)
endforeach()
add_custom_target(musicbox_package_files ALL DEPENDS ${package_files})

install(FILES ${MUSICBOX_PACKAGE_FILES}/marovi-musicbox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc/${MUSICBOX_PACKAGE_NAME})
install(FILES packaging/copyright DESTINATION ${doc_folder})
install(FILES ${MUSICBOX_PACKAGE_FILES}/changelog.gz DESTINATION ${doc_folder})

# The Debian package: marovi-musicbox_<version>_<architecture>.deb, its version the
# program's own. Its Depends are the libraries the program links (libdbusmenu-glib4 for the
# tray menu among them), found by dpkg-shlibdeps, and what the portal's pages need that no
# library pulls in: the GStreamer plugins for their audio and video, and a font with Chinese
# characters for the captions, menu and dialog.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MUSICBOX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MUSICBOX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${MUSICBOX_PACKAGE_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music box for the Marovi online music and film portal")
# Lines of the description stay under 80 characters, as Debian's tools ask.
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program that presents the maker's online music and film
portal in a skinned, frameless black window with an embedded web browser:
its own drag and resize strips and picture buttons, a welcome page before
the main page, and an icon in the notification area with a menu of the
maker's sites.

This build takes its pages from ${MUSICBOX_VENDOR_HOST}; the environment
variable MUSICBOX_VENDOR_HOST names another server.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web pages run in the engine's sandbox, which bubblewrap and xdg-dbus-proxy make.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, fonts-wqy-microhei | fonts-noto-cjk, bubblewrap, xdg-dbus-proxy")
# Sound reaches the speakers through the desktop's sound server or ALSA, whichever is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio | gstreamer1.0-alsa")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
