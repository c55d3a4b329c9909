#pragma once
// What a scrolling list needs from the screen that owns it: one element node per item, made on
// demand, and word of the item the user chose. Element nodes are the screen's own node class,
// derived from VListElement; the list owns each one while it shows its item and deletes it
// when the item leaves the window.

#include "skin/Node.h"

class VListWidget;

class VListElement : public Node {
public:
    // Fill the element for item_index(), which the list has just stored.
    virtual void bind_item(VListWidget& list) = 0;

    // The item shown; -1 once the item was removed (the element then shrinks away).
    int item_index() const { return m_item_index; }
    // A row of a list; it is named by the texts it shows.
    void describe_accessible(AccessibleInfo& info) const override { info.role = AccessibleRole::ListItem; }

private:
    friend class VListWidget;

    int m_item_index { -1 };
    // The height the list gives the element on screen; it follows the laid-out height at a
    // constant speed, so that rows grow in and shrink away instead of jumping.
    double m_shown_height { 0.0 };
    bool m_growing { false };
    // Whether the last draw of the list showed any of the element. One it left outside the
    // clip stays dirty (its cache, if it has one, is out of date), but that alone is no reason
    // to draw the list again.
    bool m_in_view { true };
};

class VListAdapter {
public:
    virtual ~VListAdapter() = default;

    // The user chose the item: released a press on it, or pressed Enter on the highlight.
    virtual void item_activated(VListWidget& list, int index) = 0;
    // The element for item `index`, or null when the item no longer exists.
    virtual std::unique_ptr<VListElement> create_element(VListWidget& list, int index) = 0;
};
