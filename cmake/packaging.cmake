# `make package`: a Debian package of everything `cmake --install` puts in
# place, for /usr. Its run-time dependencies come from dpkg-shlibdeps, which
# reads what the programs link against, so a library added to a program later
# is in the next package without a change here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "Morwen")
set(CPACK_PACKAGE_CONTACT "Tarvik developers <tarvik@morwen.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control station for Pelco-D and Pelco-P PTZ camera positioners")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tarvik drives pan, tilt and zoom camera positioners that speak Pelco-D or\n"
  "Pelco-P, over a serial port or a TCP connection, from on-screen buttons, a\n"
  "joystick pane, the keyboard and the mouse wheel. It decodes the frames that\n"
  "come back, records and replays macros, and serves a control page so that a\n"
  "browser or another tool drives the same positioner.\n"
  "\n"
  "tarvik-sim, a virtual positioner, lets the station be tried without a camera;\n"
  "tarvik-sniff decodes the frames on a bus from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.morwen.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside what the programs link: the window is laid out for this font's metrics.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

include(CPack)
