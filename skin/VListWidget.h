#pragma once
// The scrolling list (type "vlist"): a vertical list of items that scrolls under the finger,
// with fling, deceleration and elastic ends, and by the Up and Down keys with a moving
// highlight. It is virtual: the owner says how many items there are and its adapter makes one
// element node per item on demand. Only the items in or next to the visible window have
// elements; they are made, bound, measured and deleted as the list scrolls. The list's own
// children from the skin are decoration, drawn in the empty bands above and below the items.
//
// Elements are laid out in coordinates of their own, with their top-left corner at (0, 0); the
// list draws each one where it stands and hands it pointer events moved into those coordinates,
// so scrolling never re-lays out a row.
//
// Every motion (fling, deceleration, spring, shrinking and growing rows, the highlight) takes
// its time step from tick; the fling speed comes from the pen events' own time stamps.
//
// Sections of VListWidget.cpp: resets and item changes; binding and the window; drawing; the
// pen; tick; the highlight; keys; measure and layout.

#include "render/SkinPicture.h"
#include "skin/Node.h"
#include "skin/PenTracker.h"
#include "skin/VListAdapter.h"

#include <memory>
#include <vector>

class VListWidget : public Node {
public:
    static constexpr double max_fling_speed = 1000.0;
    // Rows grow in and shrink away at this speed, in pixels per second.
    static constexpr double row_speed = 200.0;
    // A list at rest beyond one of its ends goes back at this speed.
    static constexpr double spring_back_speed = 400.0;
    // Each Up or Down press changes the highlight's speed by this much (the press that starts
    // a highlight only puts it on the first or last row in view).
    static constexpr double highlight_step = 200.0;

    VListWidget();
    ~VListWidget() override;

    // Stores the adapter and resets the list with the current item count.
    void set_adapter(VListAdapter* adapter);
    VListAdapter* adapter() const { return m_adapter; }

    // Resets the list for `count` items: every element goes, the top item is 0, the list
    // stands still and nothing is highlighted.
    void set_item_count(int count);
    int item_count() const { return m_item_count; }
    // Binds the element of the item again, if it has one.
    void refresh_item(int index);
    // One item fewer: its element (if any) shrinks away and the items after it move up.
    void remove_item(int index);
    // One item more before `index`: when the place lies between two elements, the new item's
    // element grows in there.
    void insert_item(int index);
    // Resets the list so that item `index` is at the top (or as near as the end allows).
    // Nothing happens while an element is pressed.
    void scroll_to_item(int index);
    // The mouse wheel: `notches` rows toward the end of the list (toward its start when
    // negative), stopping at the ends without the elastic pull. Ignored while the pen is down.
    void scroll_by_wheel(int notches);

    void load(Properties& properties, const SkinNode* record) override;
    void draw(RenderSurface& surface, Point offset) override;
    void tick(double seconds) override;
    void measure_vertical(Measure& measure) override;
    void layout_horizontal() override;
    void layout_vertical() override;
    void on_visible_changed(bool drawn) override;
    void on_pointer_move(const MoveEvent& event) override;
    bool on_pointer_button(const ButtonEvent& event) override;
    bool on_key(const KeyEvent& event) override;
    // A list whose children are the rows in view, the highlighted one selected; the skin's own
    // decoration is not read out.
    void describe_accessible(AccessibleInfo& info) const override;
    void accessible_children(std::vector<AccessibleChild>& children) const override;

    // --- State, for the owner and for tests. ---

