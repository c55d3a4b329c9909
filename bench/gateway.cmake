# feedgate under load: 200 concurrent feed requests for 50 places over loopback.
if(TARGET gateway)
  weather_bench(gateway_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_bench.cpp LIBS gateway)
  # The cpp-httplib peer of bench/feedgate_peers (a plain program, not a benchmark).
  add_executable(httplib_feed_peer ${CMAKE_CURRENT_LIST_DIR}/httplib_feed_peer.cpp)
  target_link_libraries(httplib_feed_peer PRIVATE PkgConfig::GATEWAY_HTTPLIB Threads::Threads)
  set_target_properties(httplib_feed_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEATHER_BENCH_DIR})
endif()
