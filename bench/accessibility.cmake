# What the window's accessibility tree costs: reading the main screen's tree with ten cities
# beside composing that screen, and the built Weather's start and idle CPU with the bridge
# switched off, with a session bus but no screen reader, and with a screen reader listening.
if(TARGET screens AND TARGET Weather)
  weather_bench(accessibility_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/accessibility_bench.cpp LIBS screens)
  add_dependencies(accessibility_bench Weather default_skin splash_skin skin_pictures languages)
  target_compile_definitions(accessibility_bench PRIVATE WEATHER_APP_DIR="${WEATHER_APP_DIR}")
endif()
