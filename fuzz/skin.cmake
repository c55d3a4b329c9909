# The skin loader and its look-ups, over any file image.
weather_fuzz(skin_file skin)
