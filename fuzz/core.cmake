# The registry file parser: the files are shared by every process of the user and may be edited
# by hand.
weather_fuzz(registry_file platform)
