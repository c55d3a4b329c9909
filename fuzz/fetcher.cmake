# The fetcher's parsers of outside input: feed bodies from the network and forecast files.
weather_fuzz(feed_body fetcher)
weather_fuzz(forecast_file fetcher)
weather_fuzz(header_text fetcher)
