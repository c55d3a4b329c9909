# The log's cost per line: get_log() re-reads "Log" from the shared registry file at every line,
# measured against the one stat that re-reading must cost at least.
weather_bench(log_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/log_bench.cpp LIBS runtime)
