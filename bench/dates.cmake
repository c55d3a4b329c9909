# The date texts of a main screen of ten pages, with the formatters kept for the run against
# formatters made at every call.
weather_bench(dates_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dates_bench.cpp LIBS runtime)
