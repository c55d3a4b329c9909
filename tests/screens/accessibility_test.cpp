// The screens as a screen reader reads them (the tree the accessibility bridge gets), and the
// keyboard focus that Tab moves over their buttons: the main screen's pages as tabs in words,
// with only the shown page's contents; the city list's rows with the highlight selected and a
// delete confirmation announced; Tab, Shift+Tab and Enter on the main screen, with the ring
// drawn around the focused button.

#include "tests/screens/ScreensFixture.h"

#include "screens/CityListElement.h"
#include "screens/FormItems.h"
#include "screens/FormMain.h"
#include "screens/IconPageWidget.h"
#include "screens/SVListWidget.h"
#include "runtime/Registry.h"
#include "shell/AccessibleTree.h"
#include "skin/ButtonWidget.h"

#include <fstream>

namespace {

class AccessibilityTest : public ScreensTest {
protected:
    AccessibilityTest()
    {
        // The condition words and the spoken units of the real dictionary.
        std::ofstream dictionary(folders.app() + "/english.lng", std::ios::app);
        dictionary << "\nCondition26=Cloudy\nCondition28=Mostly cloudy\nCondition32=Sunny\nConditionNotAvailable=Not available\n"
                   << "SpokenDegrees=degrees\nSpokenHigh=high\nSpokenLow=low\n";
    }

    AccessibleTree tree() const { return application->read_top_screen_tree(); }

