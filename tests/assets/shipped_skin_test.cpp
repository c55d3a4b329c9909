// The shipped skins and language files, as the program folder carries them: every screen's
// node builds from the skin with every child the screens look up, and every text key that a
// skin or the program looks up is translated in every language file.

#include "runtime/LanguageTable.h"
#include "runtime/String.h"
#include "skin/BasicNodeTypes.h"
#include "skin/ButtonWidget.h"
#include "skin/EditWidget.h"
#include "skin/ImageWidget.h"
#include "skin/KeyCode.h"
#include "skin/Layout.h"
#include "skin/ListNodeTypes.h"
#include "skin/MultiNodeWidget.h"
#include "skin/Node.h"
#include "skin/NodeRegistry.h"
#include "skin/NodeTypes.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"
#include "skin/VTableWidget.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The program folder supplies the compiled skins and the language files; the source tree supplies
// the XML from which the text keys are collected.
const std::string app = WEATHER_APP_DIR;
const std::string sources = std::string(WEATHER_SOURCE_DIR) + "/assets";

const std::vector<std::string> languages { "english", "german", "french", "spanish", "italian", "portuguese", "russian",
    "polish" };

// The keys the program itself looks up (start-up, pages, forecast lines, the promotion page,
// the message).
const std::vector<std::string> program_keys { "NoSkins", "Today", "Tomorrow", "LastUpdate", "NoUpdate", "PromoTitle",
    "PromoOffer", "PromoNote", "TooManyCities" };

// Any asks only that the child exists. The other kinds are tested by cast in has_kind, so an
// object of a derived class passes as well.
enum class Kind { Any, Text, Button, Image, Switch, List, Edit, Table };

// The id is a borrowed pointer, to a string literal or into the static names of picture_holders;
// that text has to outlive the Child.
struct Child {
    const char* id;
    Kind kind;
};

struct Screen {
    const char* skin;
    const char* name;
    std::vector<Child> children;
};

// Stand-ins for the two node types the program registers: the page strip is a plain node for
// this test, the reorderable list a scrolling list.
class ProgramTypes {
public:
    // An instance has to exist before a node is built from a skin, because the registrations
    // connect the type names in the skin with C++ classes.
    ProgramTypes()
    {
        register_standard_node_types();
        register_basic_node_types();
        register_list_node_types();
        register_node_type(u"icon_page", &make_node<Node>);
        register_node_type(u"svlist", &make_node<VListWidget>);
    }
    // Takes the registrations back in reverse order. Each fixture object makes its own
    // ProgramTypes, so nothing registered here is carried from one test into the next.
    ~ProgramTypes()
    {
        unregister_node_type(u"svlist");
        unregister_node_type(u"icon_page");
        unregister_list_node_types();
        unregister_basic_node_types();
        unregister_standard_node_types();
    }
};

bool has_kind(const Node& node, Kind kind)
{
    switch (kind) {
    case Kind::Any: return true;
    case Kind::Text: return dynamic_cast<const TextWidget*>(&node) != nullptr;
    case Kind::Button: return dynamic_cast<const ButtonWidget*>(&node) != nullptr;
    case Kind::Image: return dynamic_cast<const ImageWidget*>(&node) != nullptr;
    case Kind::List: return dynamic_cast<const VListWidget*>(&node) != nullptr;
    case Kind::Edit: return dynamic_cast<const EditWidget*>(&node) != nullptr;
    case Kind::Table: return dynamic_cast<const VTableWidget*>(&node) != nullptr;
    case Kind::Switch: {
        // A two-state switch: child 0 off, child 1 on, both buttons.
        auto* switcher = dynamic_cast<const MultiNodeWidget*>(&node);
        // The order of the conditions matters: the children are indexed only after the cast has
        // succeeded and the size is known to be 2.
        return switcher && switcher->children().size() == 2 && dynamic_cast<const ButtonWidget*>(switcher->children()[0])
            && dynamic_cast<const ButtonWidget*>(switcher->children()[1]);
    }
    }
    return false;
}

