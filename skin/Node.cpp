/*
 * Implements the node tree: owning and loading children, visibility, drawing with an optional
 * cached picture, layout and input. Changes travel up, marking a node and its ancestors dirty or
 * pending, while ticks, drawing, layout and input travel down through the children. Positions are
 * absolute, in the same coordinates as pointer events, and drawing turns them into offsets.
 * Horizontal layout has to run before vertical. Children are held as raw pointers that the parent
 * owns until remove_child hands them back to its caller.
 */
#include "skin/Node.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "runtime/Log.h"
#include "skin/NodeRegistry.h"
#include "skin/Properties.h"
#include "skin/SizeListener.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>
#include <limits>

namespace attribute = skin_vocabulary::attribute;

// --- Construction and destruction. ----------------------------------------------------------

Node::Node() = default;

Node::~Node()
{
    // A node deleted while still attached leaves through the parent's virtual remove_child, so a
    // derived parent drops what it keeps for it. Otherwise the parent would hold a dangling
    // pointer and delete it again.
    if (m_parent) {
        int index = m_parent->child_index(this);
        if (index >= 0)
            m_parent->remove_child(this, index);
    }
    // The derived parts of this node are gone already, so the children are not taken out one
    // by one through remove_child: they are cut loose and deleted.
    for (Node* child : m_children) {
        // With its parent cleared, the child's destructor skips the removal above and does not
        // change m_children while this loop walks it.
        child->m_parent = nullptr;
        delete child;
    }
    m_children.clear();
}

int Node::child_index(const Node* child) const
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    return found == m_children.end() ? -1 : static_cast<int>(found - m_children.begin());
}

void Node::delete_children()
{
    // From the last child back, through remove_child, so that derived types drop what they
    // keep per child.
    while (!m_children.empty()) {
        Node* child = m_children.back();
        // Only detaches the child and shortens the list, which is what ends the loop; the child
        // itself still has to be deleted here.
        remove_child(child, static_cast<int>(m_children.size()) - 1);
        delete child;
    }
}

void Node::set_visibility_animation(std::unique_ptr<VisibilityAnimation> animation)
{
    // Null is allowed: set_visible_animated then acts like a plain set_visible.
    m_visibility_animation = std::move(animation);
}

Node* Node::root()
{
    Node* node = this;
    while (node->m_parent)
        node = node->m_parent;
    return node;
}

// --- Tree operations. ------------------------------------------------------------------------

bool Node::load_from_skin(Properties& properties, StringView name)
{
    // Looked up before anything is deleted, so an unknown name returns false and leaves the node
    // as it was.
    const SkinNode* record = properties.find_skin_node(name);
    if (!record)
        return false;
    // load appends children to the list, so without this a second load would put the new set
    // behind the old one.
    delete_children();
    load(properties, record);
    invalidate_layout();
    return true;
}

void Node::load(Properties& properties, const SkinNode* record)
{
    m_id = properties.get_string(record, attribute::id, String());
    m_anchor_x = parse_anchor(properties.get_string(record, attribute::anchor_x, String()));
    m_anchor_y = parse_anchor(properties.get_string(record, attribute::anchor_y, String()));
    // A record without points leaves the borders and the design size at their present values
    // instead of setting them to zero.
    if (properties.has_points(record)) {
        m_border_min = properties.get_point(record, attribute::border_min, Point {});
        m_design_size = properties.get_point(record, attribute::design_size, Point {});
        m_border_max = properties.get_point(record, attribute::border_max, Point {});
    }
    if (properties.has_integers_or_fonts(record)) {
        m_cache = properties.get_integer(record, attribute::cache, 0) != 0;
        if (m_cache) {
            // -1 stands for no level given: the cached picture is then copied as it is instead of
            // being blended.
            int alpha = properties.get_integer(record, attribute::cache_alpha, -1);
            if (alpha != -1)
                m_cache_blender = alpha_blender(alpha);
            else
                m_cache_blender = std::make_unique<CopyBlender>();
        }
    }
    int count = properties.child_count(record);
    m_children.reserve(m_children.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const SkinNode* child_record = properties.child(record, i);
        String type = properties.get_string(child_record, attribute::type, String());
        std::unique_ptr<Node> child = create_node(type);
        // The child loads its whole subtree before it is attached, so an add_child override
        // receives a complete node. Until then the unique_ptr owns it, and an exception on the way
        // deletes it.
        child->load(properties, child_record);
        add_child(std::move(child), static_cast<int>(m_children.size()), properties, child_record, type);
    }
    String animation = properties.get_string(record, attribute::visibility_animation, String());
    if (!animation.empty())
        m_visibility_animation = create_visibility_animation(animation);
}

