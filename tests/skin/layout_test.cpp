// Anchor layout: the anchor words, the child size and offset rules, the measures, the setters
// and their size listener calls, and that an unchanged tree is not laid out again.

#include "skin/Layout.h"
#include "skin/Node.h"
#include "skin/Properties.h"
#include "skin/SizeListener.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

namespace {

// Counts the measure and layout operations that reach it.
class CountingNode : public Node {
public:
    // Each override counts first and then forwards to Node, so the counted node measures and lays
    // out like a plain one.
    void measure_horizontal(Measure& measure) override
    {
        ++measures;
        Node::measure_horizontal(measure);
    }
    void measure_vertical(Measure& measure) override
    {
        ++measures;
        Node::measure_vertical(measure);
    }
    void layout_horizontal() override
    {
        ++layouts;
        Node::layout_horizontal();
    }
    void layout_vertical() override
    {
        ++layouts;
        Node::layout_vertical();
    }
    // Both directions add to the same counter, so a test can compare totals but not tell
    // horizontal from vertical.
    int measures { 0 };
    int layouts { 0 };
};

// Appends every call, repeated values included, so the vector lengths give the number of
// notifications as well as the sizes.
class RecordingSizeListener : public SizeListener {
public:
    void width_changed(Node&, int width) override { widths.push_back(width); }
    void height_changed(Node&, int height) override { heights.push_back(height); }
    std::vector<int> widths;
    std::vector<int> heights;
};

// Places the root at 0, 0. Both setters are needed: the horizontal one alone leaves the layout
// pending, as the setter test below shows.
void lay_out(Node& root, int width, int height)
{
    set_x_width(root, 0, width);
    set_y_height(root, 0, height);
}

}

class Layout : public ::testing::Test {
protected:
    TestFolders m_folders;
};

TEST_F(Layout, AnchorWordsMatchExactly)
{
    struct Case { const char16_t* word; Anchor anchor; };
    // BothSide is the value of a real word and also the fallback. An empty word, lower case, a
    // trailing space, another spelling or a missing last letter all end there, so a mistyped
    // anchor stretches the node instead of failing.
    const Case cases[] = {
        { u"MIN_SIDE", Anchor::MinSide }, { u"BOTH_SIDE", Anchor::BothSide }, { u"MAX_SIDE", Anchor::MaxSide },
        { u"RATIO", Anchor::Ratio }, { u"CENTER", Anchor::Center }, { u"MIN_SIDE_NO_SIZE", Anchor::MinSideNoSize },
        { u"MAX_SIDE_NO_SIZE", Anchor::MaxSideNoSize }, { u"BOTH_SIDE_NO_SIZE", Anchor::BothSideNoSize },
        { u"CENTER_NO_SIZE", Anchor::CenterNoSize }, { u"", Anchor::BothSide }, { u"min_side", Anchor::BothSide },
        { u"MIN_SIDE ", Anchor::BothSide }, { u"CENTRE", Anchor::BothSide }, { u"MAX_SIDE_NO_SIZ", Anchor::BothSide },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_anchor(c.word), c.anchor) << to_utf8(c.word);
    EXPECT_TRUE(is_sized(Anchor::Center));
    EXPECT_FALSE(is_sized(Anchor::MinSideNoSize));
}