// Expects one image child for each of the codes 0 to 47 and one more for "imagebad", 49 in all.
std::vector<Child> picture_holders()
{
    std::vector<Child> holders;
    // The Child entries point into these strings, so they have to outlive the call. The next call
    // clears them, which ends the life of every id handed out before; use one result up before
    // asking for another.
    static std::vector<std::string> names;
    names.clear();
    for (int code = 0; code <= 47; ++code)
        names.push_back("image" + std::to_string(code));
    names.push_back("imagebad");
    // Pointers are taken only after the last name is in. A growing vector moves its strings, and a
    // short string may keep its characters inside itself, so a c_str() taken earlier could dangle.
    for (const auto& name : names)
        holders.push_back({ name.c_str(), Kind::Image });
    return holders;
}

// Lists, for each node the program builds by name, the children it must contain. The result
// includes ids from picture_holders, so it is good only until the next call.
std::vector<Screen> screens()
{
    const std::vector<Child> menu { { "btnAdd", Kind::Button }, { "btnC", Kind::Switch }, { "btnF", Kind::Switch },
        { "btnIco", Kind::Switch }, { "btnVal", Kind::Switch }, { "btnBack", Kind::Button } };
    std::vector<Child> main { { "page", Kind::Any }, { "btnExit", Kind::Button }, { "btnMenu", Kind::Button } };
    // Any is enough for the dots here; PageDotsBelongToThePageStrip checks their class and their
    // place below the page.
    for (const char* dot : { "dot0", "dot1", "dot2", "dot3", "dot4", "dot5", "dot6", "dot7", "dot8", "dot9" })
        main.push_back({ dot, Kind::Any });
    std::vector<Child> view { { "credit", Kind::Text }, { "wtext", Kind::Text }, { "ctext", Kind::Text }, { "mtext", Kind::Text }, { "image", Kind::Image } };
    std::vector<Child> line { { "dtext1", Kind::Text }, { "dtext2", Kind::Text }, { "ttext1", Kind::Text },
        { "ttext2", Kind::Text }, { "wimage", Kind::Image } };
    // The page and the forecast line both carry the whole set of picture nodes besides their own
    // five children, so each of them expects 5 + 49 = 54 ids.
    for (const Child& holder : picture_holders()) {
        view.push_back(holder);
        line.push_back(holder);
    }
    // An empty child list, as for the splash, still checks that the skin loads and the node
    // builds.
    return {
        { "splash", "Splash", {} },
        { "default", "FormMain", main },
        { "default", "WeatherView", view },
        { "default", "WeatherLine", line },
        { "default", "AdvScreen",
            { { "btnDwnld", Kind::Button }, { "btnIwin", Kind::Button }, { "ctext", Kind::Text }, { "wtext", Kind::Text },
                { "mtext", Kind::Text }, { "image", Kind::Image } } },
        { "default", "FormMenu", menu },
        { "default", "FormMenuSimple", menu },
        { "default", "FormItems", { { "btnBack", Kind::Button }, { "listCities", Kind::List }, { "btnMenu", Kind::Button } } },
        { "default", "CityListElement",
            { { "text", Kind::Text }, { "btnDel", Kind::Button }, { "btnDelF", Kind::Button }, { "btnMove", Kind::Button } } },
        { "default", "FormTotal",
            { { "btnBack", Kind::Button }, { "listTotal", Kind::List }, { "editName", Kind::Edit }, { "ruler_button", Kind::Button },
                { "ruler_table", Kind::Table }, { "#text", Kind::Text } } },
        { "default", "SimpleElement", { { "text", Kind::Text } } },
        { "default", "FormMessage", { { "message", Kind::Text }, { "btnBack", Kind::Button } } },
    };
}

// The buttons under `node`, and the texts under a button, shown or not: a hidden one (the
// confirmation of a city row) shows when its moment comes, and must fit then.
void collect_buttons(Node& node, std::vector<Node*>& buttons)
{
    if (dynamic_cast<ButtonWidget*>(&node))
        buttons.push_back(&node);
    for (Node* child : node.children())
        collect_buttons(*child, buttons);
}

bool inside_button(const Node& node)
{
    for (const Node* at = &node; at; at = at->parent()) {
        if (dynamic_cast<const ButtonWidget*>(at))
            return true;
    }
    return false;
}