void Node::remove_child(Node* child, int index)
{
    // The index is only a hint. If another child stands there, as when an earlier removal has
    // shifted the list, the child is looked up; a node that is no child here is ignored.
    if (index < 0 || index >= static_cast<int>(m_children.size()) || m_children[index] != child) {
        index = child_index(child);
        if (index < 0)
            return;
    }
    // Otherwise later moves and the release would still be sent to a node that has left, and may
    // have been deleted.
    if (m_captured_child == child)
        m_captured_child = nullptr;
    invalidate_layout();
    m_children.erase(m_children.begin() + index);
    child->m_parent = nullptr;
}

void Node::add_child(std::unique_ptr<Node> owned, int index, Properties&, const SkinNode*, StringView)
{
    Node* child = owned.release();
    bool was_drawn = child->drawn();
    child->m_parent = this;
    child->m_parent_visible = drawn();
    // An index out of range goes to the nearest end: with three children, -1 inserts at 0 and 9 at
    // 3, behind the last.
    index = std::clamp(index, 0, static_cast<int>(m_children.size()));
    m_children.insert(m_children.begin() + index, child);
    // A child that arrives under a hidden parent passes the hidden state on to its own
    // descendants, so that every node's parent-visible flag stays true to its ancestors.
    if (child->drawn() != was_drawn)
        child->on_visible_changed(child->drawn());
    // Always, even when this node's layout is pending already: a node can be measured before
    // it is first laid out, and its cached measure must not outlive a new child.
    invalidate_layout();
}

void Node::on_child_changed()
{
}

Node* Node::find(StringView name) const
{
    // Direct children are tested before deeper ones, so a near node wins over one of the same name
    // further down an earlier branch. The node itself is not tested.
    for (Node* child : m_children) {
        if (child->m_id == name)
            return child;
    }
    for (Node* child : m_children) {
        if (Node* found = child->find(name))
            return found;
    }
    return nullptr;
}

void Node::set_text_of(StringView id, const String& text)
{
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->set_text_of(id, text);
}

void Node::invalidate()
{
    // The walk does not stop at a node that is dirty already: a hidden node keeps its flag while
    // its ancestors are drawn and cleared, and a caching ancestor left unmarked would go on
    // showing its old picture.
    for (Node* node = this; node; node = node->m_parent)
        node->m_dirty = true;
}

void Node::invalidate_layout()
{
    // A parent's measure is made from those of its children, so the cached ones are dropped up to
    // the root. The pending flags let the next layout from the root find its way down to this
    // node.
    for (Node* node = this; node; node = node->m_parent) {
        node->m_horizontal_measure.preferred = -1;
        node->m_vertical_measure.preferred = -1;
        node->m_layout_pending = true;
    }
}

// --- Visibility. ---------------------------------------------------------------------------

void Node::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    // Under a hidden parent drawn() stays false either way, so the descendants are told nothing
    // until that parent is shown.
    bool was_drawn = drawn();
    m_visible = visible;
    if (drawn() != was_drawn)
        on_visible_changed(drawn());
    invalidate();
    if (m_parent)
        m_parent->on_child_changed();
}

