# BMP pictures come from skin folders that users may replace.
weather_fuzz(read_bmp render)
