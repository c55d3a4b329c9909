# The authors' tools read what authors write: skin sources (XML) for skinc, PNG pictures for
# bmp565 (whose conversion is compiled in here, as the tool has no library of its own).
weather_fuzz(skin_source skin_compiler)
weather_fuzz(png_picture render)
target_sources(fuzz_png_picture PRIVATE ${CMAKE_SOURCE_DIR}/tools/bmp565/PictureConversion.cpp)
