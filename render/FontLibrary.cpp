/*
 * Keeps one FreeType library and one fontconfig configuration in globals, both made on first use.
 * match() searches whichever configuration is current, and use_font_files() swaps it through
 * adopt(). The globals carry no lock, so a first use or a swap must not run beside another call.
 */
#include "render/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <cstdlib>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

FT_Library g_freetype = nullptr;
FcConfig* g_config = nullptr;

// Gives fontconfig's caches back at exit, so that leak checkers see only real leaks.
void release_config()
{
    if (g_config)
        FcConfigDestroy(g_config);
    g_config = nullptr;
    FcFini();
}

// Takes ownership of the configuration and destroys the one before. The static registers the exit
// handler once, however often the configuration is swapped.
void adopt(FcConfig* config)
{
    static const bool registered = std::atexit(release_config) == 0;
    (void)registered;
    if (g_config)
        FcConfigDestroy(g_config);
    g_config = config;
}

FcConfig* config()
{
    if (!g_config)
        adopt(FcInitLoadConfigAndFonts());
    return g_config;
}

}

FT_LibraryRec_* FontLibrary::freetype()
{
    if (!g_freetype && FT_Init_FreeType(&g_freetype) != 0)
        g_freetype = nullptr;
    return g_freetype;
}

bool FontLibrary::match(const std::string& family, bool bold, bool italic, double pixel_size, FontMatch& result)
{
    FcConfig* fc = config();
    if (!fc)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixel_size);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have run: the configuration's rules first, then
    // defaults for what is still unset.
    FcConfigSubstitute(fc, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    FcPattern* found = FcFontMatch(fc, pattern, &outcome);
    FcPatternDestroy(pattern);
    if (!found)
        return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        // The string belongs to the found pattern, so it is copied before the pattern is
        // destroyed.
        result.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(found, FC_INDEX, 0, &result.index) != FcResultMatch)
            result.index = 0;
        // A face that states no weight or slant counts as regular and upright, so FontRep
        // synthesises a bold or italic that was asked for.
        if (FcPatternGetInteger(found, FC_WEIGHT, 0, &result.weight) != FcResultMatch)
            result.weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(found, FC_SLANT, 0, &result.slant) != FcResultMatch)
            result.slant = FC_SLANT_ROMAN;
    }
    FcPatternDestroy(found);
    return ok;
}

bool FontLibrary::use_font_files(const std::vector<std::string>& files)
{
    // Built aside, so that a file that cannot be added leaves the current configuration in use.
    FcConfig* fresh = FcConfigCreate();
    if (!fresh)
        return false;
    for (const std::string& file : files) {
        if (!FcConfigAppFontAddFile(fresh, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            FcConfigDestroy(fresh);
            return false;
        }
    }
    adopt(fresh);
    return true;
}