void Node::set_visible_animated(bool visible)
{
    if (visible == m_visible)
        return;
    // Showing comes before the picture is taken and hiding after it, so that the node and its
    // children count as visible while they are drawn into it.
    if (visible)
        set_visible(true);
    if (m_visibility_animation) {
        // An animation still playing is turned round with the picture it already has, so no new
        // one is taken.
        if (m_visibility_animation->running()) {
            m_visibility_animation->reverse();
        } else {
            // The picture the animation plays must show the node as it will be laid out.
            Node* top = root();
            // The root keeps its own place and size; the calls only settle pending changes below
            // it.
            set_x_width(*top, top->m_position.x, top->m_size.width);
            set_y_height(*top, top->m_position.y, top->m_size.height);
            if (m_cache_blender)
                m_visibility_animation->set_blender(m_cache_blender->clone());
            // The animation takes its picture over. A caching node hands it a copy and keeps
            // its cache (hiding releases that while the animation still plays); any other node
            // has no use for the picture afterwards and hands over the surface itself.
            RenderSurface& current = cached_picture();
            RenderSurface picture;
            if (m_cache) {
                picture.recreate(current.size());
                current.blit(picture, Point {}, CopyBlender());
            } else {
                picture.swap(current);
            }
            m_visibility_animation->start(nullptr, visible ? 1 : -1, picture);
        }
    }
    if (!visible)
        set_visible(false);
}

void Node::on_visible_changed(bool drawn)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        Node* child = m_children[i];
        bool was_drawn = child->drawn();
        child->m_parent_visible = drawn;
        // A child hidden by its own flag sees no change, and the walk stops there: its descendants
        // already know that they are not shown.
        if (child->drawn() != was_drawn)
            child->on_visible_changed(child->drawn());
    }
    invalidate();
    if (!drawn) {
        // Gives the picture's memory back while the node is hidden; update_cache makes it again
        // when it is next drawn.
        m_cache_surface.recreate(Size {});
        if (Node* captured = m_captured_child) {
            // A child in the middle of a press is sent a cancelled release, since the real one can
            // no longer reach it through this capture. Clearing the capture first keeps a handler
            // that comes back here from cancelling twice.
            m_captured_child = nullptr;
            ButtonEvent cancel;
            cancel.pressed = false;
            cancel.cancelled = true;
            captured->on_pointer_button(cancel);
        }
    }
}

// --- Drawing. ------------------------------------------------------------------------------

void Node::tick(double seconds)
{
    // While the animation plays, its picture stands in for the node, so the children are not
    // ticked. Each step invalidates, or a caching ancestor would keep showing the previous one.
    if (m_visibility_animation && m_visibility_animation->running()) {
        m_visibility_animation->advance(seconds);
        invalidate();
        return;
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->tick(seconds);
}

double Node::idle_tick_period() const
{
    // Infinity means that nothing here asks for a tick. The shortest child period wins: 0.5,
    // infinity and 0.2 give 0.2.
    double period = std::numeric_limits<double>::infinity();
    for (const Node* child : m_children)
        period = std::min(period, child->idle_tick_period());
    return period;
}

void Node::draw(RenderSurface& surface, Point offset)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        Node* child = m_children[i];
        // The difference of two absolute positions is the child's place inside this node: with the
        // node at 100, the child at 130 and an offset of 10, the child is drawn at 40. The same
        // code can therefore draw into a cache, where the offset is 0.
        draw_node(*child, surface, offset + (child->m_position - m_position));
    }
}

void Node::update_cache()
{
    // Only a caching node's surface follows its drawing; a node that draws itself directly
    // clears its dirty flag without touching the surface, so the flag says nothing about
    // whatever picture of it is left there, and it is drawn afresh.
    if (m_cache && !m_dirty && m_cache_surface.size() == m_size)
        return;
    m_cache_surface.recreate(m_size);
    // Parts that the drawing below does not cover keep this colour.
    m_cache_surface.fill_color(Point {}, m_size, Color { 255, 0, 255, 255 });
    draw(m_cache_surface, Point {});
}

