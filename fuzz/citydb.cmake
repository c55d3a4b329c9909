# The city database reader: codes.dat comes with the program but is a file a user can replace.
weather_fuzz(codes_file weather)

# The places' other names, othernames.dat, read beside codes.dat.
weather_fuzz(other_names_file weather)

# The user's city list, settings.xml, which the program reads at every start.
weather_fuzz(settings_file weather)
