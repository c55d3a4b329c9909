# The city database reader: codes.dat comes with the program but is a file a user can replace.
weather_fuzz(codes_file weather)