void collect_texts(Node& node, std::vector<TextWidget*>& texts)
{
    if (auto* text = dynamic_cast<TextWidget*>(&node))
        texts.push_back(text);
    for (Node* child : node.children())
        collect_texts(*child, texts);
}

// Describes a screen whose whole area is usable, with nothing taken off for bars.
DisplayInfo display(int width, int height, int dpi)
{
    DisplayInfo info;
    info.width = info.usable_width = width;
    info.height = info.usable_height = height;
    info.logical_dpi = dpi;
    return info;
}

// Walks the element tree depth first and gathers the "text" attributes. The set drops repeats, so
// a key used on several screens is looked up once per language.
void collect_text_keys(const pugi::xml_node& element, std::set<std::string>& keys)
{
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // A missing attribute reads as an empty string and falls out by the same length test as a
        // key cap. The length counts UTF-8 bytes, so a single character beyond ASCII would count
        // as a key.
        std::string text = child.attribute("text").value();
        // One character is a key cap ("C", "F", "1"): the same in every language.
        if (text.size() > 1)
            keys.insert(text);
        collect_text_keys(child, keys);
    }
}

std::set<std::string> keys_of_skin_sources()
{
    std::set<std::string> keys;
    for (const char* skin : { "default", "splash" }) {
        pugi::xml_document document;
        // EXPECT, because ASSERT can't be used in a function that returns a value. The splash is
        // parsed too, although its texts are left out, so a broken source file is still reported.
        EXPECT_TRUE(document.load_file((sources + "/skins/" + skin + ".xml").c_str())) << skin;
        // The splash is drawn before a language is loaded: its texts are not keys.
        if (std::string(skin) == "default")
            collect_text_keys(document.child("skin"), keys);
    }
    return keys;
}

// Reads without any newline or character conversion, which the byte-order mark check depends on. A
// file that can't be opened gives an empty string.
std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}

TEST(ShippedSkin, EveryScreenBuildsWithTheChildrenItsScreenLooksUp)
{
    // Declared first and so destroyed last: the nodes built in the loops are gone before their
    // types are unregistered.
    ProgramTypes types;
    // The densities select the scale of points and fonts; a node must build at each.
    for (int dpi : { 96, 192, 384 }) {
        for (const Screen& screen : screens()) {
            SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(dpi) + " dpi");
            // Fresh for each screen and declared ahead of the root, so the tree is destroyed
            // before the properties it was built from.
            Properties properties;
            ASSERT_TRUE(properties.load_skin(from_utf8(app + "/skins/bin/" + screen.skin + ".skin"), display(480, 640, dpi)));
            Node root;
            ASSERT_TRUE(root.load_from_skin(properties, from_utf8(screen.name)));
            for (const Child& child : screen.children) {
                // A missing child ends the whole test, since has_kind needs a node to look at. A
                // wrong kind is only recorded, so the remaining children are still checked.
                Node* node = root.find(from_utf8(child.id));
                ASSERT_NE(node, nullptr) << child.id;
                EXPECT_TRUE(has_kind(*node, child.kind)) << child.id;
            }
        }
    }
}

// One screen's node built from the shipped main skin at the size it is drawn for.
class ShippedScreen : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on a loaded
    // skin.
    void SetUp() override { ASSERT_TRUE(m_properties.load_skin(from_utf8(app + "/skins/bin/default.skin"), display(240, 320, 96))); }

    // Replaces the tree of the previous call: the returned reference, and every node pointer found
    // through it, are good only until the next build. A failed load is recorded but a node is
    // still returned, which is why callers check what they find.
    Node& build(const std::string& name)
    {
        m_root = std::make_unique<Node>();
        EXPECT_TRUE(m_root->load_from_skin(m_properties, from_utf8(name))) << name;
        return *m_root;
    }

    // The member order is needed: destruction runs backwards, so the tree goes first, then the
    // properties, and the type registrations last.
    ProgramTypes m_types;
    Properties m_properties;
    std::unique_ptr<Node> m_root;
};