TEST_F(Layout, ChildrenArePlacedByTheirAnchors)
{
    struct Case {
        const char* what;
        Anchor anchor;
        int border_min, border_max, preferred, parent;
        int size, offset;
    };
    // Stretching gives 100 - 4 - 6 = 90, and 100 - 60 - 60 = -20 becomes 0. The far side puts 30
    // at 100 - 5 - 30 = 65; 120 is cut to 100 - 5 = 95. Centring drops the half pixel, (100 - 31)
    // / 2 = 34, and with borders 10 and 20 halves the 40 left over and adds the near border: 10 +
    // 20 = 30. An unsized child of 150 stays at offset 0 when centred, not at -25.
    const Case cases[] = {
        { "stretched between its borders", Anchor::BothSide, 4, 6, 30, 100, 90, 4 },
        { "stretched whatever it prefers", Anchor::BothSide, 4, 6, 300, 100, 90, 4 },
        { "stretched below nothing is nothing", Anchor::BothSide, 60, 60, 10, 100, 0, 60 },
        { "at the far side", Anchor::MaxSide, 0, 5, 30, 100, 30, 65 },
        { "at the far side, too large", Anchor::MaxSide, 0, 5, 120, 100, 95, 0 },
        { "centred", Anchor::Center, 0, 0, 31, 100, 31, 34 },
        { "centred, one pixel short", Anchor::Center, 0, 0, 99, 100, 99, 0 },
        { "centred, exactly the size", Anchor::Center, 0, 0, 100, 100, 100, 0 },
        { "centred between borders", Anchor::Center, 10, 20, 30, 100, 30, 30 },
        { "near side ignores the far border", Anchor::MinSide, 10, 10, 200, 100, 90, 10 },
        { "near side at its preferred size", Anchor::MinSide, 10, 10, 30, 100, 30, 10 },
        { "ratio is limited by both borders", Anchor::Ratio, 10, 10, 200, 100, 80, 10 },
        { "not sized keeps its size when centred", Anchor::CenterNoSize, 0, 0, 150, 100, 150, 0 },
        { "not sized at the near side", Anchor::MinSideNoSize, 5, 0, 150, 100, 150, 5 },
        { "not sized at the far side", Anchor::MaxSideNoSize, 0, 5, 40, 100, 40, 55 },
        { "not sized but stretched", Anchor::BothSideNoSize, 5, 5, 400, 100, 90, 5 },
    };
    Properties properties;
    for (const auto& c : cases) {
        Node parent;
        auto owned = std::make_unique<Node>();
        Node* child = owned.get();
        // The same anchor, borders and size go to both axes and the parent is square, so one row
        // of the table checks horizontal and vertical layout alike.
        child->set_anchors(c.anchor, c.anchor);
        child->set_borders(Point { c.border_min, c.border_min }, Point { c.border_max, c.border_max });
        child->set_design_size(Point { c.preferred, c.preferred });
        // The parent takes ownership here; the raw pointer stays usable because the parent lives
        // to the end of the iteration.
        parent.add_child(std::move(owned), 0, properties, nullptr, u"node");
        lay_out(parent, c.parent, c.parent);
        EXPECT_EQ(child->size().width, c.size) << c.what;
        EXPECT_EQ(child->position().x, c.offset) << c.what;
        EXPECT_EQ(child->size().height, c.size) << c.what << " (vertical)";
        EXPECT_EQ(child->position().y, c.offset) << c.what << " (vertical)";
        // The arithmetic on its own gives the same.
        int size = anchored_size(c.anchor, c.border_min, c.border_max, c.preferred, c.parent);
        EXPECT_EQ(size, c.size) << c.what;
        // The offset takes the size just computed, not the preferred one. For the far-side child
        // that is too large, 100 - 5 - 95 = 0, while the preferred 120 would leave -25.
        EXPECT_EQ(anchored_offset(c.anchor, c.border_min, c.border_max, size, c.parent), c.offset) << c.what;
    }
}

TEST_F(Layout, MeasuresFollowDesignSizeAndSizedChildren)
{
    Properties properties;
    Node parent;
    parent.set_design_size(Point { 50, 20 });
    auto small = std::make_unique<Node>();
    small->set_design_size(Point { 10, 5 });
    small->set_borders(Point { 2, 2 }, Point { 3, 3 });
    parent.add_child(std::move(small), 0, properties, nullptr, u"node");
    // With its borders the child needs 10 + 2 + 3 = 15 by 5 + 2 + 3 = 10, less than the parent's
    // own 50 by 20, so the design size decides.
    EXPECT_EQ(parent.horizontal_measure(), (Measure { 50, 50 }));
    EXPECT_EQ(parent.vertical_measure(), (Measure { 20, 20 }));

    // A child that is not sized adds nothing, however large; a sized one adds its borders.
    auto wide = std::make_unique<Node>();
    // Unsized horizontally but sized vertically, so one child shows both rules at once.
    wide->set_anchors(Anchor::CenterNoSize, Anchor::MinSide);
    wide->set_design_size(Point { 150, 40 });
    wide->set_borders(Point { 1, 1 }, Point { 1, 1 });
    parent.add_child(std::move(wide), 1, properties, nullptr, u"node");
    EXPECT_EQ(parent.horizontal_measure(), (Measure { 50, 50 }));
    // The height is 40 + 1 + 1 = 42. The largest child decides: adding the first child's 10 would
    // give 52. The width stays 50 although this child would need 152.
    EXPECT_EQ(parent.vertical_measure(), (Measure { 42, 42 }));

    // Hidden children still count.
    parent.children()[1]->set_visible(false);
    // Invalidated explicitly, so that the next reading cannot be the measure taken while the child
    // was visible.
    parent.invalidate_layout();
    EXPECT_EQ(parent.vertical_measure(), (Measure { 42, 42 }));
}

