# The city database: the first load of the shipped codes.dat against reading its bytes and
# converting them to UTF-16 strings, and a later search over every record.
weather_bench(citydb_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/citydb_bench.cpp LIBS weather)
target_compile_definitions(citydb_bench PRIVATE WEATHER_APP_DIR="${WEATHER_APP_DIR}")
