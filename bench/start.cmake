# The start of skinwindow to its first frame and its end, as a whole process, beside a bare SDL
# window's start (bare_sdl_window, built with main_screen_bench), the two in turn.
if(TARGET skinwindow AND TARGET bare_sdl_window)
  weather_bench(start_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/start_bench.cpp LIBS PkgConfig::BENCH_SDL2)
  add_dependencies(start_bench skinwindow bare_sdl_window default_skin skin_pictures)
  target_compile_definitions(start_bench PRIVATE WEATHER_APP_DIR="${WEATHER_APP_DIR}"
    SKINWINDOW="$<TARGET_FILE:skinwindow>" BARE_SDL_WINDOW="$<TARGET_FILE:bare_sdl_window>")
endif()
