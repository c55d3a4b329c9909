// Where the keyboard's composition table may be cached: only where Xlib would use the folder
// (X11, a plain user), never over the user's own choice or the cache Xlib keeps by itself.

#include "shell/SdlSession.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyCompositionCache, TheFolderIsTheUsersCacheWhereXlibWouldUseIt)
{
    KeyCompositionFacts plain;
    plain.uses_x11 = true;
    plain.plain_user = true;
    plain.home = "/home/ada";
    struct Case {
        const char* what;
        KeyCompositionFacts facts;
        std::string folder;
    } cases[] = {
        { "a plain user under X11", plain, "/home/ada/.cache/orlek/compose" },
        { "the desktop's cache folder", [&] { auto f = plain; f.cache_home = "/var/cache/ada/"; return f; }(), "/var/cache/ada/orlek/compose" },
        { "a relative cache folder counts for none", [&] { auto f = plain; f.cache_home = "cache"; return f; }(), "/home/ada/.cache/orlek/compose" },
        { "root: Xlib keeps no user cache", [&] { auto f = plain; f.plain_user = false; return f; }(), "" },
        { "the user chose a folder", [&] { auto f = plain; f.chosen = true; return f; }(), "" },
        { "~/.compose-cache is there", [&] { auto f = plain; f.home_cache = true; return f; }(), "" },
        { "no X11", [&] { auto f = plain; f.uses_x11 = false; return f; }(), "" },
        { "no home", [&] { auto f = plain; f.home = ""; return f; }(), "" },
        { "a relative home", [&] { auto f = plain; f.home = "ada"; return f; }(), "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_composition_cache_folder(c.facts), c.folder) << c.what;
}

}
