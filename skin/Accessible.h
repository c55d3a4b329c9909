#pragma once
// What a node tells an assistive technology (a screen reader) about itself: its role, its name,
// its text and caret, its states and the key that presses it. The shell reads these from the
// nodes of the top screen into the accessibility tree of the window (shell/AccessibleTree.h);
// every node type answers for itself, a plain node has no role of its own and only passes its
// children on.

#include "render/Geometry.h"
#include "runtime/String.h"

#include <cstdint>
#include <vector>

class Node;

enum class AccessibleRole : uint8_t {
    // No object of its own: its children stand in its place.
    None,
    Panel,
    Dialog,
    Label,
    PushButton,
    ToggleButton,
    PageTabList,
    PageTab,
    List,
    ListItem,
    EditableText,
};

// States beyond showing and visible (which every exposed node has).
enum AccessibleState : uint32_t {
    AccessibleSelected = 1u << 0,
    AccessibleChecked = 1u << 1,
    AccessibleFocused = 1u << 2,
    AccessibleFocusable = 1u << 3,
    AccessibleEditable = 1u << 4,
    AccessibleSelectable = 1u << 5,
};

struct AccessibleInfo {
    AccessibleRole role { AccessibleRole::None };
    String name;
    // The text of a label or an edit (the name of both too, unless another is given).
    String text;
    // In characters of `text`; -1 when there is no caret.
    int caret { -1 };
    // The key code (skin/KeyCode.h) that presses a button, KeyNone (0) for none.
    int key { 0 };
    uint32_t states { 0 };
};

// A child as the tree sees it: where it is drawn relative to its own position (rows of a list
// and pages of a strip are laid out in coordinates of their own), and states its parent gives it
// (the highlighted row, the shown page), and the words of a child that only shows a picture.
// A label has no children to read.
struct AccessibleChild {
    const Node* node { nullptr };
    Point offset;
    uint32_t states { 0 };
    // When given, the child is a label of these words whatever it is itself.
    String name;
};
