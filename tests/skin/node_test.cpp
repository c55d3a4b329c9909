// The node tree: loading from a skin, the registry and its exceptions, find, visibility,
// pointer capture, keys, caching, the animation seam and the dump.

#include "tests/skin/SkinFixture.h"

#include "render/AlphaBlender.h"
#include "render/ColorFiller.h"
#include "runtime/Log.h"
#include "skin/Node.h"
#include "skin/NodeExceptions.h"
#include "skin/NodeRegistry.h"
#include "skin/SkinFormat.h"
#include "skin/TextWidget.h"
#include "skin/TransitionAnimation.h"

using namespace skin_format;

namespace {

// A node that paints its rectangle in its "color" and remembers what reaches it.
class Swatch : public Node {
public:
    // The base load comes first, and the two properties of the swatch's own are read from the same
    // record. A record without them gives opaque black and a swatch that takes presses; any
    // non-zero "accepts" counts as true.
    void load(Properties& properties, const SkinNode* record) override
    {
        Node::load(properties, record);
        color = properties.get_color(record, u"color", Color { 0, 0, 0, 255 });
        accepts = properties.get_integer(record, u"accepts", 1) != 0;
    }
    // The fill comes before the base draw, so whatever Node::draw paints lies over the colour. The
    // counter lets the cache tests tell a real drawing from a copy of the cached picture.
    void draw(RenderSurface& surface, Point offset) override
    {
        surface.fill_color(offset, size(), color);
        ++draws;
        Node::draw(surface, offset);
    }
    // The event is recorded before the answer is formed, so a declined press can still be checked.
    // The base class's answer is dropped: accepts alone decides.
    bool on_pointer_button(const ButtonEvent& event) override
    {
        buttons.push_back(event);
        Node::on_pointer_button(event);
        return accepts;
    }
    void on_pointer_move(const MoveEvent& event) override
    {
        ++moves;
        Node::on_pointer_move(event);
    }
    // Each key that arrives is recorded, but only Enter can be taken, and only while accepts is
    // set.
    bool on_key(const KeyEvent& event) override
    {
        keys.push_back(event.key);
        return accepts && event.key == KeyEnter;
    }

    Color color;
    bool accepts { true };
    int draws { 0 };
    int moves { 0 };
    std::vector<ButtonEvent> buttons;
    std::vector<int> keys;
};

// The registry outlasts a single test and throws on a second registration of a name, while this
// runs for each test's fixture. Hence the check before each call.
void register_test_types()
{
    if (!is_node_type_registered(u"node"))
        register_node_type(u"node", &make_node<Node>);
    if (!is_node_type_registered(u"text"))
        register_node_type(u"text", &make_node<TextWidget>);
    if (!is_node_type_registered(u"swatch"))
        register_node_type(u"swatch", &make_node<Swatch>);
}

// Builds a press, or a release when pressed is false. The other fields keep the defaults of
// ButtonEvent.
ButtonEvent press(int x, int y, bool pressed = true)
{
    ButtonEvent event;
    event.x = x;
    event.y = y;
    event.pressed = pressed;
    return event;
}

// Lays a root out as the shell does.
void lay_out(Node& root, int width, int height)
{
    // Each axis is laid out by its own call. After both, the root no longer reports a pending
    // layout, which the deletion test depends on.
    set_x_width(root, 0, width);
    set_y_height(root, 0, height);
}

}

class NodeTree : public SkinFixture {
protected:
    // The types must be known before a skin is loaded into root, because loading creates the
    // children by type name.
    NodeTree() { register_test_types(); }

    // The source is compiled to a file first and then loaded by path, so these tests run through
    // the real compiler and loader. A failed assertion leaves only this helper, not the calling
    // test.
    void load_skin(const std::string& source)
    {
        ASSERT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
    }

    // The cast is unchecked, so the id must name a node of type "swatch" below root that has
    // already been loaded.
    Swatch& swatch(const char16_t* id)
    {
        Node* node = root.find(id);
        EXPECT_NE(node, nullptr) << to_utf8(id);
        return *static_cast<Swatch*>(node);
    }