    static std::vector<const AccessibleRecord*> of_role(const AccessibleTree& tree, AccessibleRole role)
    {
        std::vector<const AccessibleRecord*> found;
        for (const AccessibleRecord& record : tree.records) {
            if (record.role == role)
                found.push_back(&record);
        }
        return found;
    }
    // The records below tree.records[index].
    static std::vector<const AccessibleRecord*> inside(const AccessibleTree& tree, int index)
    {
        std::vector<const AccessibleRecord*> found;
        for (size_t i = index + 1; i < tree.records.size(); ++i) {
            for (int at = tree.records[i].parent; at >= 0; at = tree.records[at].parent) {
                if (at == index) {
                    found.push_back(&tree.records[i]);
                    break;
                }
            }
        }
        return found;
    }
    static int selected_tab(const AccessibleTree& tree)
    {
        for (size_t i = 0; i < tree.records.size(); ++i) {
            if (tree.records[i].role == AccessibleRole::PageTab && (tree.records[i].states & AccessibleSelected))
                return static_cast<int>(i);
        }
        return -1;
    }
    static std::vector<String> names(const std::vector<const AccessibleRecord*>& records)
    {
        std::vector<String> all;
        for (const AccessibleRecord* record : records)
            all.push_back(record->name);
        return all;
    }
    void press(int key, bool pressed = true) { application->on_key(KeyEvent { key, pressed, true }); }
    void tap(int key)
    {
        press(key);
        press(key, false);
    }
};

TEST_F(AccessibilityTest, TheMainScreenIsReadAsTabsOfPagesInWordsWithOnlyTheShownPagesContents)
{
    write_cities({ city("Berlin, Germany", "DE160081", 3, 26, 5), city("Paris", "FRXX0076", 8, 99, 2) });
    start();
    show_main();
    tick(3);
    AccessibleTree main = tree();
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(main.records[0].role, AccessibleRole::Panel);
    EXPECT_EQ(main.records[0].name, u"Weather");
    // Berlin, the promotion page, Paris: three tabs, the first one shown.
    ASSERT_EQ(of_role(main, AccessibleRole::PageTab).size(), 3u);
    int shown = selected_tab(main);
    ASSERT_GE(shown, 0);
    const String& words = main.records[shown].name;
    EXPECT_TRUE(words.starts_with(u"Berlin, +3 degrees, Cloudy, ")) << to_utf8(words);
    // Five lines: weekday, condition, high and low.
    size_t lines = 0;
    for (size_t at = words.find(u"; "); at != String::npos; at = words.find(u"; ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 5u) << to_utf8(words);
    EXPECT_NE(words.find(u", Cloudy, high +5 degrees, low 0 degrees; "), String::npos) << to_utf8(words);

    std::vector<String> labels = names(inside(main, shown));
    ASSERT_GE(labels.size(), 9u);
    EXPECT_EQ(labels[0], u"Berlin");
    EXPECT_EQ(labels[1], u"+3\u00B0");
    EXPECT_EQ(labels[2], u"Cloudy");
    // The pages that are not shown keep their contents (and the promotion page its buttons) to
    // themselves; the soft keys are the only buttons.
    for (const AccessibleRecord* tab : of_role(main, AccessibleRole::PageTab)) {
        if (!(tab->states & AccessibleSelected)) {
            EXPECT_TRUE(inside(main, static_cast<int>(tab - main.records.data())).empty()) << to_utf8(tab->name);
        }
    }
    EXPECT_EQ(names(of_role(main, AccessibleRole::PushButton)), (std::vector<String> { u"Exit", u"Menu" }));

    // On Paris's page the condition it has no words for is "not available"; the promotion
    // page's buttons are not on screen there either.
    main_screen->pages().jump_to_page(2);
    tick(3);
    AccessibleTree paris = tree();
    ASSERT_GE(selected_tab(paris), 0);
    EXPECT_TRUE(paris.records[selected_tab(paris)].name.starts_with(u"Paris, +8 degrees, Not available, "))
        << to_utf8(paris.records[selected_tab(paris)].name);
    EXPECT_EQ(of_role(paris, AccessibleRole::PushButton).size(), 2u);
    // The page turn is what is told.
    EXPECT_EQ(announcement_between(main, paris), paris.records[selected_tab(paris)].name);
}

TEST_F(AccessibilityTest, TheCityListIsReadAsRowsAndTheHighlightAndAConfirmationAreAnnounced)
{
    reg_set_string(WeatherSettings::COMPANION_KEY, u"InstallDir", u"/opt/tessaly");
    write_cities({ city("Athens", "AAAA0001", 5, 26, 0), city("Bergen", "AAAA0002", 5, 26, 0), city("Cork", "AAAA0003", 5, 26, 0) });
    start();
    show_main();
    AccessibleTree main = tree();
    settings->notify(SettingsEvent::with(&SettingsEvent::show_city_list));
    tick(20);
    AccessibleTree list = tree();
    EXPECT_EQ(list.records[0].role, AccessibleRole::Dialog);
    EXPECT_EQ(announcement_between(main, list), list.records[0].name);
    EXPECT_EQ(names(of_role(list, AccessibleRole::ListItem)), (std::vector<String> { u"Athens", u"Bergen", u"Cork" }));

    // The highlight comes to the first row, then moves on to the second.
    tap(KeyDown);
    tick(10);
    AccessibleTree first = tree();
    auto rows = of_role(first, AccessibleRole::ListItem);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->states & AccessibleSelected);
    EXPECT_EQ(announcement_between(list, first), u"Athens");
    tap(KeyDown);
    tick(10);
    AccessibleTree second = tree();
    EXPECT_EQ(announcement_between(first, second), u"Bergen");

    // The delete confirmation that slides into a row is told; nothing else changed.
    auto* row = dynamic_cast<CityListElement*>(main_screen->city_list().list().element_of_item(2));
    ASSERT_TRUE(row);
    row->delete_button().listener()->clicked(row->delete_button(), Point {});
    tick(20);
    AccessibleTree confirming = tree();
    EXPECT_EQ(announcement_between(second, confirming), u"Delete");
    EXPECT_EQ(announcement_between(confirming, confirming), u"");
}

TEST_F(AccessibilityTest, TabMovesTheFocusOverTheButtonsEnterPressesItAndTheRingShows)
{
    write_cities({ city("Athens", "AAAA0001", 5, 26, 0) });
    // The promotion page offers its buttons where the deployment set their addresses.
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"InstallerAddress", u"https://tessaly.example/Tessaly.cab"));
    ASSERT_TRUE(reg_set_string(APPLICATION_KEY, u"SiteAddress", u"https://tessaly.example/"));
    start();
    show_main();
    tick(3);
    auto focused_name = [&] {
        for (const AccessibleRecord& record : tree().records) {
            if (record.states & AccessibleFocused)
                return record.name;
        }
        return String(u"(none)");
    };
    EXPECT_EQ(focused_name(), u"(none)");
    // On the promotion page Tab goes over its two buttons and the soft keys, in reading order,
    // and round the end; Shift+Tab goes back.
    main_screen->pages().jump_to_page(1);
    tick(3);
    std::vector<String> stops;
    for (int i = 0; i < 5; ++i) {
        tap(KeyTab);
        stops.push_back(focused_name());
    }
    EXPECT_EQ(stops, (std::vector<String> { u"Download", u"Web site", u"Exit", u"Menu", u"Download" }));
    press(KeyShift);
    tap(KeyTab);
    EXPECT_EQ(focused_name(), u"Menu");
    tap(KeyTab);
    press(KeyShift, false);
    EXPECT_EQ(focused_name(), u"Exit");
    tap(KeyTab);
    EXPECT_EQ(focused_name(), u"Menu");

    // The ring lies just outside the focused button.
    auto* menu = dynamic_cast<ButtonWidget*>(main_screen->root().find(u"btnMenu"));
    ASSERT_TRUE(menu);
    auto frame = render_frame();
    int ring_x = menu->position().x - FocusRing::RING_GAP - 1;
    int ring_y = menu->position().y + menu->size().height / 2;
    const uint16_t yellow = (31 << 11) | ((214 >> 2) << 5);
    EXPECT_EQ(frame->at(ring_x, ring_y), yellow);

    // An arrow key takes the keyboard to the page strip (the next page) and the focus goes;
    // back on the promotion page, Shift+Tab finds Menu again.
    tap(KeyRight);
    EXPECT_EQ(focused_name(), u"(none)");
    tap(KeyLeft);
    press(KeyShift);
    tap(KeyTab);
    press(KeyShift, false);
    EXPECT_EQ(focused_name(), u"Menu");

    // Enter presses Menu, which opens the city list; the new screen has no focus yet.
    tap(KeyEnter);
    tick(20);
    EXPECT_EQ(application->top_screen(), &main_screen->city_list().root());
    EXPECT_EQ(focused_name(), u"(none)");
}

}
