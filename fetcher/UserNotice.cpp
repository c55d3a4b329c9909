/*
 * Sends each notice to the log first, then to standard error if a flag or the terminal check
 * allows it, and builds the hint that callers append.
 */
#include "fetcher/UserNotice.h"

#include "runtime/Log.h"
#include "runtime/Paths.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Once set it stays set, since nothing here clears it.
bool g_always = false;

}

void tell_user_always()
{
    g_always = true;
}

void tell_user(const String& text)
{
    get_log() << "Nimbor: " << text << "\n";
    if (g_always || isatty(STDERR_FILENO))
        std::fprintf(stderr, "Nimbor: %s\n", to_utf8(text).c_str());
}

String where_to_look()
{
    String log = temp_path(u"%app_name%.txt");
    if (log_enabled())
        return u"the log " + log + u" says more";
    // With logging off, the hint has to give the enabling command before the file name.
    return u"with the log on (" + user_command(u"reg") + u" set 'HKEY_CURRENT_USER\\Software\\ORLEK' Log dword 1) " + log
        + u" says more";
}
