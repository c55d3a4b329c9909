// Golden images of the list nodes: a short list with its decoration above and below the rows,
// a settled highlight drawn through its alpha blender and a pressed row; and a justified rich
// text with an inline node. Rendered at a fixed size with fixed time steps and compared pixel
// for pixel with tests/golden/skin/lists/. WEATHER_UPDATE_GOLDEN=1 rewrites the golden files;
// a mismatch leaves <case>_err.png beside the golden one for a person to look at.

#include "tests/skin/SkinFixture.h"

#include "render/Png.h"
#include "render/RenderSurface.h"
#include "skin/BasicNodeTypes.h"
#include "skin/ListNodeTypes.h"
#include "skin/NodeRegistry.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"

#include <cstdlib>
#include <filesystem>

namespace {

void register_types()
{
    if (!is_node_type_registered(u"node"))
        register_node_type(u"node", &make_node<Node>);
    if (!is_node_type_registered(u"text"))
        register_node_type(u"text", &make_node<TextWidget>);
    if (!is_node_type_registered(u"color"))
        register_basic_node_types();
    if (!is_node_type_registered(u"vlist"))
        register_list_node_types();
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.at(x, y) != b.at(x, y))
                return false;
        }
    }
    return true;
}

void check_golden(const std::string& name, const PixelBuffer& rendered)
{
    std::string folder = std::string(WEATHER_TEST_GOLDEN) + "/skin/lists";
    std::string golden = folder + "/" + name + ".png";
    std::string mismatch = folder + "/" + name + "_err.png";
    const char* update = std::getenv("WEATHER_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(write_png(golden, rendered));
        std::filesystem::remove(mismatch);
        return;
    }
    auto expected = read_png_565(golden);
    ASSERT_NE(expected, nullptr) << "no golden image " << golden << " (WEATHER_UPDATE_GOLDEN=1 makes it)";
    if (same_pixels(*expected, rendered)) {
        std::filesystem::remove(mismatch);
    } else {
        write_png(mismatch, rendered);
        ADD_FAILURE() << name << " differs from " << golden << "; see " << mismatch;
    }
}

class Cities;

class LabelledRow : public VListElement {
public:
    explicit LabelledRow(const Cities& cities)
        : m_cities(cities)
    {
    }
    void bind_item(VListWidget&) override;

private:
    const Cities& m_cities;
};

// The names "City 1" ... "City count"; a removed city leaves the list and the names together.
class Cities : public VListAdapter {
public:
    Cities(Properties& properties, VListWidget& list, int count)
        : m_properties(properties)
        , m_list(list)
    {
        for (int i = 1; i <= count; ++i)
            names.push_back(u"City " + widen(std::to_string(i)));
        list.set_adapter(this);
        list.set_item_count(count);
    }
    void remove(int index)
    {
        names.erase(names.begin() + index);
        m_list.remove_item(index);
    }
    void item_activated(VListWidget&, int) override {}
    std::unique_ptr<VListElement> create_element(VListWidget&, int) override
    {
        auto row = std::make_unique<LabelledRow>(*this);
        row->load_from_skin(m_properties, u"CityRow");
        return row;
    }

    std::vector<String> names;

private:
    Properties& m_properties;
    VListWidget& m_list;
};

void LabelledRow::bind_item(VListWidget&)
{
    set_text_of(u"label", m_cities.names.at(static_cast<size_t>(item_index())));
}

}

class ListsGolden : public SkinFixture {
protected:
    void SetUp() override
    {
        register_types();
        std::string source = read_test_source("lists/lists.xml");
        // The highlight is a see-through amber piece (its solid bit clear), half blended.
        write_bmp("highlight", 8, 8, 0x4200);
        ASSERT_TRUE(properties.load_skin(from_utf8(compile(source, "lists.skin")), display()));
    }

    void draw(Node& root, Size size, const std::string& name)
    {
        set_x_width(root, 0, size.width);
        set_y_height(root, 0, size.height);
        RenderSurface surface(size);
        surface.fill_color({}, size, Color { 0, 0, 0, 255 });
        Node::draw_node(root, surface, Point {});
        check_golden(name, *surface.view());
    }

    Properties properties;
};

TEST_F(ListsGolden, ShortListWithDecorationHighlightAndPress)
{
    Node root;
    ASSERT_TRUE(root.load_from_skin(properties, u"CityList"));
    auto* list = dynamic_cast<VListWidget*>(root.find(u"list"));
    ASSERT_NE(list, nullptr);
    Cities cities(properties, *list, 5);
    set_x_width(root, 0, 240);
    set_y_height(root, 0, 200);
    root.tick(0.01);

    // Down once moves the highlight from the first row to the second; then row 4 is held.
    root.on_key(KeyEvent { KeyDown, true, true });
    root.on_key(KeyEvent { KeyDown, false, true });
    for (int i = 0; i < 50; ++i)
        root.tick(0.01);
    ASSERT_EQ(list->highlight(), 1.0);
    VListElement* held = list->element_of_item(3);
    ASSERT_NE(held, nullptr);
    root.on_pointer_button(ButtonEvent { 60, list->element_top(*held) + 5, 0, true, false });
    ASSERT_EQ(list->pressed_element(), held);
    draw(root, Size { 240, 200 }, "city_list");
}

TEST_F(ListsGolden, JustifiedRichTextWithAnInlineNode)
{
    Node root;
    ASSERT_TRUE(root.load_from_skin(properties, u"About"));
    draw(root, Size { 240, 120 }, "richtext_justified");
}

// A longer list dragged up so that a row is cut at the top, with a row half way through
// shrinking away: the rows are clipped to the list and to their shown heights, and no band is
// left for the decoration.
TEST_F(ListsGolden, DraggedListWithAShrinkingRow)
{
    Node root;
    ASSERT_TRUE(root.load_from_skin(properties, u"CityList"));
    auto* list = dynamic_cast<VListWidget*>(root.find(u"list"));
    ASSERT_NE(list, nullptr);
    Cities cities(properties, *list, 15);
    set_x_width(root, 0, 240);
    set_y_height(root, 0, 200);
    root.tick(0.01);

    root.on_pointer_button(ButtonEvent { 100, 150, 0, true, false });
    int time = 0;
    for (int y = 140; y >= 90; y -= 10)
        root.on_pointer_move(MoveEvent { 100, y, time += 100 });
    // Held still for 0.4 s before the release: nothing is left to fling with.
    root.on_pointer_button(ButtonEvent { 100, 90, time += 400, false, false });
    ASSERT_EQ(list->velocity(), 0.0);
    cities.remove(4);
    for (int i = 0; i < 5; ++i)
        root.tick(0.01);
    draw(root, Size { 240, 200 }, "city_list_dragged");
}
