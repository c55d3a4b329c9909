// A screen reader's view of Weather: the real program on a session bus of the test's own, with
// the desktop's accessibility switched on there (as a screen reader does), and the tree read
// through AT-SPI by accessible_tree.py (pyatspi), as a screen reader reads it. The pages in
// words (the condition pictures too), the buttons with their names and keys, the city list's
// rows, the keyboard focus, the search field's text, a button pressed by the screen reader, and
// the announcements of a page turn and of a pushed screen, in English and in German.

#include "runtime/Registry.h"
#include "runtime/String.h"
#include "tests/e2e/WeatherSession.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::string SCRIPT = std::string(WEATHER_E2E_SOURCE) + "/accessible_tree.py";

class AccessibilityFlows : public WeatherSession {
protected:
    void SetUp() override
    {
        WeatherSession::SetUp();
        if (HasFatalFailure())
            return;
        // A session bus of the test's own; the accessibility bus comes with it when asked for.
        m_bus = std::make_unique<ChildProcess>("/usr/bin/dbus-daemon",
            std::vector<std::string> { "--session", "--nofork", "--print-address=2" },
            std::vector<std::string> { "PATH=/usr/bin:/bin", "HOME=" + folders().root(), "TMPDIR=" + folders().root() },
            ChildProcess::Output::Captured);
        ASSERT_TRUE(m_bus->wait_for_error_text("\n", 10s)) << m_bus->error();
        m_bus_address = m_bus->error().substr(0, m_bus->error().find('\n'));
        set_environment("DBUS_SESSION_BUS_ADDRESS=" + m_bus_address);
        // What a screen reader does when it starts.
        ChildProcess enable("/usr/bin/dbus-send",
            { "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true" },
            bus_environment(), ChildProcess::Output::Captured);
        ASSERT_EQ(enable.finish(20s), 0) << enable.error();
    }

    void TearDown() override
    {
        if (m_bus)
            m_bus->kill_and_wait();
    }

    std::vector<std::string> bus_environment()
    {
        return { "PATH=/usr/bin:/bin", "HOME=" + folders().root(),
            "DBUS_SESSION_BUS_ADDRESS=" + m_bus_address, "NO_AT_BRIDGE=1" };
    }

