# The kit's files, described once for the native builds
# (explorer/platform/CMakeLists.txt) and the web page's (web/CMakeLists.txt),
# each relative to explorer/platform.
# Every build: the screen, its primitives, modes, the backend choice, keys,
# the headless backend, the watch, the frame helpers, the snapshot and the
# key list that F1 shows.
set(kit_common_sources screen.cpp triangle.cpp init.cpp backend_choice.cpp keys.cpp headless.cpp
  watch.cpp frame.cpp snapshot.cpp key_list.cpp)
# The native builds: PNG files written and read, and signals.
set(kit_native_sources png.cpp png_read.cpp signals.cpp)
# The SDL window, with VELMO_WINDOW on, and its F1 overlay.
set(kit_window_sources window.cpp window_help.cpp)
# The web page: its canvas, and no picture files.
set(kit_web_sources web.cpp web_pictures.cpp)
