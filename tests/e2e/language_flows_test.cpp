// Weather in the user's language, chosen three ways: by LANGUAGE as a desktop sets it (German,
// in a C locale), by LANG alone (French), and by the registry's Language (Russian, in a C
// locale). In each, the page with its dates, the promotion page, the city list, the menu and the
// search with a city typed by its name in that language are looked at.

#include "tests/e2e/WeatherSession.h"

#include "runtime/Registry.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

struct Language {
    const char* name;
    std::vector<std::string> variables;
    const char16_t* setting; // the registry's Language, or null
    // A city's name in the language, typed key by key (keysym names: the letters beyond ASCII
    // are keys of that language's keyboard).
    std::vector<std::string> typed;
};

class LanguageFlows : public WeatherSession {
protected:
    void key(const std::string& name)
    {
        ASSERT_TRUE(display().key(window(), name));
        std::this_thread::sleep_for(300ms);
    }

    void walk_through(const Language& language)
    {
        const std::string suffix = std::string("_") + language.name + "_480x640";
        set_locale_variables(language.variables);
        if (language.setting) {
            ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", language.setting));
        }
        write_cities(three_places(), true);
        start_feed(three_places());
        start_weather();
        expect_picture("language_page" + suffix);
        key("Right");
        expect_picture("language_promotion" + suffix);
        key("Left");
        // The menu key opens the city list, whose menu key opens the menu; its add button the
        // search.
        key("F2");
        expect_picture("language_city_list" + suffix, 800ms);
        key("F2");
        expect_picture("language_menu" + suffix, 800ms);
        key("Return");
        std::this_thread::sleep_for(800ms);
        std::vector<std::string> keys { "key", "--delay", "80" };
        keys.insert(keys.end(), language.typed.begin(), language.typed.end());
        ASSERT_TRUE(display().xdotool(keys));
        expect_picture("language_search" + suffix);
    }
};

}

TEST_F(LanguageFlows, GermanFromTheDesktopsLanguageList)
{
    walk_through({ "german", { "LANGUAGE=de:en", "LC_ALL=C.UTF-8" }, nullptr, { "m", "udiaeresis", "n", "c", "h" } });
}

TEST_F(LanguageFlows, FrenchFromTheLocale)
{
    walk_through({ "french", { "LANG=fr_FR.UTF-8" }, nullptr, { "v", "a", "r", "s", "o", "v", "i", "e" } });
}

TEST_F(LanguageFlows, RussianFromTheSetting)
{
    walk_through({ "russian", { "LC_ALL=C.UTF-8" }, u"russian", { "Cyrillic_EM", "Cyrillic_o", "Cyrillic_es", "Cyrillic_ka" } });
}
