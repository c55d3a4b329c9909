#pragma once
// The city list's scrolling list (type "svlist"): the scrolling list, plus rows that are
// reordered by dragging them by their handle. A pen-down on a row's "btnMove" (while the row
// does not show its delete confirmation "btnDelF") takes the pen for dragging: each row the pen
// passes changes places with the dragged city (one swap_cities per row, so every screen follows
// the order step by step), and slides from where it stood into its new place at row_slide_speed.
// Held near the list's top or bottom edge, the dragged row scrolls the list that way.
// Without dragging the pen scrolls the list, with a fling of at most max_drag_fling_speed.

#include "skin/VListWidget.h"

#include <map>

class SVListWidget final : public VListWidget {
public:
    // A row that changed places slides the rest of the way at this speed, in pixels per second.
    static constexpr double row_slide_speed = 200.0;
    static constexpr double max_drag_fling_speed = 2000.0;
    // While a row is dragged with the pen within a row's height of the list's top or bottom
    // edge (or past it), having gone that way since the press, the list scrolls toward that
    // edge at this speed, in pixels per second, and the rows it brings under the pen change
    // places with the dragged city as the pen's own moves do.
    static constexpr double edge_scroll_speed = 150.0;

    SVListWidget();

    void on_pointer_move(const MoveEvent& event) override;
    bool on_pointer_button(const ButtonEvent& event) override;
    void tick(double seconds) override;

    // Resets as the scrolling list does; no row is left sliding.
    void set_item_count(int count);
    void remove_item(int index);

    bool dragging() const { return m_dragging; }
    // The list index of the dragged city (it follows the city as it changes places).
    int dragged_row() const { return m_dragged_row; }
    // How far the row showing the item is still drawn from its place (0 at rest).
    double offset_of(int index) const;

protected:
    int row_offset(const VListElement& element) const override;

private:
    // Whether a pen-down at `point` lands on the handle of a row that may be dragged; gives
    // that row's item.
    int handle_row_at(Point point) const;
    void drag_to(Point point);
    void scroll_at_edge(double seconds);

    bool m_dragging { false };
    int m_dragged_row { -1 };
    // Where the pen went down for the drag and where it is now.
    Point m_press_point;
    Point m_pen_point;
    // Per item index: how far its row is drawn below (positive) or above its place.
    std::map<int, double> m_offsets;
};
