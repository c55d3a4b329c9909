// The table nodes: the worked layout cases on both axes (htable along x, vtable along y), the
// table measure, and a hidden child that gives up its slot and takes it back.

#include "tests/skin/WidgetsTesting.h"

#include "skin/HTableWidget.h"
#include "skin/NodeRegistry.h"
#include "skin/VTableWidget.h"

namespace {

// A child whose measure is given by the skin ("int.pref", "int.min"), the same on both axes.
class SizedNode : public Node {
public:
    void load(Properties& properties, const SkinNode* record) override
    {
        Node::load(properties, record);
        m_preferred = properties.get_integer(record, u"pref", 0);
        m_minimum = properties.get_integer(record, u"min", m_preferred);
    }
    void measure_horizontal(Measure& measure) override { measure = { m_preferred, m_minimum }; }
    void measure_vertical(Measure& measure) override { measure = { m_preferred, m_minimum }; }

private:
    int m_preferred { 0 };
    int m_minimum { 0 };
};

struct Child {
    int preferred;
    int minimum;
    int ratio;
    int border_min { 0 };
    int border_max { 0 };
};

struct Placed {
    int start;
    int size;
    friend bool operator==(const Placed&, const Placed&) = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& placed)
{
    return out << "{" << placed.start << ", " << placed.size << "}";
}

struct LayoutCase {
    const char* name;
    std::vector<Child> children;
    std::vector<Placed> expected; // start and size on the main axis, for a table 100 long
};

}

class Tables : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        if (!is_node_type_registered(u"sized"))
            register_node_type(u"sized", &make_node<SizedNode>);
    }

    // A screen with one table of the given type and children, laid out at 100 x 100 (the
    // table fills it).
    Node& load(const char* type, const std::vector<Child>& children)
    {
        std::string source = std::string("<skin><node name=\"Screen\"><") + type + " id=\"table\">";
        for (size_t i = 0; i < children.size(); ++i) {
            const Child& c = children[i];
            bool horizontal = std::string(type) == "htable";
            std::string border_min = horizontal ? std::to_string(c.border_min) + " 0" : "0 " + std::to_string(c.border_min);
            std::string border_max = horizontal ? std::to_string(c.border_max) + " 0" : "0 " + std::to_string(c.border_max);
            source += "<node type=\"sized\" id=\"c" + std::to_string(i) + "\" int.pref=\"" + std::to_string(c.preferred)
                + "\" int.min=\"" + std::to_string(c.minimum) + "\" table_ratio=\"" + std::to_string(c.ratio)
                + "\" border_min=\"" + border_min + "\" border_max=\"" + border_max + "\"/>";
        }
        source += std::string("</") + type + "></node></skin>";
        return *load_screen(source, { 100, 100 }).find(u"table");
    }

    void relayout()
    {
        set_x_width(m_root, 0, 100);
        set_y_height(m_root, 0, 100);
    }

    static std::vector<Placed> placed(const Node& table, bool horizontal)
    {
        std::vector<Placed> result;
        for (const Node* child : table.children()) {
            if (horizontal)
                result.push_back({ child->position().x, child->size().width });
            else
                result.push_back({ child->position().y, child->size().height });
        }
        return result;
    }

};

