#pragma once
// Every visible thing on screen is a Node: a rectangle with an id, layout attributes, an
// optional off-screen cache, an optional show/hide animation and an ordered list of owned
// children. A screen builds its tree from a named node of the current skin (load_from_skin),
// finds the nodes it needs by id, fills them and reacts to what they pass on.
//
// Ownership: a node owns its children and deletes them with itself; deleting a child on its
// own first takes it out of its parent's list (through the parent's remove_child).
//
// Sections of Node.cpp: construction and destruction; tree operations; visibility; drawing;
// measure and layout; events; dump; accessibility.

#include "render/Blender.h"
#include "render/Geometry.h"
#include "render/RenderSurface.h"
#include "skin/Accessible.h"
#include "runtime/String.h"
#include "skin/KeyCode.h"
#include "skin/Layout.h"
#include "skin/VisibilityAnimation.h"

#include <memory>
#include <vector>

class Properties;
class SizeListener;
struct SkinNode;

class Node {
public:
    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- Tree operations. ---

    // Rebuilds this node from the named skin node: false (and the node unchanged) when the skin
    // has no node of that name.
    bool load_from_skin(Properties& properties, StringView name);

    // The first direct child with this id; failing that, the first hit of find in each child
    // in order.
    Node* find(StringView name) const;

    void set_visible(bool visible);
    // Shows or hides through the node's visibility animation when it has one.
    void set_visible_animated(bool visible);

    // Marks this node and every ancestor to be drawn again.
    void invalidate();
    // Marks this node and every ancestor to be measured and laid out again (and drawn).
    void invalidate_layout();

    // Draws `child` at `offset`: through its running visibility animation, or through its cache
    // when caching is on, or directly.
    static void draw_node(Node& child, RenderSurface& surface, Point offset);

    // Both measure caches, computed when invalid.
    const Measure& horizontal_measure();
    const Measure& vertical_measure();

    // --- Virtual operations, in slot order. ---