RenderSurface& Node::cached_picture()
{
    update_cache();
    return m_cache_surface;
}

void Node::draw_node(Node& child, RenderSurface& surface, Point offset)
{
    // Tested before visibility, because a node being hidden has its flag cleared at once while its
    // animation is still to be seen.
    if (child.m_visibility_animation && child.m_visibility_animation->running()) {
        child.m_visibility_animation->draw(surface, offset);
        return;
    }
    if (!child.m_visible)
        return;
    if (child.m_cache) {
        child.update_cache();
        if (child.m_cache_blender)
            child.m_cache_surface.blit(surface, offset, *child.m_cache_blender);
        else
            child.m_cache_surface.blit(surface, offset, CopyBlender());
    } else {
        child.draw(surface, offset);
    }
    // Cleared only here, once the node is on the target. A picture made through cached_picture
    // leaves the flag set, so a dirty node is drawn again at its next turn.
    child.m_dirty = false;
}

// --- Measure and layout. -------------------------------------------------------------------

const Measure& Node::horizontal_measure()
{
    if (!m_horizontal_measure.is_valid()) {
        // Starting from 0 rather than the invalid -1 gives even an empty node a valid measure, and
        // the cache is written only when the whole measure is done.
        Measure measure { 0, 0 };
        measure_horizontal(measure);
        m_horizontal_measure = measure;
    }
    return m_horizontal_measure;
}

const Measure& Node::vertical_measure()
{
    if (!m_vertical_measure.is_valid()) {
        Measure measure { 0, 0 };
        measure_vertical(measure);
        m_vertical_measure = measure;
    }
    return m_vertical_measure;
}

void Node::measure_horizontal(Measure& measure)
{
    measure_axis(measure, Axis::Horizontal);
}

void Node::measure_vertical(Measure& measure)
{
    measure_axis(measure, Axis::Vertical);
}

void Node::measure_axis(Measure& measure, Axis axis)
{
    const bool horizontal = axis == Axis::Horizontal;
    int design = horizontal ? m_design_size.x : m_design_size.y;
    // The design size is a floor for both values, so a node's minimum does not fall below it even
    // when its children could shrink further.
    measure.preferred = std::max(measure.preferred, design);
    measure.minimum = std::max(measure.minimum, design);
    // Hidden children count too: showing one must not change the parent's size.
    for (size_t i = 0; i < m_children.size(); ++i) {
        Node* child = m_children[i];
        Measure own = horizontal ? child->horizontal_measure() : child->vertical_measure();
        Anchor anchor = horizontal ? child->m_anchor_x : child->m_anchor_y;
        int border_min = horizontal ? child->m_border_min.x : child->m_border_min.y;
        int border_max = horizontal ? child->m_border_max.x : child->m_border_max.y;
        int contribution = anchored_contribution(anchor, border_min, border_max, own.preferred);
        measure.preferred = std::max(measure.preferred, contribution);
        // Swaps the preferred size inside the contribution for the minimum. With borders of 5 and
        // 5, preferred 100 and minimum 40, the contribution is 110 and this gives 40 + 110 - 100 =
        // 50. A child that is not sized contributes 0, which gives -60 here and so raises nothing.
        measure.minimum = std::max(measure.minimum, own.minimum + contribution - own.preferred);
    }
}

void Node::layout_horizontal()
{
    layout_axis(Axis::Horizontal);
}

void Node::layout_vertical()
{
    layout_axis(Axis::Vertical);
}