    // Members are destroyed in reverse order, so the tree goes before the properties it was loaded
    // from.
    Properties properties;
    Node root;
};

TEST_F(NodeTree, LoadsChildrenByTypeAndRebuildsOnReload)
{
    load_skin(R"(<skin><node name="Screen" id="root" border_min="1 2" design_size="30 40" border_max="3 4"
        anchor_x="MIN_SIDE" anchor_y="CENTER_NO_SIZE">
        <node type="swatch" id="a" color="#FF0000"/><text id="b" text="Hello"/>
      </node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"Screen"));
    EXPECT_EQ(root.id(), u"root");
    EXPECT_EQ(root.border_min(), (Point { 1, 2 }));
    EXPECT_EQ(root.design_size(), (Point { 30, 40 }));
    EXPECT_EQ(root.border_max(), (Point { 3, 4 }));
    EXPECT_EQ(root.anchor_x(), Anchor::MinSide);
    EXPECT_EQ(root.anchor_y(), Anchor::CenterNoSize);
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_NE(dynamic_cast<Swatch*>(root.children()[0]), nullptr);
    // The element <text> carries no type attribute here; its element name alone leads to a
    // TextWidget, just as type="swatch" leads to a Swatch.
    EXPECT_NE(dynamic_cast<TextWidget*>(root.children()[1]), nullptr);
    EXPECT_EQ(root.children()[0]->parent(), &root);
    // Loading only builds the tree. Positions and sizes wait for a layout pass, which this test
    // never runs.
    EXPECT_TRUE(root.layout_pending());

    // Loading again replaces the children; an unknown name leaves the node as it is.
    ASSERT_TRUE(root.load_from_skin(properties, u"Screen"));
    // If the second load appended instead of replacing, there would be four children here.
    EXPECT_EQ(root.children().size(), 2u);
    EXPECT_FALSE(root.load_from_skin(properties, u"Nothing"));
    EXPECT_EQ(root.children().size(), 2u);
}

TEST_F(NodeTree, RegistryRefusesDuplicatesAndUnknownTypes)
{
    // The fixture's constructor has already registered "node", so this second attempt must throw.
    EXPECT_THROW(register_node_type(u"node", &make_node<Node>), tavlo::NodeAlreadyRegistered);
    // A try block is used in place of EXPECT_THROW so that the type name carried by the exception
    // can be checked. FAIL catches the case where nothing is thrown.
    try {
        create_node(u"no_such_type");
        FAIL() << "no exception";
    } catch (const tavlo::NodeNotRegistered& e) {
        EXPECT_EQ(e.type(), u"no_such_type");
    }

    // A child record without "type" asks for the empty type name.
    std::vector<uint8_t> image = compile_image(R"(<skin><node name="R"><node/></node></skin>)");
    // The skin has a single named node, so the tree root is the entry for R, and the node's record
    // begins directly behind that entry.
    uint32_t record = read_u32(image.data() + 4 * word_tree_root) + tree_entry_size;
    // The offsets of the children follow the record header, four bytes each, so this reads the
    // offset of the first and only child.
    uint32_t child = read_u32(image.data() + record + record_header_size);
    // Empty the child's string table (its one entry is "type") by moving the later table
    // bounds down onto its start.
    uint16_t strings = read_u16(image.data() + child + 6);
    // The bounds are 16-bit values, low byte first: bound 4 fills bytes 8 and 9 of the child
    // record, bound 6 bytes 12 and 13. The string table starts at the bound in bytes 6 and 7, so
    // it and the tables behind it now begin and end at one place. The child count at byte 14 stays
    // untouched.
    for (int bound = 4; bound <= 6; ++bound) {
        image[child + 2 * bound] = static_cast<uint8_t>(strings);
        image[child + 2 * bound + 1] = static_cast<uint8_t>(strings >> 8);
    }
    // The loader takes a path, so the altered image has to go back to disk before it can be read.
    std::string path = skin_folder() + "/untyped.skin";
    TestFolders::write_file(path, std::string(image.begin(), image.end()));
    ASSERT_TRUE(properties.load_skin(from_utf8(path), display()));
    try {
        root.load_from_skin(properties, u"R");
        FAIL() << "no exception";
    } catch (const tavlo::NodeNotRegistered& e) {
        EXPECT_EQ(e.type(), u"");
    }
}