    double scroll() const { return m_scroll; }
    double velocity() const { return m_velocity; }
    double content_height() const { return m_content_height; }
    int first_index() const { return m_first_index; }
    int next_index() const { return m_next_index; }
    int scroll_border_min() const { return m_scroll_border_min; }
    int scroll_border_max() const { return m_scroll_border_max; }
    bool grows() const { return m_grow; }
    double highlight() const { return m_highlight; }
    double highlight_speed() const { return m_highlight_speed; }
    bool pen_down() const { return m_pen_down; }
    VListElement* pressed_element() const { return m_pressed; }
    const std::vector<std::unique_ptr<VListElement>>& elements() const { return m_elements; }
    // The element showing the item, or null.
    VListElement* element_of_item(int index) const;
    // The height the element has on screen (it follows its laid-out height at row_speed).
    static double shown_height(const VListElement& element) { return element.m_shown_height; }
    // The screen y of an element's top.
    int element_top(const VListElement& element) const;
    // The element under a screen point (removed elements are never hit), or null.
    VListElement* element_at(Point point) const;

protected:
    // Moves the content by `pixels` (down, toward the start, when positive), stopping at the
    // ends without the elastic pull.
    void scroll_by(double pixels);
    // The fastest fling a release starts; a subclass may allow another.
    void set_fling_limit(double limit) { m_fling_limit = limit; }
    // How far a row is drawn below its place (a subclass that lets rows slide into new places
    // after a swap gives their offsets here); pointer events still find the row at its place.
    virtual int row_offset(const VListElement&) const { return 0; }
    // Ends the current press on an element with a cancelled release (a subclass that takes the
    // pen for a gesture of its own lets go of the row this way).
    void cancel_press();

private:
    void reset(int count);
    // Fills the window: makes the elements that came into view and deletes those that left.
    void fill_window();
    // The steps of fill_window, in order; `height` is the window's height.
    // Items come in above while there is room above the first element.
    void create_elements_above();
    // While the highlight rises with the first item shown, the content's top stays at or above
    // the top scroll border.
    void hold_top_while_highlight_rises();
    // Elements wholly above the top are deleted.
    void delete_elements_above();
    // Items come in below while the content ends above the bottom.
    void create_elements_below(double height);
    // While the highlight falls with the last item shown, the content's end stays at or below
    // the bottom scroll border.
    void hold_bottom_while_highlight_falls(double height);
    // Elements wholly below the bottom are deleted.
    void delete_elements_below(double height);
    // Right after a reset, content that ends above the bottom scroll border moves down, and
    // earlier items come in above while it still does.
    void settle_after_reset(double height);
    // Makes the element of the item before the first (after the last) element and puts it in
    // front (at the back); false when that item no longer exists (it is removed instead).
    bool prepend_element();
    bool append_element();
    double window_height() const;
    std::unique_ptr<VListElement> make_element(int index);
    void bind(VListElement& element, int index);
    void lay_out_element(VListElement& element);
    void update_states(VListElement& element);
    void update_content_height();
    void delete_element(size_t position);
    // How far the content lies beyond its top or bottom limit (0 when it does not).
    double top_overshoot() const;
    double bottom_overshoot() const;
    ButtonEvent to_element(const VListElement& element, const ButtonEvent& event) const;
    void grow_missing_items();
    void tick_elements(double seconds);
    void move_highlight(double seconds);
    void centre_highlight(double seconds);
    double item_height(int index) const;
    // The first or last item whose row is (best) visible, or -1.
    int first_visible_item() const;
    int last_visible_item() const;

    int m_scroll_border_min { 0 };
    int m_scroll_border_max { 0 };
    bool m_grow { false };
    SkinPicture m_highlight_picture;
    std::unique_ptr<Blender> m_highlight_blender;
    VListAdapter* m_adapter { nullptr };
    int m_item_count { 0 };
    std::vector<std::unique_ptr<VListElement>> m_elements;
    int m_first_index { -1 };
    int m_next_index { 0 };
    double m_scroll { 0.0 };
    double m_velocity { 0.0 };
    double m_content_height { 0.0 };
    VListElement* m_pressed { nullptr };
    double m_highlight { -1.0 };
    double m_highlight_speed { 0.0 };
    // The list still glides to centre the highlighted row.
    bool m_centring { false };
    PenTracker m_tracker;
    bool m_pen_down { false };
    Point m_pen_point;
    // Set by a reset until the next fill of a window with a height.
    bool m_just_reset { true };
    int m_last_height { 0 };
    double m_fling_limit { max_fling_speed };
};
