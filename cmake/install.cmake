# What `cmake --install` puts on the system: the program and its desktop integration.
include(GNUInstallDirs)
install(TARGETS marovi-musicbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/marovi-musicbox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/marovi-musicbox.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/program_icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        RENAME marovi-musicbox.png)