TEST_F(Layout, SettersCallTheSizeListenerAndStopWhenNothingChanged)
{
    Properties properties;
    auto owned = std::make_unique<CountingNode>();
    CountingNode* node = owned.get();
    Node root;
    root.add_child(std::move(owned), 0, properties, nullptr, u"node");
    RecordingSizeListener listener;
    node->set_size_listener(&listener);
    lay_out(root, 100, 50);
    // The default anchors stretch the child over the whole root, so it gets the root's 100 by 50,
    // and each direction reports once.
    EXPECT_EQ(listener.widths, (std::vector<int> { 100 }));
    EXPECT_EQ(listener.heights, (std::vector<int> { 50 }));
    EXPECT_FALSE(node->layout_pending());

    // Moving without resizing still tells the listener: the setter does not tell them apart.
    set_x_width(*node, 7, 100);
    // This repeats the y and height the node already has; only the pending layout makes it more
    // than a no-op.
    set_y_height(*node, 0, 50);
    EXPECT_EQ(listener.widths, (std::vector<int> { 100, 100 }));
    EXPECT_EQ(node->position().x, 7);
    // The horizontal setter left the layout pending, so the vertical one runs too.
    EXPECT_EQ(listener.heights, (std::vector<int> { 50, 50 }));

    // The same rectangle with nothing pending is a no-op.
    set_x_width(*node, 7, 100);
    set_y_height(*node, 0, 50);
    // Still two entries for each direction: one from the first layout and one from the move.
    EXPECT_EQ(listener.widths.size(), 2u);
    EXPECT_EQ(listener.heights.size(), 2u);
}

TEST_F(Layout, AnUnchangedTreeIsNotLaidOutAgain)
{
    Properties properties;
    Node root;
    auto branch_owned = std::make_unique<CountingNode>();
    CountingNode* branch = branch_owned.get();
    auto leaf_owned = std::make_unique<CountingNode>();
    CountingNode* leaf = leaf_owned.get();
    leaf->set_anchors(Anchor::MinSide, Anchor::Center);
    leaf->set_design_size(Point { 20, 10 });
    branch->add_child(std::move(leaf_owned), 0, properties, nullptr, u"node");
    root.add_child(std::move(branch_owned), 0, properties, nullptr, u"node");

    lay_out(root, 200, 100);
    // Guards the comparison further down: equal counts would prove nothing if no layout pass had
    // reached the counting nodes.
    EXPECT_GT(branch->layouts, 0);
    EXPECT_EQ(leaf->size(), (Size { 20, 10 }));
    // Near side horizontally gives x = 0; centring 10 in a height of 100 gives y = (100 - 10) / 2
    // = 45.
    EXPECT_EQ(leaf->position(), (Point { 0, 45 }));
    // The counters are never reset, so the totals are kept here and must be the same after a
    // second layout with the same rectangle.
    int measures = branch->measures + leaf->measures;
    int layouts = branch->layouts + leaf->layouts;

    lay_out(root, 200, 100);
    EXPECT_EQ(branch->measures + leaf->measures, measures);
    EXPECT_EQ(branch->layouts + leaf->layouts, layouts);

    // An invalidated leaf is measured and laid out again along its path only.
    leaf->set_design_size(Point { 40, 10 });
    // The root gets the same rectangle as before, which would be a no-op if nothing were pending.
    // The invalidation is what lets the new width of 40 take effect.
    leaf->invalidate_layout();
    lay_out(root, 200, 100);
    EXPECT_EQ(leaf->size(), (Size { 40, 10 }));
    EXPECT_GT(leaf->measures + leaf->layouts, 0);
}
