// Every text the screens show comes from the language file. The program runs on the shipped
// skin with a language in which every text of the English file is marked; every screen is
// opened, and each text it shows must carry the mark, or be data: a city's name, a temperature
// or a date in digits, the locale's day names, a one-character key cap or ruler letter. A text
// written into the program shows up here unmarked.

#include "tests/screens/ScreensFixture.h"

#include "runtime/DateTime.h"
#include "runtime/LanguageTable.h"
#include "runtime/Registry.h"
#include "screens/FormMain.h"
#include "screens/FormMessage.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"
#include "skin/TextWidget.h"
#include "tests/weather/CodesWriter.h"

#include "platform/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> shipped_languages { "english", "german", "french", "spanish", "italian", "portuguese",
    "russian", "polish" };

const std::vector<String> database_names { u"Berlin, Germany", u"Munich, Bavaria, Germany", u"Paris, Île-de-France, France" };

bool has_letters(StringView text)
{
    for (char16_t unit : text) {
        if ((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= 0xC0 && unit != 0xD7 && unit != 0xF7))
            return true;
    }
    return false;
}

class ShownTextsTest : public ScreensTest {
protected:
    // Loading a language lets the dates follow it for the rest of the process; a fixed clock
    // stays fixed until it is let go.
    void TearDown() override
    {
        platform::set_text_language("");
        DateTime::set_now_for_testing(DateTime());
    }

    // The shipped skin and its pictures, a city, the search's database, and the language.
    void prepare(const String& language_file)
    {
        use_shipped_skin();
        TestFolders::write_file(folders.app() + "/english.lng", TestFolders::utf16_file(language_file));
        TestFolders::write_file(folders.app() + "/codes.dat", codes_writer::file(codes_writer::named(database_names)));
        write_cities({ city("Munich, Bavaria, Germany", "DEBY0001", 5, 30, 5) });
    }

    // Opens each screen in turn over the main screen and hands its tree to `look`.
    template<typename Look>
    void visit_every_screen(Look look)
    {
        start(480, 640);
        show_main();
        tick(20);
        IconPageWidget& strip = main_screen->pages();
        ASSERT_EQ(strip.page_count(), 2u) << "the city's page and the promotion page";
        for (size_t i = 0; i < strip.page_count(); ++i)
            look(strip.page(i), strip.page(i).is_promotion() ? "promotion page" : "weather page");
        look(main_screen->root(), "main screen");
        const struct {
            bool SettingsEvent::*flag;
            const char* name;
        } screens[] = {
            { &SettingsEvent::show_city_list, "city list" },
            { &SettingsEvent::show_search, "search" },
            { &SettingsEvent::show_menu, "menu" },
            { &SettingsEvent::too_many_cities, "message" },
        };
        for (const auto& screen : screens) {
            settings->notify(SettingsEvent::with(screen.flag));
            // The search's first filter runs half a second after start-up.
            tick(20);
            look(*application->top_screen(), screen.name);
            application->pop_screen(application->top_screen(), ScreenChange::Instant);
            tick(2);
        }
    }
};

// The texts of the visible text nodes under `node`.
void collect_shown(const Node& node, std::vector<String>& texts)
{
    if (!node.visible())
        return;
    if (auto* text = dynamic_cast<const TextWidget*>(&node); text && !text->text().empty())
        texts.push_back(text->text());
    for (const Node* child : node.children())
        collect_shown(*child, texts);
}

}

TEST_F(ShownTextsTest, EveryShownTextIsLookedUpInTheLanguageFile)
{
    LanguageTable shipped;
    ASSERT_TRUE(load_language_file(shipped, from_utf8(std::string(WEATHER_APP_DIR) + "/english.lng")));
    ASSERT_FALSE(shipped.entries().empty());
    String marked;
    for (const auto& [key, text] : shipped.entries())
        marked += key + u"=[" + text + u"]\r\n";
    prepare(marked);

    std::set<String> data(database_names.begin(), database_names.end());
    data.insert(u"Munich");
    for (int weekday = 0; weekday < 7; ++weekday) {
        data.insert(day_name(weekday, true));
        data.insert(day_name(weekday, false));
        data.insert(shortest_day_name(weekday));
    }
    int looked_at = 0;
    visit_every_screen([&](const Node& root, const char* screen) {
        std::vector<String> texts;
        collect_shown(root, texts);
        EXPECT_FALSE(texts.empty()) << screen;
        for (const String& text : texts) {
            ++looked_at;
            bool marked_text = text.find(u'[') != String::npos && text.find(u']') != String::npos;
            bool is_data = data.count(text) || text.size() == 1 || !has_letters(text);
            EXPECT_TRUE(marked_text || is_data) << screen << " shows \"" << to_utf8(text) << "\", which no language file gives";
        }
    });
    EXPECT_GT(looked_at, 20);
}