    // The tree as the reader sees it now, one object per accessible.
    std::vector<Json> read_tree()
    {
        ChildProcess reader("/usr/bin/python3", { SCRIPT, "dump", "20" }, bus_environment(), ChildProcess::Output::Captured);
        int code = reader.finish(60s);
        EXPECT_EQ(code, 0) << reader.error();
        std::vector<Json> tree;
        std::istringstream lines(reader.output());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                tree.push_back(Json::parse(line));
        }
        return tree;
    }

    // Reads the tree until `wanted` holds of it (the program may still be on its way there).
    std::vector<Json> read_tree_until(const std::function<bool(const std::vector<Json>&)>& wanted, const char* what)
    {
        std::vector<Json> tree;
        bool found = wait_until([&] { tree = read_tree(); return wanted(tree); }, 30s);
        EXPECT_TRUE(found) << what << "; the tree was:\n" << text_of(tree);
        return tree;
    }

    static std::string text_of(const std::vector<Json>& tree)
    {
        std::string text;
        for (const Json& node : tree)
            text += node.dump() + "\n";
        return text;
    }

    // The accessibles of a role (and the children of one, by depth order).
    static std::vector<Json> of_role(const std::vector<Json>& tree, const std::string& role)
    {
        std::vector<Json> found;
        for (const Json& node : tree) {
            if (node["role"] == role)
                found.push_back(node);
        }
        return found;
    }
    static bool has_state(const Json& node, const std::string& state)
    {
        for (const auto& s : node["states"])
            if (s == state)
                return true;
        return false;
    }
    // The descendants of tree[index].
    static std::vector<Json> inside(const std::vector<Json>& tree, size_t index)
    {
        std::vector<Json> found;
        int depth = tree[index]["depth"];
        for (size_t i = index + 1; i < tree.size() && tree[i]["depth"] > depth; ++i)
            found.push_back(tree[i]);
        return found;
    }
    static std::optional<size_t> shown_page(const std::vector<Json>& tree)
    {
        for (size_t i = 0; i < tree.size(); ++i) {
            if (tree[i]["role"] == "page tab" && has_state(tree[i], "selected"))
                return i;
        }
        return std::nullopt;
    }
    // The shown page has its forecast: the lines follow the current weather after "; ".
    static bool page_with_data(const std::vector<Json>& tree)
    {
        auto page = shown_page(tree);
        return page && tree[*page]["name"].get<std::string>().find("; ") != std::string::npos;
    }
    static std::string screen_name(const std::vector<Json>& tree)
    {
        for (const Json& node : tree) {
            if (node["depth"] == 2 && node["role"] != "notification")
                return node["name"];
        }
        return {};
    }

    // Listens for announcements while `act` runs; the names of the notifications that showed.
    std::vector<std::string> announcements_during(const std::function<void()>& act)
    {
        ChildProcess listener("/usr/bin/python3", { SCRIPT, "listen" }, bus_environment(), ChildProcess::Output::Captured);
        EXPECT_TRUE(listener.wait_for_error_text("listening", 30s)) << listener.error();
        act();
        std::this_thread::sleep_for(1500ms);
        listener.signal(SIGTERM);
        listener.finish(20s);
        std::vector<std::string> said;
        std::istringstream lines(listener.output());
        for (std::string line; std::getline(lines, line);) {
            Json event = Json::parse(line);
            if (event["role"] == "notification" && event["event"] == "object:state-changed:showing" && event["detail"] == 1)
                said.push_back(event["name"]);
        }
        return said;
    }

    void key(const std::string& name)
    {
        ASSERT_TRUE(display().xdotool({ "key", name }));
        std::this_thread::sleep_for(300ms);
    }

    // The condition names of a language file (Condition0 ... Condition47).
    static std::set<std::string> condition_names(const std::string& language)
    {
        std::set<std::string> names;
        std::ifstream file(std::string(WEATHER_E2E_SOURCE) + "/../../assets/languages/" + language + ".txt");
        for (std::string line; std::getline(file, line);) {
            if (line.starts_with("Condition") && line.find('=') != std::string::npos)
                names.insert(line.substr(line.find('=') + 1));
        }
        return names;
    }

    // What every weather page of `language` shows a screen reader: the city, the temperature,
    // the condition in words and five forecast lines, in the page tab's name and as labels.
    void expect_page_in_words(const std::vector<Json>& tree, const std::string& city, const std::string& language,
        const std::string& high, const std::string& low, const std::string& degrees)
    {
        auto page = shown_page(tree);
        ASSERT_TRUE(page) << text_of(tree);
        std::string summary = tree[*page]["name"];
        EXPECT_TRUE(summary.starts_with(city + ", ")) << summary;
        EXPECT_NE(summary.find(" " + degrees + ", "), std::string::npos) << summary;
        std::vector<std::string> labels;
        for (const Json& node : inside(tree, *page)) {
            if (node["role"] == "label")
                labels.push_back(node["name"]);
        }
        ASSERT_GE(labels.size(), 9u) << text_of(tree);
        std::set<std::string> conditions = condition_names(language);
        // The city, the temperature now and the condition picture in words, in the page's order.
        EXPECT_EQ(std::count(labels.begin(), labels.end(), city), 1) << text_of(tree);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.begin() + 4, [](const std::string& l) { return l.find("\xc2\xb0") != std::string::npos; }))
            << "no temperature: " << text_of(tree);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.begin() + 4, [&](const std::string& l) { return conditions.count(l) > 0; }))
            << "no condition in words: " << text_of(tree);
        int lines = 0;
        for (const std::string& label : labels) {
            if (label.find(", " + high + " ") != std::string::npos && label.find(", " + low + " ") != std::string::npos) {
                ++lines;
                // Weekday, condition, high, low.
                std::string condition = label.substr(label.find(", ") + 2);
                condition = condition.substr(0, condition.find(", "));
                EXPECT_TRUE(conditions.count(condition)) << "not a condition: " << label;
            }
        }
        EXPECT_EQ(lines, 5) << text_of(tree);
    }

    static std::optional<Json> button(const std::vector<Json>& tree, const std::string& name)
    {
        for (const Json& node : of_role(tree, "push button")) {
            if (node["name"] == name)
                return node;
        }
        return std::nullopt;
    }

    std::unique_ptr<ChildProcess> m_bus;
    std::string m_bus_address;
};



