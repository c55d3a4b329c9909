# feedgate's reader of the upstream's JSON answers, which come from the network.
if(TARGET gateway)
  weather_fuzz(upstream_answer gateway)
endif()
