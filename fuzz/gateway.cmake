# feedgate's reader of the upstream's JSON answers, which come from the network.
if(TARGET gateway)
  weather_fuzz(upstream_answer gateway)
endif()
# Its own cache files and the coordinates table, read back from disk.
if(TARGET gateway)
  weather_fuzz(cache_file gateway)
  weather_fuzz(places_table gateway)
endif()
# What clients send: the head of each request as it is framed, the conditional headers, and the
# command line and socket hand-over feedgate is started with.
if(TARGET gateway)
  weather_fuzz(request_head gateway)
  weather_fuzz(conditional_headers gateway)
  weather_fuzz(listen_options gateway)
endif()