TEST_F(AccessibilityFlows, AScreenReaderReadsThePagesTheListsAndTheSearchAndHearsWhatChanges)
{
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    std::vector<Json> tree = read_tree_until(page_with_data, "Berlin's page with its new weather");
    expect_page_in_words(tree, "Berlin", "english", "high", "low", "degrees");
    EXPECT_EQ(screen_name(tree), "Weather");
    auto exit = button(tree, "Exit");
    auto menu = button(tree, "Menu");
    ASSERT_TRUE(exit && menu) << text_of(tree);
    EXPECT_EQ((*exit)["key"], ";;F1");
    EXPECT_EQ((*menu)["key"], ";;F2");
    // Every page is a tab; only the shown one shows its contents.
    EXPECT_EQ(of_role(tree, "page tab").size(), 4u) << text_of(tree);

    // The next page (the promotion page, second of four) and the city list are announced.
    std::vector<std::string> said = announcements_during([&] { key("Right"); });
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("Tessaly"), std::string::npos) << said.back();
    said = announcements_during([&] { key("F2"); });
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Cities");

    // The city list is a dialog with its rows.
    tree = read_tree_until([](const std::vector<Json>& t) { return screen_name(t) == "Cities" && of_role(t, "list item").size() == 3; },
        "the city list with three rows");
    std::vector<Json> rows = of_role(tree, "list item");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]["name"].get<std::string>().starts_with("Berlin")) << rows[0];
    EXPECT_TRUE(rows[1]["name"].get<std::string>().starts_with("London")) << rows[1];
    EXPECT_TRUE(button(tree, "Delete city")) << "the row's delete button is named: " << text_of(tree);

    // Through the menu into the search, with the keyboard focus: Tab goes round the menu's
    // buttons to "Add city", Enter presses it.
    key("F2");
    tree = read_tree_until([](const std::vector<Json>& t) { return screen_name(t) == "Settings"; }, "the menu");
    bool reached = false;
    for (int tab = 0; tab < 8 && !reached; ++tab) {
        key("Tab");
        tree = read_tree();
        auto add = button(tree, "Add city");
        reached = add && has_state(*add, "focused");
    }
    ASSERT_TRUE(reached) << text_of(tree);
    key("Return");
    tree = read_tree_until([](const std::vector<Json>& t) { return screen_name(t) == "Add a city"; }, "the search");
    ASSERT_TRUE(display().xdotool({ "type", "--delay", "40", "Par" }));
    tree = read_tree_until(
        [](const std::vector<Json>& t) {
            for (const Json& node : of_role(t, "entry"))
                if (node["text"] == "Par" && node["caret"] == 3)
                    return true;
            return false;
        },
        "the search field with the typed text");

    // The screen reader presses Back: the search closes (nobody stays focused) and the city
    // list comes back.
    ChildProcess press("/usr/bin/python3", { SCRIPT, "press", "Back" }, bus_environment(), ChildProcess::Output::Captured);
    EXPECT_EQ(press.finish(30s), 0) << press.error() << text_of(tree);
    read_tree_until([](const std::vector<Json>& t) { return screen_name(t) == "Cities"; }, "the city list after Back");
}

TEST_F(AccessibilityFlows, TheSameInGerman)
{
    ASSERT_TRUE(reg_set_string(u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather", u"Language", u"german"));
    write_cities(three_places(), true);
    start_feed(three_places());
    start_weather();
    std::vector<Json> tree = read_tree_until(page_with_data, "Berlin's page with its new weather");
    expect_page_in_words(tree, "Berlin", "german", "Höchstwert", "Tiefstwert", "Grad");
    EXPECT_TRUE(button(tree, "Beenden")) << text_of(tree);
    EXPECT_TRUE(button(tree, "Menü")) << text_of(tree);
    std::vector<std::string> said = announcements_during([&] { key("F2"); });
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Städte");
}

}