TEST_F(ShownTextsTest, ThePromotionPageAndTheMessageSpeakEveryLanguage)
{
    LanguageTable english;
    ASSERT_TRUE(load_language_file(english, from_utf8(std::string(WEATHER_APP_DIR) + "/english.lng")));
    for (const std::string& language : shipped_languages) {
        SCOPED_TRACE(language);
        LanguageTable table;
        ASSERT_TRUE(load_language_file(table, from_utf8(std::string(WEATHER_APP_DIR) + "/" + language + ".lng")));
        String file;
        for (const auto& [key, text] : table.entries())
            file += key + u"=" + text + u"\r\n";
        prepare(file);
        std::vector<String> promotion;
        String message;
        visit_every_screen([&](const Node& root, const char* screen) {
            if (std::string(screen) == "promotion page")
                collect_shown(root, promotion);
            if (std::string(screen) == "message")
                message = dynamic_cast<const TextWidget&>(*root.find(u"message")).text();
        });
        for (const char16_t* key : { WeatherView::PROMOTION_TITLE_KEY, WeatherView::PROMOTION_OFFER_KEY, WeatherView::PROMOTION_NOTE_KEY }) {
            ASSERT_NE(table.find(key), nullptr) << to_utf8(key);
            EXPECT_NE(std::find(promotion.begin(), promotion.end(), *table.find(key)), promotion.end()) << to_utf8(key);
            if (language != "english") {
                EXPECT_NE(*table.find(key), *english.find(key)) << to_utf8(key) << " is not translated";
            }
        }
        ASSERT_NE(table.find(FormMessage::TEXT_KEY), nullptr);
        EXPECT_EQ(message, *table.find(FormMessage::TEXT_KEY));
        stop();
    }
}

namespace {

// Sets variables of the environment for one test and puts the old values back afterwards.
class LocaleVariables {
public:
    LocaleVariables()
    {
        for (const char* name : { "LC_ALL", "LC_TIME", "LC_MESSAGES", "LANG", "LANGUAGE" }) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleVariables()
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

DateTime at(int year, int month, int day, int hour, int minute)
{
    return DateTime::from_fields(CalendarFields { year, month, day, hour, minute, 0 });
}

}

// The page of a city and the promotion page at 480 x 640 in each language, the language chosen by the registry in a C
// locale: the texts and the dates (last update, forecast days, day names) in that language.
TEST_F(ShownTextsTest, TheWeatherPageInEveryLanguage)
{
    LocaleVariables variables;
    setenv("LANG", "C", 1);
    use_shipped_skin();
    const DateTime now = at(2026, 12, 4, 10, 25);
    DateTime::set_now_for_testing(now);
    City munich = city("Munich, Bavaria, Germany", "DEBY0001", 5, 30, 0);
    munich.request_date = now;
    for (int i = 0; i < 5; ++i) {
        ForecastDay day;
        day.date = at(2026, 12, 4 + i, 0, 0);
        day.high = 7 + i;
        day.low = -2 - i;
        day.code = (30 + 3 * i) % 48;
        munich.days.push_back(day);
    }
    write_cities({ munich });
    for (const std::string& language : shipped_languages) {
        SCOPED_TRACE(language);
        std::filesystem::copy_file(std::string(WEATHER_APP_DIR) + "/" + language + ".lng", folders.app() + "/" + language + ".lng",
            std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"Language", from_utf8(language)));
        start(480, 640);
        show_main();
        tick(10);
        check_golden("screens", "weather_page_" + language + "_480x640", *render_frame());
        main_screen->pages().jump_to_page(1);
        tick(10);
        check_golden("screens", "promotion_page_" + language + "_480x640", *render_frame());
        stop();
    }
}
