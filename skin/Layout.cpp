/*
 * Turns anchor words into sizes and offsets on one axis and applies the results to nodes. A
 * parent's layout calls anchored_size, passes that size to anchored_offset, and hands both results
 * to set_x_width or set_y_height, which store them, tell the size listener and lay out the
 * children. The horizontal setter has to run first: it drops the vertical measure and leaves the
 * pending flag set for the vertical setter to clear.
 */
#include "skin/Layout.h"

#include "skin/Node.h"
#include "skin/SizeListener.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>

namespace {

struct AnchorWord {
    StringView word;
    Anchor anchor;
};

// In matching order: by length, and within one length in this order.
constexpr AnchorWord anchor_words[] = {
    { skin_vocabulary::anchor_word::MIN_SIDE, Anchor::MinSide },
    { skin_vocabulary::anchor_word::BOTH_SIDE, Anchor::BothSide },
    { skin_vocabulary::anchor_word::MAX_SIDE, Anchor::MaxSide },
    { skin_vocabulary::anchor_word::RATIO, Anchor::Ratio },
    { skin_vocabulary::anchor_word::CENTER, Anchor::Center },
    { skin_vocabulary::anchor_word::MIN_SIDE_NO_SIZE, Anchor::MinSideNoSize },
    { skin_vocabulary::anchor_word::MAX_SIDE_NO_SIZE, Anchor::MaxSideNoSize },
    { skin_vocabulary::anchor_word::BOTH_SIDE_NO_SIZE, Anchor::BothSideNoSize },
    { skin_vocabulary::anchor_word::CENTER_NO_SIZE, Anchor::CenterNoSize },
};

}

Anchor parse_anchor(StringView word)
{
    for (const auto& candidate : anchor_words) {
        if (word == candidate.word)
            return candidate.anchor;
    }
    return Anchor::BothSide;
}

const char16_t* anchor_word(Anchor anchor)
{
    for (const auto& candidate : anchor_words) {
        if (candidate.anchor == anchor)
            return candidate.word.data();
    }
    return skin_vocabulary::anchor_word::BOTH_SIDE.data();
}

// With borders 10 and 20, preferred 300 and parent 200, BothSide and Center give 170, MinSide 190
// and MaxSide 180, because the one-sided anchors ignore the opposite border. MinSideNoSize keeps
// the full 300.
int anchored_size(Anchor anchor, int border_min, int border_max, int preferred, int parent)
{
    int size = preferred;
    if (anchor == Anchor::BothSide || anchor == Anchor::BothSideNoSize)
        size = parent - border_min - border_max;
    if (is_sized(anchor)) {
        int limit = parent - border_min - border_max;
        if (anchor == Anchor::MaxSide)
            limit = parent - border_max;
        else if (anchor == Anchor::MinSide)
            limit = parent - border_min;
        size = std::min(size, limit);
    }
    // Borders wider than the parent make the room negative; the size then becomes 0.
    return std::max(size, 0);
}

int anchored_offset(Anchor anchor, int border_min, int border_max, int size, int parent)
{
    switch (anchor) {
    case Anchor::MaxSide:
    case Anchor::MaxSideNoSize: {
        // Parent 100, size 30 and far border 10 give 60; a child too large for the room starts at
        // 0.
        int offset = parent - size - border_max;
        return offset > 0 ? offset : 0;
    }
    case Anchor::Center:
    case Anchor::CenterNoSize: {
        // Integer division truncates toward zero, so a child larger than the room between the
        // borders stays at the near border.
        int half = (parent - border_min - size - border_max) / 2;
        // Parent 100, borders 10 and 20 and size 30 leave 40, so the child starts at 10 + 20 = 30.
        return half >= 1 ? border_min + half : border_min;
    }
    default:
        return border_min;
    }
}

int anchored_contribution(Anchor anchor, int border_min, int border_max, int value)
{
    return is_sized(anchor) ? border_min + value + border_max : 0;
}

void set_x_width(Node& node, int x, int width)
{
    if (x == node.position().x && width == node.size().width && !node.layout_pending())
        return;
    node.set_horizontal_geometry(x, width);
    // Keeps the vertical setter from returning early when y and height are unchanged.
    node.set_layout_pending(true);
    // A new width can change the height the content needs (wrapped text).
    node.invalidate_vertical_measure();
    node.set_dirty();
    if (SizeListener* listener = node.size_listener())
        listener->width_changed(node, width);
    node.layout_horizontal();
}

void set_y_height(Node& node, int y, int height)
{
    if (y == node.position().y && height == node.size().height && !node.layout_pending())
        return;
    node.set_vertical_geometry(y, height);
    // Cleared before the listener and the children run, so that an invalidation they cause stays
    // pending.
    node.set_layout_pending(false);
    node.set_dirty();
    if (SizeListener* listener = node.size_listener())
        listener->height_changed(node, height);
    node.layout_vertical();
}
