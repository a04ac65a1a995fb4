# The kit's files, described once for the native builds
# (explorer/platform/CMakeLists.txt) and the web page's (web/CMakeLists.txt),
# each relative to explorer/platform.
# Every build: the screen, its primitives, modes, the backend choice, keys,
# the headless backend, the watch, the frame helpers, the snapshot and the
# key list that F1 shows.
set(kit_common_sources screen.cpp triangle.cpp group_canvas.cpp init.cpp backend_choice.cpp keys.cpp headless.cpp
  watch.cpp frame.cpp snapshot.cpp key_list.cpp)
# Every build: PNG files written and read, through libpng (the web page's
# build compiles it for WebAssembly, web/libraries.cmake), and the
# temporaries killed processes left beside them.
set(kit_picture_sources png.cpp png_read.cpp stale_temporaries.cpp)
# The native builds: signals.
set(kit_native_sources signals.cpp)
# With VELMO_WINDOW on: the kit's loader of the window module, and the
# module's own files, the SDL window, its F1 overlay and Xlib's error
# handlers.
set(kit_window_loader_sources window_module.cpp)
set(kit_window_sources window.cpp window_help.cpp window_x11.cpp)
# The web page: its canvas.
set(kit_web_sources web.cpp)
