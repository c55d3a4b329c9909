// The city list of WeatherSettings: where the promotion entry sits through loading, adding,
// removing and swapping, storage versus list indices, and the notifications each change posts.

#include "tests/weather/SettingsTesting.h"
#include "weather/SettingsListener.h"
#include "weather/WeatherSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Names come out in storage order with the promotion entry included, shown as "empty", so one
// comparison pins both the order of the cities and the slot of that entry.
Names storage_names(const WeatherSettings& settings)
{
    Names names;
    for (const City& city : settings.cities())
        names.push_back(to_utf8(city.city));
    return names;
}

// Writes down every notification it hears, with its own name, into a shared journal.
class Recorder final : public SettingsListener {
public:
    // Constructing a Recorder is enough to make it hear events, so the tests never register one by
    // hand. The journal is kept by reference and must be declared before the Recorder.
    Recorder(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }

    // Each event becomes one journal line, "name: kinds", followed by a payload for a removal or a
    // swap. A removal of list index 1 heard by "list" gives "list: city_removed 1".
    void on_settings_event(SettingsEvent& event) override
    {
        std::string kinds;
        // Flags set together are joined with "+", so an event that wrongly carried two kinds would
        // read "city_removed+show_menu" and fail the comparison instead of passing unnoticed.
        auto note = [&](bool flag, const char* kind) {
            if (!flag)
                return;
            if (!kinds.empty())
                kinds.append("+");
            kinds.append(kind);
        };
        note(event.city_removed, "city_removed");
        note(event.show_city_list, "show_city_list");
        note(event.city_list_closed, "city_list_closed");
        note(event.show_search, "show_search");
        note(event.too_many_cities, "too_many_cities");
        note(event.city_added, "city_added");
        note(event.cities_swapped, "cities_swapped");
        note(event.show_menu, "show_menu");
        note(event.units_changed, "units_changed");
        // Kinds that carry a payload show it after the name.
        if (event.city_removed)
            kinds.append(" ").append(std::to_string(event.removed_index));
        if (event.cities_swapped)
            kinds.append(" ").append(std::to_string(event.swap_from)).append(",").append(std::to_string(event.swap_to));
        // The line is built on a copy, because append on m_name itself would lengthen the name
        // with each event. It is written before on_event runs, so whatever the reaction causes is
        // journalled after it.
        m_journal.push_back(std::string(m_name).append(": ").append(kinds));
        // Most recorders leave on_event unset, and calling an empty std::function throws.
        if (on_event)
            on_event();
    }