void Node::layout_axis(Axis axis)
{
    const bool horizontal = axis == Axis::Horizontal;
    int parent_size = horizontal ? m_size.width : m_size.height;
    for (size_t i = 0; i < m_children.size(); ++i) {
        Node* child = m_children[i];
        Measure own = horizontal ? child->horizontal_measure() : child->vertical_measure();
        Anchor anchor = horizontal ? child->m_anchor_x : child->m_anchor_y;
        int border_min = horizontal ? child->m_border_min.x : child->m_border_min.y;
        int border_max = horizontal ? child->m_border_max.x : child->m_border_max.y;
        // The size comes first because the offset is worked out from it.
        int size = anchored_size(anchor, border_min, border_max, own.preferred, parent_size);
        int offset = anchored_offset(anchor, border_min, border_max, size, parent_size);
        // The node's own position is added because children hold absolute ones, so a node that
        // moves has to place its children again. The setters run the child's layout in turn, which
        // carries the pass down the tree.
        if (horizontal)
            set_x_width(*child, m_position.x + offset, size);
        else
            set_y_height(*child, m_position.y + offset, size);
    }
}

// --- Events. -------------------------------------------------------------------------------

bool Node::hit_test(Point point) const
{
    // The far edges are outside: a node at 10 with width 5 takes 10 to 14, and 15 belongs to its
    // neighbour. An empty node is never hit.
    return point.x >= m_position.x && point.x < m_position.x + m_size.width && point.y >= m_position.y
        && point.y < m_position.y + m_size.height;
}

void Node::on_pointer_move(const MoveEvent& event)
{
    // Without a captured press, moves go no further than this node.
    if (m_captured_child)
        m_captured_child->on_pointer_move(event);
}

bool Node::on_pointer_button(const ButtonEvent& event)
{
    if (Node* captured = m_captured_child) {
        // Dropped before the child hears of the release: its handler may hide this node, and
        // on_visible_changed would then send it a cancel as well.
        if (!event.pressed || event.cancelled)
            m_captured_child = nullptr;
        captured->on_pointer_button(event);
        return true;
    }
    // Topmost first: later children are drawn over earlier ones. A child may change the list
    // while it handles the event, so the index is checked again at every step.
    Point point { event.x, event.y };
    for (int i = static_cast<int>(m_children.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(m_children.size()))
            continue;
        Node* child = m_children[i];
        if (!child->hit_test(point) || !child->drawn())
            continue;
        if (child->on_pointer_button(event)) {
            // Only a press captures, and only while the child is still in the list, since its
            // handler may have removed it.
            if (event.pressed && child_index(child) >= 0)
                m_captured_child = child;
            return true;
        }
    }
    return false;
}

bool Node::on_key(const KeyEvent& event)
{
    // Keys are offered from the first child on, the reverse of pointer presses, and the first
    // visible child that handles one ends the search.
    for (size_t i = 0; i < m_children.size(); ++i) {
        Node* child = m_children[i];
        if (child->m_visible && child->on_key(event))
            return true;
    }
    return false;
}

bool Node::on_char(const String&)
{
    return false;
}

bool Node::on_wheel(int)
{
    return false;
}

// --- Dump. ---------------------------------------------------------------------------------

void Node::dump(int depth)
{
    LogStream& log = get_log();
    for (int i = 0; i < depth; ++i)
        log << "\t";
    // The size of the cached picture, 0 by 0 once hiding has released it.
    Size cache = m_cache_surface.size();
    log << "{" << m_id << "} position=" << m_position.x << " " << m_position.y << " size=" << m_size.width << " "
        << m_size.height << " design_size=" << m_design_size.x << " " << m_design_size.y << " rs.size=" << cache.width
        << " " << cache.height << "\n";
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->dump(depth + 1);
}

// ---- accessibility ----------------------------------------------------------------------------

void Node::describe_accessible(AccessibleInfo&) const
{
}

void Node::accessible_children(std::vector<AccessibleChild>& children) const
{
    for (const Node* child : m_children) {
        // Hidden children are left out here, although they do count in the measure.
        if (child->drawn())
            children.push_back(AccessibleChild { child, Point {}, 0, {} });
    }
}
