#pragma once
// The accessibility tree of one screen as plain records, read from its nodes (what each node
// says of itself, skin/Accessible.h): what the window shows a screen reader, and what the
// keyboard focus moves over. The records are made on the user-interface thread and handed to
// the accessibility bridge's thread (AccessibilityBridge.h), which answers the screen reader
// from them; they never point into the tree for that thread.
//
// Only what is on screen is read: hidden nodes, rows scrolled out of the list's window and the
// contents of the pages that are not shown stay out (the pages themselves are listed as tabs).

#include "render/Geometry.h"
#include "runtime/String.h"
#include "skin/Accessible.h"

#include <cstdint>
#include <vector>

class Node;

struct AccessibleRecord {
    // The node's identity while it lives (its address); the bridge matches records of two
    // trees by it, together with the role.
    uint64_t key { 0 };
    // Index of the parent record; -1 for the screen itself.
    int parent { -1 };
    AccessibleRole role { AccessibleRole::None };
    String name;
    String text;
    int caret { -1 };
    int key_code { 0 };
    uint32_t states { 0 };
    // In window coordinates.
    Rect bounds;
};

struct AccessibleTree {
    // records[0] is the screen (a panel, or a dialog for a screen over another), then the rest
    // in reading order, each after its parent.
    std::vector<AccessibleRecord> records;
    // What a screen reader is told when this tree replaces the one before.
    String announcement;
    // Whether the window has the desktop's focus.
    bool window_active { true };

    bool empty() const { return records.empty(); }
    // The index of the record of this key, or -1.
    int find(uint64_t key) const;
    // The same records (announcements aside).
    bool same_as(const AccessibleTree& other) const;
};

// Reads the tree of `screen`, which fills `area` of the window. `focused` is the node that has
// the keyboard focus (marked focused), or none.
AccessibleTree read_accessible_tree(const Node& screen, AccessibleRole screen_role, const String& screen_name,
    Rect area, const Node* focused);

// The name of a screen: the text of its "title" text node, else `fallback`, else the first
// label of its tree.
String screen_title(const Node& screen, const String& fallback);

// What a screen reader is told when `after` follows `before` (empty for nothing): the new
// screen's name when the screen changed; else the page turned to, or the shown page when its
// words changed (a new forecast); the row the highlight moved to; and a button that appeared in
// a row that was there before (a delete confirmation). Nothing for the first tree.
String announcement_between(const AccessibleTree& before, const AccessibleTree& after);

inline uint64_t accessible_key(const Node* node) { return reinterpret_cast<uintptr_t>(node); }
