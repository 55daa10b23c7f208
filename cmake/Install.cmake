# The installed layout and the Debian package.
#
#   <prefix>/lib/orbalume/     Orbalume, Assist, orbalume-wake, orbalume-gst.so (the music
#                              player's GStreamer module), orbalume-tags.so (the MP3 reader),
#                              orbalume-calendar.so (calendar import and export), Skin/,
#                              Media/Timer/ (the program folder: the program finds its files
#                              and modules beside itself)
#   <prefix>/bin/orbalume      a relative link to ../lib/orbalume/Orbalume
#   <prefix>/bin/hytable
#   <prefix>/share/applications/<id>.desktop, share/icons/hicolor/*/apps/<id>.*,
#   <prefix>/share/metainfo/<id>.metainfo.xml, share/man/man1/*.1.gz
#
# `cmake --install build --prefix P` installs it; `cpack -G DEB` in the build
# folder packs it for /usr.

set(ORBALUME_PROGRAM_FOLDER lib/orbalume)

install(TARGETS Orbalume RUNTIME DESTINATION ${ORBALUME_PROGRAM_FOLDER})
if(TARGET Assist)
  install(TARGETS Assist RUNTIME DESTINATION ${ORBALUME_PROGRAM_FOLDER})
endif()
install(TARGETS orbalume-wake RUNTIME DESTINATION ${ORBALUME_PROGRAM_FOLDER})
install(TARGETS orbalume-gst orbalume-tags orbalume-calendar
        LIBRARY DESTINATION ${ORBALUME_PROGRAM_FOLDER})
install(DIRECTORY ${CMAKE_BINARY_DIR}/Skin ${CMAKE_BINARY_DIR}/Media
        DESTINATION ${ORBALUME_PROGRAM_FOLDER})
install(TARGETS hytable RUNTIME DESTINATION bin)

# The command: a link, so the program still sees its own folder as the
# program folder.
set(ORBALUME_LINK_FOLDER ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${ORBALUME_LINK_FOLDER})
file(CREATE_LINK ../${ORBALUME_PROGRAM_FOLDER}/Orbalume ${ORBALUME_LINK_FOLDER}/orbalume SYMBOLIC)
install(FILES ${ORBALUME_LINK_FOLDER}/orbalume DESTINATION bin)

# The desktop entry starts the command by its full path, which is known only
# when installing (`--prefix` may change it).
set(ORBALUME_DESKTOP_STAGE ${CMAKE_BINARY_DIR}/install-stage)
# Each destination gets its own staging folder, so installs may run side by side.
install(CODE "
  set(ORBALUME_APP_ID [[${ORBALUME_APP_ID}]])
  set(ORBALUME_COMMAND \"\${CMAKE_INSTALL_PREFIX}/bin/orbalume\")
  string(MD5 stage \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(stage \"${ORBALUME_DESKTOP_STAGE}/\${stage}\")
  configure_file([[${CMAKE_SOURCE_DIR}/resources/desktop/orbalume.desktop.in]]
                 \"\${stage}/${ORBALUME_APP_ID}.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
       FILES \"\${stage}/${ORBALUME_APP_ID}.desktop\")
")

install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/Orbalume.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${ORBALUME_APP_ID}.svg)
foreach(size IN LISTS ORBALUME_ICON_SIZES)
  install(FILES ${ORBALUME_ICON_FOLDER}/${size}x${size}/${ORBALUME_APP_ID}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/resources/desktop/${ORBALUME_APP_ID}.metainfo.xml
        DESTINATION share/metainfo)
install(FILES ${ORBALUME_MAN_PAGES} DESTINATION share/man/man1)

# The copyright notice and the change log, where Debian keeps them (a
# version without a Debian revision is a native package: changelog.gz).
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
                   COMMAND gzip -9nkf changelog
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/debian
                   DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
                   VERBATIM)
add_custom_target(orbalume_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright
              ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION share/doc/orbalume)

# --- Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbalume)
set(CPACK_PACKAGE_VENDOR Quintor)
set(CPACK_PACKAGE_CONTACT "Quintor <support@quintor-soft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "task scheduler with a built-in music player")
set(CPACK_PACKAGE_DESCRIPTION
    "Quintor Orbalume keeps a list of scheduled tasks and carries each out when it\n"
    "is due: a reminder window, a document or web page opened, a program started,\n"
    "a song played, or the computer put to standby, shut down, restarted, logged\n"
    "off or locked. Its music page sorts MP3, WMA and WAV files into categories\n"
    "and plays them.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quintor-soft.example)
# Library dependencies come from what the programs link (dpkg-shlibdeps); the
# GStreamer plugins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Chinese interface needs a CJK font (else it shows boxes) and Qt's own
# translations for its standard dialogs; the Wayland platform plugin runs the
# program natively where XWayland is missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-ugly, gstreamer1.0-libav, fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio, xdg-utils, qt6-wayland")
# The install step gives the wake helper, and nothing else, the right to set
# alarms that wake the computer (setcap comes with libcap2-bin).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libcap2-bin")
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst
               @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
