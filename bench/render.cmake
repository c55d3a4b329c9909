# The span operators on a 480 x 640 RGB565 frame against pixman on r5g6b5 images, and memcpy as
# the limit of a copy. Every run reports pixels per second as items per second.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
weather_bench(render_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp LIBS render PkgConfig::PIXMAN)