    // Runs inside the delivery of a notification, which lets a test create or destroy other
    // listeners at that moment.
    std::function<void()> on_event;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class CityList : public SettingsTest {
protected:
    // Must run before the WeatherSettings is constructed, since the list is read in its
    // constructor. The file holds only real cities; the promotion entry is put in while loading.
    void write_three_cities()
    {
        write_settings("<Locations>"
                       "<Item city=\"Oslo, Oslo, Norway\" city_code=\"NO120001\"/>"
                       "<Item city=\"Bergen, Vestland, Norway\" city_code=\"NO460002\"/>"
                       "<Item city=\"Tromso, Troms, Norway\" city_code=\"NO550003\"/>"
                       "</Locations>");
    }
};

TEST_F(CityList, LoadedCitiesSitAroundThePromotionEntry)
{
    write_three_cities();
    WeatherSettings settings;
    EXPECT_FALSE(settings.companion_installed());
    // The promotion entry takes storage index 1, directly after the first city, and the later
    // cities move up by one.
    EXPECT_EQ(storage_names(settings),
        (Names { "Oslo, Oslo, Norway", "empty", "Bergen, Vestland, Norway", "Tromso, Troms, Norway" }));
    EXPECT_TRUE(settings.city(1).city_code.empty());
    EXPECT_TRUE(WeatherSettings::is_promotion_entry(settings.city(1)));
    ASSERT_EQ(settings.real_city_count(), 3u);
    // List indices count real cities only: 0 stays 0, while 1 and 2 become 2 and 3 because they
    // step over the promotion entry.
    EXPECT_EQ(settings.storage_index(0), 0u);
    EXPECT_EQ(settings.storage_index(1), 2u);
    EXPECT_EQ(settings.storage_index(2), 3u);

    std::vector<std::string> journal;
    Recorder list("list", journal);
    settings.remove_city(1); // the second city, at storage index 2
    EXPECT_EQ(storage_names(settings), (Names { "Oslo, Oslo, Norway", "empty", "Tromso, Troms, Norway" }));
    // The notification carries the list index 1 that the caller passed, not the storage index 2
    // that was erased.
    EXPECT_EQ(journal, (std::vector<std::string> { "list: city_removed 1" }));
}

TEST_F(CityList, WithTheCompanionBothIndicesAreTheSame)
{
    // The companion has to be in place before construction, as the promotion entry is decided
    // while the settings load.
    install_companion();
    write_three_cities();
    WeatherSettings settings;
    EXPECT_TRUE(settings.companion_installed());
    EXPECT_EQ(storage_names(settings), (Names { "Oslo, Oslo, Norway", "Bergen, Vestland, Norway", "Tromso, Troms, Norway" }));
    ASSERT_EQ(settings.real_city_count(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(settings.storage_index(i), i);
    settings.remove_city(1);
    EXPECT_EQ(storage_names(settings), (Names { "Oslo, Oslo, Norway", "Tromso, Troms, Norway" }));
}

TEST_F(CityList, TheFirstCityGoesInFrontOfThePromotionEntryTheNextToTheEnd)
{
    WeatherSettings settings;
    // With nothing saved the list still holds the promotion entry, so storage size and real city
    // count differ by one from the start.
    EXPECT_EQ(storage_names(settings), (Names { "empty" }));
    EXPECT_EQ(settings.real_city_count(), 0u);

    std::vector<std::string> journal;
    Recorder page_strip("strip", journal);
    ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
    EXPECT_EQ(storage_names(settings), (Names { "Oslo", "empty" }));
    ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
    ASSERT_TRUE(settings.add_city(u"NO550003", u"Tromso"));
    EXPECT_EQ(storage_names(settings), (Names { "Oslo", "empty", "Bergen", "Tromso" }));
    // Storage index 2 is the second city added, behind Oslo and the promotion entry.
    EXPECT_EQ(settings.city(2).city_code.text(), u"NO460002");
    EXPECT_EQ(journal, (std::vector<std::string> { "strip: city_added", "strip: city_added", "strip: city_added" }));
}

TEST_F(CityList, WithTheCompanionEveryCityIsAppended)
{
    install_companion();
    WeatherSettings settings;
    // With the companion there is no promotion entry, so a fresh list is really empty and
    // additions keep their plain order.
    EXPECT_TRUE(settings.empty());
    ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
    ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
    EXPECT_EQ(storage_names(settings), (Names { "Oslo", "Bergen" }));
}

TEST_F(CityList, ANewCityShowsTheForecastFileAlreadyOnDisk)
{
    // The forecast must be on disk before add_city, which reads it for the new city in the same
    // call; no download takes part here.
    write_forecast("NO120001", -7, 10, 10 * MINUTE);
    WeatherSettings settings;
    ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
    const City& oslo = settings.city(0);
    EXPECT_EQ(oslo.city, u"Oslo"); // the file's empty name does not replace the chosen one
    EXPECT_EQ(oslo.temp, -7);
    EXPECT_EQ(oslo.code, 26);
    ASSERT_EQ(oslo.days.size(), 1u);
    EXPECT_EQ(oslo.days[0].high, -4);
    EXPECT_FALSE(oslo.need_reload);
}

TEST_F(CityList, ACodeThatCannotNameAFileIsNotAdded)
{
    WeatherSettings settings;
    std::vector<std::string> journal;
    Recorder page_strip("strip", journal);
    // Apart from the empty, seven and nine character codes, these are eight characters long like a
    // valid one. A length check alone would let through the path, the accented letter and the
    // space.
    for (const char16_t* code : { u"", u"NO12000", u"NO1200011", u"../../x1", u"NO12000\u00E9", u"NO 12000" })
        EXPECT_FALSE(settings.add_city(code, u"Nowhere")) << to_utf8(code);
    EXPECT_EQ(storage_names(settings), (Names { "empty" }));
    EXPECT_TRUE(journal.empty());
}

TEST_F(CityList, ACodeAlreadyListedIsNotAddedAgain)
{
    WeatherSettings settings;
    ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
    ASSERT_TRUE(settings.add_city(u"NO460002", u"Bergen"));
    std::vector<std::string> journal;
    // Subscribed only after the two successful additions, so the journal shows just what the
    // refused ones post, which is nothing.
    Recorder page_strip("strip", journal);
    // The same code under another name is the same city; the first city and a later one alike.
    EXPECT_FALSE(settings.add_city(u"NO120001", u"Oslo, Norway"));
    EXPECT_FALSE(settings.add_city(u"NO460002", u"Bergen"));
    EXPECT_TRUE(settings.lists_code(u"NO460002"));
    EXPECT_FALSE(settings.lists_code(u"NO550003"));
    EXPECT_FALSE(settings.lists_code(u"")) << "the promotion entry has no code to match";
    EXPECT_EQ(storage_names(settings), (Names { "Oslo", "empty", "Bergen" }));
    EXPECT_TRUE(journal.empty());
}

TEST_F(CityList, RemovingTheFirstCityKeepsThePromotionEntrySecond)
{
    write_three_cities();
    WeatherSettings settings;
    std::vector<std::string> journal;
    Recorder list("list", journal);

    // Erasing storage index 0 alone would leave the promotion entry in front. Instead Bergen moves
    // ahead of it: Oslo, empty, Bergen, Tromso becomes Bergen, empty, Tromso.
    settings.remove_city(0);
    EXPECT_EQ(storage_names(settings), (Names { "Bergen, Vestland, Norway", "empty", "Tromso, Troms, Norway" }));
    settings.remove_city(0);
    EXPECT_EQ(storage_names(settings), (Names { "Tromso, Troms, Norway", "empty" }));
    // The last real city has no successor to move forward, so the promotion entry remains alone.
    settings.remove_city(0);
    EXPECT_EQ(storage_names(settings), (Names { "empty" }));
    EXPECT_EQ(journal, (std::vector<std::string> { "list: city_removed 0", "list: city_removed 0", "list: city_removed 0" }));

    // Nothing real is left: the promotion entry cannot be removed through a list index.
    settings.remove_city(0);
    settings.remove_city(-1);
    EXPECT_EQ(storage_names(settings), (Names { "empty" }));
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(CityList, RemovingTheFirstCityWithTheCompanionJustErasesIt)
{
    install_companion();
    write_three_cities();
    WeatherSettings settings;
    // Without a promotion entry to keep second, the remaining cities simply close up.
    settings.remove_city(0);
    EXPECT_EQ(storage_names(settings), (Names { "Bergen, Vestland, Norway", "Tromso, Troms, Norway" }));
}

TEST_F(CityList, SwapExchangesTheCitiesOfTwoListIndices)
{
    write_three_cities();
    WeatherSettings settings;
    std::vector<std::string> journal;
    Recorder list("list", journal);

    // List indices 0 and 2 are storage indices 0 and 3, so Oslo and Tromso trade places and the
    // promotion entry stays at 1.
    settings.swap_cities(0, 2);
    EXPECT_EQ(storage_names(settings),
        (Names { "Tromso, Troms, Norway", "empty", "Bergen, Vestland, Norway", "Oslo, Oslo, Norway" }));
    // The order of the arguments does not affect the result, but the notification repeats them as
    // given, "1,0".
    settings.swap_cities(1, 0);
    EXPECT_EQ(storage_names(settings),
        (Names { "Bergen, Vestland, Norway", "empty", "Tromso, Troms, Norway", "Oslo, Oslo, Norway" }));
    EXPECT_EQ(journal, (std::vector<std::string> { "list: cities_swapped 0,2", "list: cities_swapped 1,0" }));

    // The promotion entry has no list index, so it cannot be moved.
    settings.swap_cities(2, 3);
    settings.swap_cities(-1, 0);
    EXPECT_EQ(storage_names(settings),
        (Names { "Bergen, Vestland, Norway", "empty", "Tromso, Troms, Norway", "Oslo, Oslo, Norway" }));
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(CityList, ListenersHearEveryPostInSubscriptionOrder)
{
    WeatherSettings settings;
    std::vector<std::string> journal;
    Recorder main_screen("main", journal);
    Recorder list("list", journal);

    // Changing the unit posts units_changed by itself, whereas set_icon below adds nothing to the
    // journal.
    settings.set_degree(false);
    EXPECT_FALSE(settings.degree());
    settings.set_icon(true); // stored only, nobody is told
    EXPECT_TRUE(settings.icon());
    // SettingsEvent::with takes a pointer to one of the flags and gives an event with that flag
    // set, which notify hands to the listeners.
    settings.notify(SettingsEvent::with(&SettingsEvent::show_menu));
    EXPECT_EQ(journal, (std::vector<std::string> { "main: units_changed", "list: units_changed", "main: show_menu", "list: show_menu" }));

    journal.clear();
    {
        // Lives only for this block. Its destruction ends the subscription, so the too_many_cities
        // post that follows reaches just main and list.
        Recorder search("search", journal);
        settings.notify(SettingsEvent::with(&SettingsEvent::show_search));
    }
    settings.notify(SettingsEvent::with(&SettingsEvent::too_many_cities));
    EXPECT_EQ(journal, (std::vector<std::string> { "main: show_search", "list: show_search", "search: show_search",
                           "main: too_many_cities", "list: too_many_cities" }));
}

TEST_F(CityList, AListenerDroppedByAnEarlierReactionIsNotCalled)
{
    WeatherSettings settings;
    ASSERT_TRUE(settings.add_city(u"NO120001", u"Oslo"));
    std::vector<std::string> journal;
    Recorder strip("strip", journal);
    // Held by pointer so that the strip's reaction can destroy it. It subscribes after the strip
    // and is therefore still waiting for its turn when that happens.
    auto page = std::make_unique<Recorder>("page", journal);
    std::unique_ptr<Recorder> late;
    // The strip drops the removed city's page, and subscribes a new listener, while the
    // notification is being delivered.
    strip.on_event = [&] {
        page.reset();
        // The reaction runs again for the second event. Without this check it would replace the
        // late listener in the middle of that delivery.
        if (!late)
            late = std::make_unique<Recorder>("late", journal);
    };
    // Stands behind the dropped page in subscription order, which shows that delivery carries on
    // past the gap.
    Recorder after("after", journal);

    settings.remove_city(0);
    // The page is gone before its turn, and the late listener does not hear the event during which
    // it subscribed. It hears the next one, last in order.
    EXPECT_EQ(journal, (std::vector<std::string> { "strip: city_removed 0", "after: city_removed 0" }));
    journal.clear();
    settings.notify(SettingsEvent::with(&SettingsEvent::city_list_closed));
    EXPECT_EQ(journal, (std::vector<std::string> { "strip: city_list_closed", "after: city_list_closed", "late: city_list_closed" }));
}

TEST_F(CityList, AListenerMayOutliveTheSettings)
{
    std::vector<std::string> journal;
    auto settings = std::make_unique<WeatherSettings>();
    Recorder outliving("outliving", journal);
    // Destroys the settings while a listener is still subscribed. That listener is destroyed
    // later, at the end of the test, when the settings it heard no longer exist.
    settings.reset();
    // A new instance does not inherit the old one's listeners; the old listener goes quietly.
    WeatherSettings next;
    next.notify(SettingsEvent::with(&SettingsEvent::show_city_list));
    EXPECT_TRUE(journal.empty());
}

TEST_F(CityList, TheSearchLeavesOutListedCitiesButNotThePromotionName)
{
    write_three_cities();
    WeatherSettings settings;
    // Asked through the ListedCities interface, the only view of the list that the city search
    // gets.
    const ListedCities& listed = settings;
    // The whole name must match exactly, including case. "empty" is not reported although the
    // promotion entry bears that name, so a real place called that would not be hidden.
    EXPECT_TRUE(listed.lists_city(u"Bergen, Vestland, Norway"));
    EXPECT_FALSE(listed.lists_city(u"Bergen"));
    EXPECT_FALSE(listed.lists_city(u"bergen, vestland, norway"));
    EXPECT_FALSE(listed.lists_city(u"empty"));
    settings.remove_city(1);
    EXPECT_FALSE(listed.lists_city(u"Bergen, Vestland, Norway"));
}

TEST_F(CityList, TemperatureTextsFollowTheUnit)
{
    WeatherSettings settings;
    struct Case {
        int32_t celsius;
        bool degree;
        const char16_t* text;
    };
    // Fahrenheit is celsius * 9 / 5 + 32 cut towards zero: -1 gives 30.2 and shows +30. The sign
    // follows the cut value, so -18 gives -0.4 and shows a plain 0.
    const Case cases[] = {
        { 20, false, u"+68\u00B0" },
        { -1, false, u"+30\u00B0" }, // 30.2 truncated
        { -20, false, u"-4\u00B0" },
        { 0, true, u"0\u00B0" },     // zero has no sign
        { -18, false, u"0\u00B0" },  // -0.4 truncates to zero
        { 7, true, u"+7\u00B0" },
        { -7, true, u"-7\u00B0" },
    };
    for (const Case& c : cases) {
        settings.set_degree(c.degree);
        EXPECT_EQ(settings.format_temperature(c.celsius), c.text) << c.celsius << (c.degree ? " C" : " F");
    }
}

}
