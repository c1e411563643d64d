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
  "browser or another tool drives the same positioner. A video window shows\n"
  "the camera's picture beside the controls and steers on it, and an MQTT\n"
  "bridge joins the station to a broker.\n"
  "\n"
  "tarvikd runs the same station without a screen. tarvik-sim, a virtual\n"
  "positioner that is also a camera, lets the station be tried without one;\n"
  "tarvik-sniff decodes the frames on a bus from the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.morwen.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside what the programs link: the window is laid out for this font's
# metrics; the video window and the simulator's camera load GStreamer's
# elements (rtspsrc, souphttpsrc, v4l2src, the decoders, x264enc) as plugins,
# which no program links.
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-liberation, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, "
  "gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

include(CPack)
