#pragma once
// The font engine behind FontRep: one FreeType library and the fontconfig configuration that
// turns a face name into a font file. By default that is the user's fontconfig setup, so a
// skin's "Tahoma" falls back to the nearest sans face the system has.

#include <string>
#include <vector>

struct FT_LibraryRec_;
struct _FcConfig;

struct FontMatch {
    std::string file;
    int index { 0 };
    // Weight and slant of the matched face, so that missing bold or italic can be synthesised.
    int weight { 0 };
    int slant { 0 };
};

class FontLibrary {
public:
    static FT_LibraryRec_* freetype();

    // Finds the file of the face nearest to `family` (UTF-8) with the given style.
    static bool match(const std::string& family, bool bold, bool italic, double pixel_size, FontMatch& result);

    // Replaces the font configuration by one that knows only these font files. Tests pin their
    // faces this way, so that no test depends on the fonts a user happens to have; fonts
    // created before keep the files they were made from.
    static bool use_font_files(const std::vector<std::string>& files);
};
