# The runtime's parsers of outside input: language files beside the program, time stamps in
# forecast and settings files.
weather_fuzz(language_file runtime)
weather_fuzz(time_stamp runtime)
