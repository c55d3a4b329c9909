# feedgate under load: 200 concurrent feed requests for 50 places over loopback.
if(TARGET gateway)
  weather_bench(gateway_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_bench.cpp LIBS gateway)
endif()
