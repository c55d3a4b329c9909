#pragma once
// Anchor layout: every node is placed inside its parent by one rule per axis, an anchor word
// with the node's two borders on that axis; the parent's measure in turn follows from what its
// children need. The arithmetic of one axis lives here; the node's own measure and layout
// passes (Node.cpp) and the table types apply it.

#include "runtime/String.h"

class Node;

// The order is the one the skin's words are matched in; the kinds that do not size their
// child (and do not count in the parent's measure) are exactly the last four.
enum class Anchor : int {
    MinSide = 0,
    BothSide = 1,
    MaxSide = 2,
    Ratio = 3,
    Center = 4,
    MinSideNoSize = 5,
    MaxSideNoSize = 6,
    BothSideNoSize = 7,
    CenterNoSize = 8,
};

// The anchor of an "anchor_x" or "anchor_y" word, matched exactly; anything else (the empty
// word included) is BothSide.
Anchor parse_anchor(StringView word);
const char16_t* anchor_word(Anchor anchor);

inline bool is_sized(Anchor anchor) { return static_cast<int>(anchor) < 5; }

// A node's measure on one axis: the size at which it shows all of its content and the
// smallest size at which it still works. A cache holding preferred -1 is invalid.
struct Measure {
    int preferred { -1 };
    int minimum { 0 };

    bool is_valid() const { return preferred != -1; }
    friend bool operator==(const Measure&, const Measure&) = default;
};

// The size of a child on one axis, from its anchor, borders and preferred size in a parent of
// size `parent`.
int anchored_size(Anchor anchor, int border_min, int border_max, int preferred, int parent);

// The offset of a child of size `size` from the parent's start on one axis.
int anchored_offset(Anchor anchor, int border_min, int border_max, int size, int parent);

// What a child adds to its parent's measure: 0 when the anchor does not size it, else its
// borders plus `value` (its preferred or minimum size).
int anchored_contribution(Anchor anchor, int border_min, int border_max, int value);

// Move and size a node on one axis and run its layout when anything changed or its layout is
// pending. The horizontal setter leaves the layout pending for the vertical one, which clears
// it: the shell calls the two on the root of the top screen, horizontal first.
void set_x_width(Node& node, int x, int width);
void set_y_height(Node& node, int y, int height);
