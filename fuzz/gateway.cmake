# feedgate's reader of the upstream's JSON answers, which come from the network.
if(TARGET gateway)
  weather_fuzz(upstream_answer gateway)
endif()
# Its own cache files and the coordinates table, read back from disk.
if(TARGET gateway)
  weather_fuzz(cache_file gateway)
  weather_fuzz(places_table gateway)
endif()
