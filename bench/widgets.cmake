# One frame of each screen transition on a 480 x 640 screen, against a plain copy of the frame
# (the least a frame costs). Every run reports pixels per second as items per second.
weather_bench(transition_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/transition_bench.cpp LIBS skin)
# A frame of a list screen at rest, against the same frame drawn every time.
weather_bench(list_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/list_bench.cpp LIBS skin skin_compiler)
# A picture drawn through a mask, against the same picture copied.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
weather_bench(mask_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mask_bench.cpp LIBS skin PkgConfig::PIXMAN)