TEST_F(ShippedScreen, PageDotsBelongToThePageStrip)
{
    Node* page = build("FormMain").find(u"page");
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 10; ++i) {
        // The search starts at the page, not at the screen's root, so a dot placed elsewhere on
        // the screen isn't found. The cast passes null through; one check covers both a missing
        // dot and one of another class.
        auto* dot = dynamic_cast<MultiNodeWidget*>(page->find(from_utf8("dot" + std::to_string(i))));
        ASSERT_NE(dot, nullptr) << i;
        // Child 0 is the normal look, child 1 the selected one.
        EXPECT_EQ(dot->children().size(), 2u) << i;
    }
}

TEST_F(ShippedScreen, ButtonsAnswerTheKeysADesktopUserExpects)
{
    struct Case {
        const char* screen;
        const char* button;
        KeyCode key;
    };
    // Escape arrives as Backspace; F1 and F2 are the soft keys.
    const Case cases[] = {
        { "FormMain", "btnExit", KeySoftLeft },
        { "FormMain", "btnMenu", KeySoftRight },
        { "FormMenu", "btnBack", KeyBackspace },
        { "FormMenu", "btnAdd", KeyEnter },
        { "FormMenuSimple", "btnBack", KeyBackspace },
        { "FormMenuSimple", "btnAdd", KeyEnter },
        { "FormItems", "btnBack", KeyBackspace },
        { "FormItems", "btnMenu", KeySoftRight },
        { "FormTotal", "btnBack", KeyBackspace },
        { "FormMessage", "btnBack", KeyBackspace },
        { "CityListElement", "btnDel", KeyDel },
        { "CityListElement", "btnDelF", KeyDel },
        { "AdvScreen", "btnDwnld", KeyEnter },
        { "AdvScreen", "btnIwin", KeyCode(KeyA + ('W' - 'A')) },
    };
    for (const Case& c : cases) {
        // Each case builds its screen anew, and the button is used only within this round of the
        // loop, before the next build destroys it.
        auto* button = dynamic_cast<ButtonWidget*>(build(c.screen).find(from_utf8(c.button)));
        ASSERT_NE(button, nullptr) << c.screen << " " << c.button;
        EXPECT_EQ(button->bound_key(), c.key) << c.screen << " " << c.button;
    }
}

TEST_F(ShippedScreen, BothLooksOfASwitchAnswerItsKey)
{
    // C and F choose the unit, 1 and 0 the icon flag, whichever look the switch shows.
    struct Case {
        const char* switcher;
        KeyCode key;
    };
    // Letter keys are counted from KeyA and digits from Key0: 'F' - 'A' is 5, so btnF expects the
    // key five after KeyA, and btnIco the one after Key0.
    const Case cases[] = { { "btnC", KeyCode(KeyA + ('C' - 'A')) }, { "btnF", KeyCode(KeyA + ('F' - 'A')) },
        { "btnIco", KeyCode(Key0 + 1) }, { "btnVal", Key0 } };
    Node& menu = build("FormMenu");
    for (const Case& c : cases) {
        Node* switcher = menu.find(from_utf8(c.switcher));
        ASSERT_NE(switcher, nullptr) << c.switcher;
        // A switcher without children would pass this loop unnoticed; that there are exactly two
        // is checked by has_kind in the test that builds every screen.
        for (const Node* look : switcher->children()) {
            auto* button = dynamic_cast<const ButtonWidget*>(look);
            ASSERT_NE(button, nullptr) << c.switcher;
            EXPECT_EQ(button->bound_key(), c.key) << c.switcher;
        }
    }
}

TEST_F(ShippedScreen, DeleteConfirmationSlidesInFromTheRight)
{
    Node* confirm = build("CityListElement").find(u"btnDelF");
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(confirm->visibility_animation(), nullptr);
}