TEST_F(NodeTree, FindPrefersDirectChildrenThenDepthFirst)
{
    // The marks tell the nodes that share an id apart. "y" occurs at two depths and "x" at two
    // depths in different branches, so the search order decides which one is found.
    load_skin(R"(<skin><node name="S">
        <node id="first"><node id="deep"><node id="x" int.mark="1"/></node><node id="y" int.mark="1"/></node>
        <node id="second"><node id="x" int.mark="2"/><node id="y" int.mark="2"/></node>
        <node id="y" int.mark="3"/>
      </node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    // A plain depth-first walk would meet the "y" marked 1 first. The direct children of root are
    // all compared before any of them is searched, so the one marked 3 wins.
    Node* y = root.find(u"y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->parent(), &root) << "a direct child wins over deeper nodes";
    // No direct child is called "x", so "first" is searched to the bottom before "second" is
    // looked at. A search level by level would have found the "x" marked 2, which lies one level
    // higher.
    Node* x = root.find(u"x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->parent()->id(), u"deep") << "a deeper node of the first child wins over a child of the second";
    EXPECT_EQ(root.find(u"missing"), nullptr);
    EXPECT_EQ(root.find(u"root"), nullptr) << "find looks below the node only";
}

// Two flags are at work: visible is the node's own wish, parent_visible tells whether its
// ancestors are shown, and drawn needs both. Hiding a parent must change only the second flag in
// its children, or their own wishes would be lost.
TEST_F(NodeTree, ShowingAParentRestoresWhatWasVisible)
{
    load_skin(R"(<skin><node name="S"><node id="parent"><node id="shown"/><node id="hidden"/></node></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    Node* parent = root.find(u"parent");
    Node* shown = root.find(u"shown");
    Node* hidden = root.find(u"hidden");
    // Hidden before its parent is, so that showing the parent again has an own flag to preserve.
    hidden->set_visible(false);
    parent->set_visible(false);
    EXPECT_FALSE(shown->drawn());
    EXPECT_TRUE(shown->visible());
    EXPECT_FALSE(shown->parent_visible());
    parent->set_visible(true);
    EXPECT_TRUE(shown->drawn());
    EXPECT_FALSE(hidden->drawn());
    EXPECT_TRUE(hidden->parent_visible());
    EXPECT_FALSE(hidden->visible());

    // A child added under a hidden parent carries the hidden state to its own children.
    parent->set_visible(false);
    // The pair is joined while still outside the tree, so the hidden state can reach the
    // grandchild only when its parent is added below.
    auto added = std::make_unique<Node>();
    auto grandchild = std::make_unique<Node>();
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The tree
    // owns the node from then on.
    Node* grandchild_node = grandchild.get();
    added->add_child(std::move(grandchild), 0, properties, nullptr, u"node");
    parent->add_child(std::move(added), 2, properties, nullptr, u"node");
    EXPECT_FALSE(grandchild_node->parent_visible());
    parent->set_visible(true);
    EXPECT_TRUE(grandchild_node->drawn());
}

TEST_F(NodeTree, PressesGoToTheTopmostChildThatTakesThem)
{
    load_skin(R"(<skin><node name="S">
        <node type="swatch" id="under"/><node type="swatch" id="over" int.accepts="0"/>
      </node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    // Neither child has borders or anchors, so both fill the 100 x 100 root and the point 10,10
    // lies in both.
    lay_out(root, 100, 100);
    Swatch& under = swatch(u"under");
    Swatch& over = swatch(u"over");
    EXPECT_TRUE(root.on_pointer_button(press(10, 10)));
    ASSERT_EQ(over.buttons.size(), 1u) << "the later child is offered the press first";
    ASSERT_EQ(under.buttons.size(), 1u) << "and when it declines, the earlier one";
    // The child that took the press is remembered by its parent, and not the one that was merely
    // offered it first.
    EXPECT_EQ(root.captured_child(), &under);

    // While captured, moves and the release go to the capturing child only, wherever they are.
    root.on_pointer_move(MoveEvent { 500, 500, 0 });
    EXPECT_EQ(under.moves, 1);
    EXPECT_TRUE(root.on_pointer_button(press(500, 500, false)));
    EXPECT_EQ(under.buttons.size(), 2u);
    EXPECT_EQ(over.buttons.size(), 1u);
    // The release ends the capture, so the next press is offered by position again.
    EXPECT_EQ(root.captured_child(), nullptr);

    // Hidden children and points outside are not offered anything.
    under.set_visible(false);
    // With "under" hidden only "over" is left, and it declines, so nobody takes the press.
    EXPECT_FALSE(root.on_pointer_button(press(10, 10)));
    // The right edge is not part of the rectangle: at a width of 100 the last column is 99, so x =
    // 100 lies outside.
    EXPECT_FALSE(root.on_pointer_button(press(100, 10)));
    EXPECT_EQ(under.buttons.size(), 2u);
}

// The press is captured at two levels, root holding the panel and the panel holding the button.
// Hiding the panel must therefore reach a node that was not itself hidden by the call.
TEST_F(NodeTree, HidingACapturingBranchCancelsThePress)
{
    load_skin(R"(<skin><node name="S"><node id="panel"><node type="swatch" id="button"/></node></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    lay_out(root, 50, 50);
    Swatch& button = swatch(u"button");
    root.on_pointer_button(press(5, 5));
    ASSERT_EQ(button.buttons.size(), 1u);
    root.find(u"panel")->set_visible(false);
    // The second event comes from set_visible itself, with no pointer input. It is a release
    // marked cancelled, so a widget can tell it from a real one and need not act on it.
    ASSERT_EQ(button.buttons.size(), 2u);
    EXPECT_FALSE(button.buttons[1].pressed);
    EXPECT_TRUE(button.buttons[1].cancelled);
    // The button's capture is gone: the later release does not reach it.
    root.on_pointer_button(press(5, 5, false));
    EXPECT_EQ(button.buttons.size(), 2u);
}

// Unlike presses, which start at the topmost child, keys are offered in the order of the children.
TEST_F(NodeTree, KeysGoToVisibleChildrenInOrderAndCharsStop)
{
    load_skin(R"(<skin><node name="S"><node type="swatch" id="a" int.accepts="0"/><node type="swatch" id="b"/>
        <node type="swatch" id="c"/></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    KeyEvent enter { KeyEnter, true, true };
    // "a" sees the key but declines, "b" takes it, and "c" is never asked.
    EXPECT_TRUE(root.on_key(enter));
    EXPECT_EQ(swatch(u"a").keys.size(), 1u);
    EXPECT_EQ(swatch(u"b").keys.size(), 1u);
    EXPECT_EQ(swatch(u"c").keys.size(), 0u) << "the first child that takes the key ends the search";
    swatch(u"b").set_visible(false);
    // "b" is now skipped, so the key goes from "a" on to "c", and the count of "b" stays at 1.
    EXPECT_TRUE(root.on_key(enter));
    EXPECT_EQ(swatch(u"b").keys.size(), 1u);
    EXPECT_EQ(swatch(u"c").keys.size(), 1u);
    // A swatch takes nothing but Enter, so this key passes all visible children and comes back
    // untaken.
    EXPECT_FALSE(root.on_key(KeyEvent { KeyUp, true, true }));
    EXPECT_FALSE(root.on_char(u"a"));
}

TEST_F(NodeTree, DeletingAChildTakesItOutOfItsParent)
{
    load_skin(R"(<skin><node name="S"><node type="swatch" id="a"/><node id="b"/></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    lay_out(root, 10, 10);
    Node* a = root.find(u"a");
    // The press makes "a" the captured child, so that deleting it has a pointer in the root to
    // clear.
    root.on_pointer_button(press(1, 1));
    ASSERT_EQ(root.captured_child(), a);
    // Checked before the deletion, so that the pending layout seen afterwards can only come from
    // the removal.
    EXPECT_FALSE(root.layout_pending());
    // The parent owns its children, yet one may be deleted directly: it leaves the parent's list
    // as it goes. Otherwise root would destroy it a second time.
    delete a;
    EXPECT_EQ(root.captured_child(), nullptr);
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.children()[0]->id(), u"b");
    EXPECT_TRUE(root.layout_pending()) << "removing a child asks for a new layout";
}

TEST_F(NodeTree, CachedNodesDrawThroughTheirBlender)
{
    load_skin(R"(<skin><node name="S">
        <node type="swatch" id="plain" color="#FF0000"/>
        <node type="swatch" id="copy" cache="1" color="#00FF00"/>
        <node type="swatch" id="a100" cache="1" cache_alpha="100"/>
        <node type="swatch" id="a300" cache="1" cache_alpha="300"/>
        <node type="swatch" id="aneg" cache="1" cache_alpha="-5"/>
      </node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    // Gives -1 where there is no AlphaBlender, also for a node without any blender, because a
    // dynamic_cast of null is null. That keeps "no alpha" apart from level 0.
    auto level = [&](const char16_t* id) {
        auto* blender = dynamic_cast<const AlphaBlender*>(root.find(id)->cache_blender());
        return blender ? blender->level() : -1;
    };
    // The level is much coarser than the alpha in the skin: 100 becomes 1. Values beyond the range
    // are accepted too, with 300 giving 4 and -5 giving 0.
    EXPECT_EQ(level(u"a100"), 1);
    EXPECT_EQ(level(u"a300"), 4);
    EXPECT_EQ(level(u"aneg"), 0);
    EXPECT_EQ(root.find(u"plain")->cache_blender(), nullptr);
    EXPECT_NE(root.find(u"copy")->cache_blender(), nullptr);

    lay_out(root, 8, 4);
    RenderSurface target(Size { 8, 4 });
    Swatch& cached = swatch(u"copy");
    // Drawing goes through draw_node and not draw, since draw_node is where a node's cache is
    // filled and reused.
    Node::draw_node(root, target, Point {});
    EXPECT_EQ(cached.cache_surface().size(), (Size { 8, 4 }));
    EXPECT_EQ(cached.draws, 1);
    EXPECT_FALSE(cached.dirty());
    // Unchanged, the cache is copied and the node is not drawn again; invalidated, it is.
    Node::draw_node(root, target, Point {});
    EXPECT_EQ(cached.draws, 1);
    cached.invalidate();
    // A change in a child marks its ancestors as well, so the root can tell that something below
    // it needs drawing.
    EXPECT_TRUE(root.dirty());
    Node::draw_node(root, target, Point {});
    EXPECT_EQ(cached.draws, 2);
    EXPECT_FALSE(root.dirty());
    // Hiding releases the cache.
    cached.set_visible(false);
    EXPECT_EQ(cached.cache_surface().size(), (Size { 0, 0 }));

    // A node that does not cache itself still gives its picture on request: its own drawing
    // over the key colour.
    Swatch& plain = swatch(u"plain");
    // Borders of 0 on the left and 4 on the right leave 8 - 4 = 4 pixels of width, and the height
    // stays 4.
    plain.set_borders(Point { 0, 0 }, Point { 4, 0 });
    // The root is laid out at the same 8 x 4 as before, so the new borders need an explicit
    // request to take effect.
    root.invalidate_layout();
    lay_out(root, 8, 4);
    RenderSurface& picture = plain.cached_picture();
    ASSERT_EQ(picture.size(), (Size { 4, 4 }));
    // The last pixel is checked, which shows that the red fill reaches the far corner of the
    // picture.
    EXPECT_EQ(picture.view()->at(3, 3), to_565(Color { 255, 0, 0, 255 }));
}

namespace {

// Stands in for the animation kinds: records what the node asks of it.
class RecordingAnimation : public VisibilityAnimation {
public:
    // The list is held by reference and belongs to the test, so it must outlive each animation
    // that writes to it.
    explicit RecordingAnimation(std::vector<std::string>& calls)
        : m_calls(calls)
    {
    }
    // A copy writes to the same list, so calls are seen whichever instance the node ends up using.
    std::unique_ptr<VisibilityAnimation> copy() const override { return std::make_unique<RecordingAnimation>(m_calls); }
    // The entry holds the direction, the word "old" only if an old picture was given, and the size
    // of the new picture, as in "start -1 20x10".
    void start(RenderSurface* old_picture, int direction, RenderSurface& new_picture) override
    {
        m_calls.push_back("start " + std::to_string(direction) + (old_picture ? " old" : "") + " "
            + std::to_string(new_picture.size().width) + "x" + std::to_string(new_picture.size().height));
        m_direction = direction;
    }
    void reverse() override
    {
        m_calls.push_back("reverse");
        m_direction = -m_direction;
    }
    // One step of any length ends the animation, because a direction of 0 means not running.
    void advance(double) override
    {
        m_calls.push_back("advance");
        m_direction = 0;
    }
    void draw(RenderSurface&, Point) override { m_calls.push_back("draw"); }
    bool running() const override { return m_direction != 0; }
    void set_blender(std::unique_ptr<Blender>) override { m_calls.push_back("blender"); }

private:
    std::vector<std::string>& m_calls;
    int m_direction { 0 };
};

// The factory receives nothing but a name, so it finds the list of the current test through this
// pointer. While it is null, no animation is made.
std::vector<std::string>* animation_calls = nullptr;

std::unique_ptr<VisibilityAnimation> make_recording_animation(StringView name)
{
    if (name != u"scale" || !animation_calls)
        return nullptr;
    return std::make_unique<RecordingAnimation>(*animation_calls);
}

}

TEST_F(NodeTree, AnimatedVisibilityPlaysTheNodesAnimation)
{
    std::vector<std::string> calls;
    animation_calls = &calls;
    // The factory must be in place before the skin is loaded, since the nodes get their animations
    // during loading. It is shared by the whole program, so it is taken out again right after the
    // load.
    set_visibility_animation_factory(&make_recording_animation);
    load_skin(R"(<skin><node name="S"><node type="swatch" id="panel" cache="1" cache_alpha="128"
        visibility_animation="scale"/><node type="swatch" id="plain" visibility_animation="flip"/></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    set_visibility_animation_factory(nullptr);
    animation_calls = nullptr;
    Swatch& panel = swatch(u"panel");
    ASSERT_NE(panel.visibility_animation(), nullptr);
    EXPECT_EQ(swatch(u"plain").visibility_animation(), nullptr) << "a name nobody knows gives no animation";
    lay_out(root, 20, 10);

    panel.set_visible_animated(false);
    // The blender arrives before the start. Hiding runs in direction -1, without an old picture
    // and at the size the panel was laid out to.
    EXPECT_EQ(calls, (std::vector<std::string> { "blender", "start -1 20x10" }));
    EXPECT_FALSE(panel.visible()) << "hiding takes effect after the animation starts";
    RenderSurface target(Size { 20, 10 });
    Node::draw_node(root, target, Point {});
    EXPECT_EQ(calls.back(), "draw") << "the running animation draws the hidden node";

    panel.set_visible_animated(true);
    // The hiding animation is still running, so showing the node turns it round and does not start
    // a second one.
    EXPECT_EQ(calls.back(), "reverse");
    EXPECT_TRUE(panel.visible());
    int draws = panel.draws;
    // Time enters at the root and is passed down. This one tick ends the recording animation,
    // which gives the drawing back to the node.
    root.tick(0.05);
    EXPECT_EQ(calls.back(), "advance");
    Node::draw_node(root, target, Point {});
    EXPECT_GT(panel.draws, draws) << "after the animation the node draws itself again";

    // Without an animation the animated form is the plain one.
    swatch(u"plain").set_visible_animated(false);
    EXPECT_FALSE(swatch(u"plain").visible());
}

TEST_F(NodeTree, AnAnimationPlaysTheNodeAsItIsNow)
{
    // This test uses the real animations, because the point is which picture they are handed.
    set_visibility_animation_factory(&create_transition_animation);
    load_skin(R"(<skin><node name="S"><node type="swatch" id="plain" color="#FF0000" visibility_animation="scale"/>
        <node type="swatch" id="cached" cache="1" color="#FF0000" visibility_animation="scale"/></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    set_visibility_animation_factory(nullptr);
    lay_out(root, 8, 4);
    RenderSurface target(Size { 8, 4 });
    // The picture a node hands its animation, as the animation's last frame shows it.
    auto played = [&](Swatch& node) {
        auto* animation = dynamic_cast<TransitionAnimation*>(node.visibility_animation());
        animation->set_progress(1.0);
        animation->draw(target, Point {});
        return target.view()->at(0, 0);
    };
    for (const char16_t* id : { u"plain", u"cached" }) {
        Swatch& node = swatch(id);
        // One full hide and show comes first, so that a picture of the red node has been made once
        // and could be reused wrongly later. The test counts on one second being enough to finish
        // a transition.
        node.set_visible_animated(false);
        root.tick(1.0);
        node.set_visible_animated(true);
        root.tick(1.0);
        Node::draw_node(root, target, Point {});
        // Changed and drawn since it last played: the next animation must show the change.
        node.color = Color { 0, 0, 255, 255 };
        node.invalidate();
        Node::draw_node(root, target, Point {});
        node.set_visible_animated(false);
        // Red here would mean that the animation plays the picture from its earlier run.
        EXPECT_EQ(played(node), to_565(Color { 0, 0, 255, 255 })) << to_utf8(id);
        root.tick(1.0);
        node.set_visible_animated(true);
        // The expected size is 8 x 4 for "cached" and 0 x 0 for "plain". The id is compared as a
        // String, so its text counts and not its address.
        EXPECT_EQ(node.cache_surface().size(), (Size { id == String(u"cached") ? 8 : 0, id == String(u"cached") ? 4 : 0 }))
            << to_utf8(id) << ": only a caching node keeps a picture of itself";
        root.tick(1.0);
    }
}

TEST_F(NodeTree, DumpWritesOneLinePerNode)
{
    load_skin(R"(<skin><node name="S" id="root" design_size="5 6"><node id="child" cache="1"/></node></skin>)");
    ASSERT_TRUE(root.load_from_skin(properties, u"S"));
    lay_out(root, 30, 20);
    RenderSurface target(Size { 30, 20 });
    // Drawing fills the cache of the child, so the dump shows 30 20 as its rs.size, while the
    // uncached root shows 0 0.
    Node::draw_node(root, target, Point {});
    enable_log();
    root.dump(0);
    std::string log = log_text();
    // The text spans both lines, so it also checks that the child follows its parent directly,
    // indented by one tab. The root keeps its design size of 5 6 although it was laid out at 30 by
    // 20.
    EXPECT_NE(log.find("{root} position=0 0 size=30 20 design_size=5 6 rs.size=0 0\n"
                       "\t{child} position=0 0 size=30 20 design_size=0 0 rs.size=30 20\n"),
        std::string::npos)
        << log;
}