    // A child leaves this node (its owner, the caller, deletes it).
    virtual void remove_child(Node* child, int index);
    // A child joins this node before position `index`; `record` and `type` are the child's
    // skin record and type name (table and switcher types read extra attributes from them).
    virtual void add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
        StringView type);
    // A child's visibility changed.
    virtual void on_child_changed();
    // Writes this node and its descendants to the log, one line each.
    virtual void dump(int depth);
    // Gives `text` to every descendant whose id is `id` (text-like types take it).
    virtual void set_text_of(StringView id, const String& text);
    // Reads the attributes and builds the children from a skin record.
    virtual void load(Properties& properties, const SkinNode* record);
    virtual ~Node();
    // The drawn state (visible and parent visible) of this node changed.
    virtual void on_visible_changed(bool drawn);
    // `seconds` since the previous tick.
    virtual void tick(double seconds);
    // Paints the node with its top-left corner at `offset`.
    virtual void draw(RenderSurface& surface, Point offset);
    virtual void layout_horizontal();
    virtual void layout_vertical();
    // Fill `measure`, which the caller has set to (0, 0).
    virtual void measure_horizontal(Measure& measure);
    virtual void measure_vertical(Measure& measure);
    virtual bool hit_test(Point point) const;
    virtual void on_pointer_move(const MoveEvent& event);
    virtual bool on_pointer_button(const ButtonEvent& event);
    virtual bool on_key(const KeyEvent& event);
    // A typed character (the shell gives each one of code 32 or more to the root of the top
    // screen). Not passed on to the children.
    virtual bool on_char(const String& text);
    // The mouse wheel turned by `notches` (positive toward the next item; the shell gives it to
    // the root of the top screen). Not passed on to the children.
    virtual bool on_wheel(int notches);
    // How long the node's ticks may pause while nothing on screen changes, in seconds: a node
    // that looks for something on its ticks (a file to arrive, the next frame of a movie) says
    // when it must look again. The base asks the children; with none, or none that need a
    // tick, it is infinity (only input, a message or a timer can change the node).
    virtual double idle_tick_period() const;
    // What the node is to a screen reader (skin/Accessible.h). Base: no role of its own.
    virtual void describe_accessible(AccessibleInfo& info) const;
    // The children a screen reader meets below this node, in reading order. Base: the drawn
    // children, where they stand.
    virtual void accessible_children(std::vector<AccessibleChild>& children) const;

    // --- Fields. ---

    const String& id() const { return m_id; }
    Node* parent() const { return m_parent; }
    const std::vector<Node*>& children() const { return m_children; }
    int child_index(const Node* child) const;

    SizeListener* size_listener() const { return m_size_listener; }
    void set_size_listener(SizeListener* listener) { m_size_listener = listener; }

    Anchor anchor_x() const { return m_anchor_x; }
    Anchor anchor_y() const { return m_anchor_y; }
    void set_anchors(Anchor x, Anchor y) { m_anchor_x = x; m_anchor_y = y; }
    Point border_min() const { return m_border_min; }
    Point border_max() const { return m_border_max; }
    void set_borders(Point border_min, Point border_max) { m_border_min = border_min; m_border_max = border_max; }
    Point design_size() const { return m_design_size; }
    void set_design_size(Point size) { m_design_size = size; }

    bool visible() const { return m_visible; }
    bool parent_visible() const { return m_parent_visible; }
    // Drawn (and hit) only when both the own and the parent's visibility hold.
    bool drawn() const { return m_visible && m_parent_visible; }
    bool dirty() const { return m_dirty; }
    // Only this node's own flag; invalidate marks the ancestors too.
    void set_dirty() { m_dirty = true; }
    // For a tree drawn outside draw_node (a hidden screen drawn into a snapshot).
    void clear_dirty() { m_dirty = false; }
    bool layout_pending() const { return m_layout_pending; }
    void set_layout_pending(bool pending) { m_layout_pending = pending; }
    void invalidate_vertical_measure() { m_vertical_measure.preferred = -1; }
    Node* captured_child() const { return m_captured_child; }

    Point position() const { return m_position; }
    Size size() const { return m_size; }
    // The layout setters (set_x_width, set_y_height) store through these.
    void set_horizontal_geometry(int x, int width) { m_position.x = x; m_size.width = width; }
    void set_vertical_geometry(int y, int height) { m_position.y = y; m_size.height = height; }

    const RenderSurface& cache_surface() const { return m_cache_surface; }
    // The node's own picture, brought up to date (sized to the node, cleared to the key colour
    // and drawn when the node is dirty), whether or not the node caches itself: the picture a
    // visibility animation or a screen transition plays.
    RenderSurface& cached_picture();
    bool cache() const { return m_cache; }
    const Blender* cache_blender() const { return m_cache_blender.get(); }
    VisibilityAnimation* visibility_animation() const { return m_visibility_animation.get(); }
    void set_visibility_animation(std::unique_ptr<VisibilityAnimation> animation);

protected:
    // The base measure and layout of one axis, shared by both.
    void measure_axis(Measure& measure, Axis axis);
    void layout_axis(Axis axis);
    // Deletes every child.
    void delete_children();

private:
    // Brings the cache surface up to date (when dirty): sized to the node, cleared to the key
    // colour and drawn into.
    void update_cache();
    Node* root();

    std::unique_ptr<VisibilityAnimation> m_visibility_animation;
    String m_id;
    Node* m_parent { nullptr };
    SizeListener* m_size_listener { nullptr };
    Anchor m_anchor_x { Anchor::BothSide };
    Anchor m_anchor_y { Anchor::BothSide };
    Point m_border_min;
    Point m_design_size;
    Measure m_horizontal_measure;
    Measure m_vertical_measure;
    Point m_border_max;
    bool m_visible { true };
    bool m_parent_visible { true };
    bool m_dirty { true };
    bool m_layout_pending { true };
    Node* m_captured_child { nullptr };
    Point m_position;
    Size m_size;
    RenderSurface m_cache_surface;
    bool m_cache { false };
    std::unique_ptr<Blender> m_cache_blender;
    std::vector<Node*> m_children;
};
