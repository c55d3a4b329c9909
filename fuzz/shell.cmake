# What a second start of Weather sends the running copy over the single-instance socket.
weather_fuzz(instance_message shell)
