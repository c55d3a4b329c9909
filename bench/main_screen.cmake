# The main screen of Weather with three cities on the shipped skin: a frame at rest and while
# sliding beside one memcpy of the frame, the idle CPU of its main loop beside the bare shell's,
# and the program's start to the main screen beside a bare SDL window's start.
if(TARGET screens AND TARGET Weather)
  weather_bench(main_screen_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main_screen_bench.cpp LIBS screens)
  pkg_check_modules(BENCH_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  weather_bench(bare_sdl_window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bare_sdl_window.cpp LIBS PkgConfig::BENCH_SDL2)
  add_dependencies(main_screen_bench Weather bare_sdl_window default_skin splash_skin skin_pictures)
  target_compile_definitions(main_screen_bench PRIVATE WEATHER_APP_DIR="${WEATHER_APP_DIR}"
    BARE_SDL_WINDOW="$<TARGET_FILE:bare_sdl_window>")
endif()