TEST_F(Tables, SharesTheLengthByPreferenceMinimumAndRatio)
{
    const LayoutCase cases[] = {
        { "the extra beyond the preferences split by two ratios",
            { { 30, 30, 1 }, { 40, 40, 1 } }, { { 0, 45 }, { 45, 55 } } },
        // The extra is divided by the number of ratio children, not by the sum of their
        // ratios: ratios 2 and 1 hand out the whole extra and half of it again.
        { "ratios 2 and 1 share out one and a half extras",
            { { 30, 30, 2 }, { 40, 40, 1 } }, { { 0, 60 }, { 60, 55 } } },
        { "the extra to the one ratio child",
            { { 30, 30, 0 }, { 40, 40, 1 } }, { { 0, 30 }, { 30, 70 } } },
        { "growth from the minimums split evenly",
            { { 60, 20, 0 }, { 60, 20, 0 } }, { { 0, 50 }, { 50, 50 } } },
        { "minimums that do not fit shrink in proportion",
            { { 60, 60, 0 }, { 60, 60, 0 } }, { { 0, 50 }, { 50, 50 } } },
        { "growth goes only to the flexible child",
            { { 80, 10, 0 }, { 30, 30, 0 } }, { { 0, 70 }, { 70, 30 } } },
        // Shares 23, 23, 24: the first child can take only 15 and leaves 8 for a second pass,
        // which gives 4 and 4 to the two that still grow.
        { "what a full child cannot take is spread again",
            { { 25, 10, 0 }, { 80, 10, 0 }, { 80, 10, 0 } }, { { 0, 25 }, { 25, 37 }, { 62, 38 } } },
        { "borders take their room first and place the child inside its slot",
            { { 30, 30, 0, 5, 5 }, { 40, 40, 0, 5, 5 } }, { { 5, 30 }, { 45, 40 } } },
        { "borders longer than the table leave every child empty at its start",
            { { 30, 30, 1, 30, 30 }, { 40, 40, 0, 20, 20 } }, { { 0, 0 }, { 0, 0 } } },
    };
    for (const LayoutCase& c : cases) {
        for (const char* type : { "htable", "vtable" }) {
            SCOPED_TRACE(std::string(type) + ": " + c.name);
            bool horizontal = std::string(type) == "htable";
            Node& table = load(type, c.children);
            EXPECT_EQ(placed(table, horizontal), c.expected);
            // The cross axis is the base layout: every child fills it.
            for (const Node* child : table.children())
                EXPECT_EQ(horizontal ? child->size().height : child->size().width, 100);
        }
    }
}

TEST_F(Tables, MeasureSumsTheVisibleChildren)
{
    // Preferences 30 + 40 and borders 2 + 3; the slack of 20 and 5 lowers the minimum only.
    Node& table = load("htable", { { 30, 10, 0, 2, 3 }, { 40, 35, 0 } });
    EXPECT_EQ(table.horizontal_measure(), (Measure { 75, 50 }));
    EXPECT_EQ(table.vertical_measure(), (Measure { 40, 35 })) << "across, the base measure";
    table.children()[0]->set_visible(false);
    EXPECT_EQ(table.horizontal_measure(), (Measure { 40, 35 }));
}

TEST_F(Tables, HiddenChildGivesUpItsSlotUntilShownAgain)
{
    for (const char* type : { "htable", "vtable" }) {
        SCOPED_TRACE(type);
        bool horizontal = std::string(type) == "htable";
        Node& table = load(type, { { 20, 20, 0 }, { 30, 30, 0 }, { 10, 10, 1 } });
        ASSERT_EQ(placed(table, horizontal), (std::vector<Placed> { { 0, 20 }, { 20, 30 }, { 50, 50 } }));
        Node* middle = table.children()[1];
        middle->set_visible(false);
        EXPECT_TRUE(m_root.layout_pending()) << "the table asks for a new layout";
        relayout();
        // The hidden child keeps its old place; the others close up.
        EXPECT_EQ(placed(table, horizontal), (std::vector<Placed> { { 0, 20 }, { 20, 30 }, { 20, 80 } }));
        middle->set_visible(true);
        relayout();
        EXPECT_EQ(placed(table, horizontal), (std::vector<Placed> { { 0, 20 }, { 20, 30 }, { 50, 50 } }));
    }
}

TEST_F(Tables, RatiosFollowChildrenThatLeave)
{
    Node& table = load("htable", { { 10, 10, 0 }, { 10, 10, 1 }, { 10, 10, 0 } });
    auto& htable = dynamic_cast<HTableWidget&>(table);
    EXPECT_EQ(htable.ratios(), (std::vector<int> { 0, 1, 0 }));
    delete table.children()[0];
    EXPECT_EQ(htable.ratios(), (std::vector<int> { 1, 0 }));
    relayout();
    EXPECT_EQ(placed(table, true), (std::vector<Placed> { { 0, 90 }, { 90, 10 } }));
}