// Every button label shows whole (no "…") in every shipped language, on every screen, at the
// sizes the skin is drawn for: the phone sizes both ways round and the high-density one.
TEST(ShippedLanguages, EveryButtonLabelFitsItsButtonInEveryLanguage)
{
    ProgramTypes types;
    struct Size {
        int width;
        int height;
        int dpi;
    };
    const Size sizes[] = { { 240, 320, 96 }, { 320, 240, 96 }, { 480, 640, 192 } };
    const char* const screens[] = { "FormMain", "AdvScreen", "FormMenu", "FormMenuSimple", "FormItems", "CityListElement",
        "FormTotal", "FormMessage" };
    int languages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(app)) {
        if (entry.path().extension() != ".lng")
            continue;
        ++languages;
        for (const Size& size : sizes) {
            Properties properties;
            ASSERT_TRUE(load_language_file(properties, from_utf8(entry.path().string())));
            ASSERT_TRUE(properties.load_skin(from_utf8(app + "/skins/bin/default.skin"), display(size.width, size.height, size.dpi)));
            for (const char* screen : screens) {
                SCOPED_TRACE(entry.path().filename().string() + ", " + screen + " at " + std::to_string(size.width) + "x"
                    + std::to_string(size.height));
                Node root;
                ASSERT_TRUE(root.load_from_skin(properties, from_utf8(screen)));
                // The texts the program fills (a city row's name) as long as a shipped name:
                // a label must not be what gives way to them.
                std::vector<TextWidget*> filled;
                collect_texts(root, filled);
                for (TextWidget* text : filled) {
                    if (text->text().empty() && !inside_button(*text))
                        text->set_text(u"Ząbkowice Śląskie, Lower Silesian Voivodeship, Poland");
                }
                set_x_width(root, 0, size.width);
                set_y_height(root, 0, size.height);
                std::vector<Node*> buttons;
                collect_buttons(root, buttons);
                for (Node* button : buttons) {
                    std::vector<TextWidget*> texts;
                    collect_texts(*button, texts);
                    for (TextWidget* text : texts) {
                        if (text->text().empty())
                            continue;
                        EXPECT_LE(text->horizontal_measure().preferred, text->size().width)
                            << to_utf8(button->id()) << " shows \"" << to_utf8(text->text()) << "\" cut";
                    }
                }
            }
        }
    }
    EXPECT_EQ(languages, 8);
}

TEST(ShippedLanguages, EveryFileTranslatesEveryKeyOfTheSkinsAndTheProgram)
{
    std::set<std::string> keys = keys_of_skin_sources();
    ASSERT_FALSE(keys.empty());
    keys.insert(program_keys.begin(), program_keys.end());
    LanguageTable english;
    ASSERT_TRUE(load_language_file(english, from_utf8(app + "/english.lng")));
    // Whatever key the English file has, every other file has too.
    for (const auto& [key, text] : english.entries())
        keys.insert(to_utf8(key));
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        std::string path = app + "/" + language + ".lng";
        // Texts beyond ASCII need UTF-16 with the byte-order mark.
        std::string bytes = read_bytes(path);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
        LanguageTable table;
        ASSERT_TRUE(load_language_file(table, from_utf8(path)));
        for (const std::string& key : keys) {
            const String* text = table.find(from_utf8(key));
            ASSERT_NE(text, nullptr) << key;
            EXPECT_FALSE(text->empty()) << key;
        }
        // A translation, not a copy of the English file.
        if (language != "english") {
            for (const char* key : { "Today", "btnBack", "NoSkins" })
                EXPECT_NE(*table.find(from_utf8(key)), *english.find(from_utf8(key))) << key;
        }
    }
}

TEST(ShippedLanguages, TheDataCreditNamesTheSource)
{
    for (const std::string& language : languages) {
        LanguageTable table;
        ASSERT_TRUE(load_language_file(table, from_utf8(app + "/" + language + ".lng")));
        const String* credit = table.find(u"DataCredit");
        ASSERT_NE(credit, nullptr) << language;
        // Searched as part of the text, so each language may word the rest of the credit in its
        // own way; only the English wording is pinned exactly, below.
        EXPECT_NE(to_utf8(*credit).find("Open-Meteo.com"), std::string::npos) << language;
    }
    LanguageTable english;
    ASSERT_TRUE(load_language_file(english, from_utf8(app + "/english.lng")));
    EXPECT_EQ(to_utf8(*english.find(u"DataCredit")), "Weather data by Open-Meteo.com");
}
