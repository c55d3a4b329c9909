# The registry file parser: the files are shared by every process of the user and may be edited
# by hand.
weather_fuzz(registry_file platform)
# The user-dirs.dirs reader: the file is the user's own and may be edited by hand.
weather_fuzz(user_dirs platform)
# The request queue's messages: any program of the user (or a queue someone else made) can put
# any bytes there.
weather_fuzz(queue_message runtime)
