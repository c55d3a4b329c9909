# The shell's frame (compose plus present at 480 x 640) against one memcpy of the frame, and the
# main loop's CPU use with a static screen against the same loop that never sleeps. Headless on
# SDL's dummy driver unless SDL_VIDEODRIVER says otherwise.
if(TARGET shell)
  weather_bench(shell_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_bench.cpp LIBS shell)
endif()
