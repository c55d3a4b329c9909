#include "runtime/ExecuteFile.h"

#include "platform/Process.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"

namespace {

bool ascii_equal_ignoring_case(StringView a, StringView b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool is_web_address(StringView address)
{
    auto starts = [&](StringView prefix) {
        return address.size() > prefix.size() && ascii_equal_ignoring_case(address.substr(0, prefix.size()), prefix);
    };
    return starts(u"http://") || starts(u"https://");
}

}

bool execute_file(const String& file, const String& parameters)
{
    String expanded = expand_path(file);
    get_log() << u"execute_file(" << expanded << u"} {" << parameters << u")\n";

    size_t last = expanded.find_last_of(u'/');
    StringView name = last == String::npos ? StringView(expanded) : StringView(expanded).substr(last + 1);
    if (ascii_equal_ignoring_case(name, u"iexplore.exe") || ascii_equal_ignoring_case(name, u"iexplore")) {
        // The browser is the desktop's default one. Only web addresses are handed over, each as
        // one argument, so a parameter can neither name a local program nor pass an option.
        if (!is_web_address(parameters))
            return false;
        return platform::spawn_program("xdg-open", { to_utf8(parameters) });
    }
    if (expanded.empty())
        return false;
    // Any other file is opened with the application the desktop associates with it. xdg-open
    // takes exactly one argument, so parameters for such a file have no place to go.
    std::string target = to_utf8(expanded);
    if (target.front() == '-')
        target.insert(0, "./");
    return platform::spawn_program("xdg-open", { target });
}

