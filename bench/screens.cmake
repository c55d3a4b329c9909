# The city search at 480 x 640: a frame of the result list while it flings, against the same
# screen at rest drawn whole.
weather_bench(search_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/search_bench.cpp LIBS screens)
target_compile_definitions(search_bench PRIVATE WEATHER_APP_DIR="${WEATHER_APP_DIR}")
