// Golden images of the list nodes: a short list with its decoration above and below the rows,
// a settled highlight drawn through its alpha blender and a pressed row; and a justified rich
// text with an inline node. Rendered at a fixed size with fixed time steps and compared pixel
// for pixel with tests/golden/skin/lists/. WEATHER_UPDATE_GOLDEN=1 rewrites the golden files;
// a mismatch leaves <case>_err.png beside the golden one for a person to look at.

#include "tests/skin/WidgetsTesting.h"

#include "render/RenderSurface.h"
#include "skin/NodeRegistry.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"

#include <filesystem>

namespace {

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
        register_widget_types(true);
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
        check_golden("skin/lists", name, *surface.view());
    }

    // The CityList screen at 240x200 after a first step, its list showing `count` cities.
    void show_city_list(Node& root, int count, VListWidget*& list, std::unique_ptr<Cities>& cities)
    {
        ASSERT_TRUE(root.load_from_skin(properties, u"CityList"));
        list = dynamic_cast<VListWidget*>(root.find(u"list"));
        ASSERT_NE(list, nullptr);
        cities = std::make_unique<Cities>(properties, *list, count);
        set_x_width(root, 0, 240);
        set_y_height(root, 0, 200);
        root.tick(0.01);
    }

    Properties properties;
};

TEST_F(ListsGolden, ShortListWithDecorationHighlightAndPress)
{
    Node root;
    VListWidget* list = nullptr;
    std::unique_ptr<Cities> cities;
    ASSERT_NO_FATAL_FAILURE(show_city_list(root, 5, list, cities));

    // Down twice: the first press highlights the first row, the second moves it to the
    // second; then row 4 is held.
    for (int i = 0; i < 2; ++i) {
        root.on_key(KeyEvent { KeyDown, true, true });
        root.on_key(KeyEvent { KeyDown, false, true });
    }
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
    VListWidget* list = nullptr;
    std::unique_ptr<Cities> cities;
    ASSERT_NO_FATAL_FAILURE(show_city_list(root, 15, list, cities));

    root.on_pointer_button(ButtonEvent { 100, 150, 0, true, false });
    int time = 0;
    for (int y = 140; y >= 90; y -= 10)
        root.on_pointer_move(MoveEvent { 100, y, time += 100 });
    // Held still for 0.4 s before the release: nothing is left to fling with.
    root.on_pointer_button(ButtonEvent { 100, 90, time += 400, false, false });
    ASSERT_EQ(list->velocity(), 0.0);
    cities->remove(4);
    for (int i = 0; i < 5; ++i)
        root.tick(0.01);
    draw(root, Size { 240, 200 }, "city_list_dragged");
}
