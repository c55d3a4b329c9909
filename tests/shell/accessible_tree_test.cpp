// What a screen reader is told when one tree of the top screen follows another: a table of the
// changes that are announced and of those that are not.

#include "shell/AccessibleTree.h"

#include <gtest/gtest.h>

namespace {

// A tree from (key, parent, role, name, states) rows; key 1 is the screen.
struct Row {
    // Identifies a node from one tree to the next. Key 12 stays the same button when a row with
    // key 14 is put in before it, so only the newcomer counts as new.
    uint64_t key;
    // The parent's position in the row list, not its key; -1 marks the root. The row { 16, 5, ...
    // } in the last case hangs under the sixth row, whose key is 15.
    int parent;
    AccessibleRole role;
    const char16_t* name;
    uint32_t states;
};

// Keeps the rows in the order given, because the parent numbers are positions in that order. A row
// put in the middle shifts those after it, so a parent number pointing past it has to change too.
AccessibleTree tree_of(std::initializer_list<Row> rows)
{
    AccessibleTree tree;
    for (const Row& row : rows)
        tree.records.push_back(AccessibleRecord { row.key, row.parent, row.role, row.name, {}, -1, 0, row.states, Rect {} });
    return tree;
}

using R = AccessibleRole;
constexpr uint32_t SEL = AccessibleSelected;

// The starting point of the page cases: Berlin's tab is selected, Paris's is not, and both hang
// under the tab list at position 1.
const AccessibleTree MAIN = tree_of({ { 1, -1, R::Panel, u"Weather", 0 }, { 2, 0, R::PageTabList, u"", 0 },
    { 3, 1, R::PageTab, u"Berlin, +3 degrees", SEL }, { 4, 1, R::PageTab, u"Paris, +8 degrees", 0 } });

struct Case {
    const char* what;
    AccessibleTree before;
    AccessibleTree after;
    // The expected announcement; empty where nothing may be said.
    const char16_t* told;
};

TEST(Announcements, WhatChangedIsToldAndNothingElse)
{
    // Its root key, 9, differs from MAIN's 1, which makes it another screen. No row is selected,
    // so the highlight case only has to add SEL to Bergen.
    const AccessibleTree list = tree_of({ { 9, -1, R::Dialog, u"Cities", 0 }, { 10, 0, R::List, u"", 0 },
        { 11, 1, R::ListItem, u"Athens", 0 }, { 12, 2, R::PushButton, u"Delete city", 0 }, { 13, 1, R::ListItem, u"Bergen", 0 } });
    const Case cases[] = {
        { "the first tree", AccessibleTree {}, MAIN, u"" },
        { "the same tree", MAIN, MAIN, u"" },
        { "another screen on top", MAIN, list, u"Cities" },
        { "the page turned",
            MAIN,
            tree_of({ { 1, -1, R::Panel, u"Weather", 0 }, { 2, 0, R::PageTabList, u"", 0 }, { 3, 1, R::PageTab, u"Berlin, +3 degrees", 0 },
                { 4, 1, R::PageTab, u"Paris, +8 degrees", SEL } }),
            u"Paris, +8 degrees" },
        { "a new forecast on the shown page",
            MAIN,
            tree_of({ { 1, -1, R::Panel, u"Weather", 0 }, { 2, 0, R::PageTabList, u"", 0 }, { 3, 1, R::PageTab, u"Berlin, +5 degrees", SEL },
                { 4, 1, R::PageTab, u"Paris, +8 degrees", 0 } }),
            u"Berlin, +5 degrees" },
        { "a new forecast on a page not shown",
            MAIN,
            tree_of({ { 1, -1, R::Panel, u"Weather", 0 }, { 2, 0, R::PageTabList, u"", 0 }, { 3, 1, R::PageTab, u"Berlin, +3 degrees", SEL },
                { 4, 1, R::PageTab, u"Paris, +9 degrees", 0 } }),
            u"" },
        { "the highlight came to a row",
            list,
            tree_of({ { 9, -1, R::Dialog, u"Cities", 0 }, { 10, 0, R::List, u"", 0 }, { 11, 1, R::ListItem, u"Athens", 0 },
                { 12, 2, R::PushButton, u"Delete city", 0 }, { 13, 1, R::ListItem, u"Bergen", SEL } }),
            u"Bergen" },
        { "a button slid into a row that was there",
            list,
            tree_of({ { 9, -1, R::Dialog, u"Cities", 0 }, { 10, 0, R::List, u"", 0 }, { 11, 1, R::ListItem, u"Athens", 0 },
                { 14, 2, R::PushButton, u"Delete", 0 }, { 12, 2, R::PushButton, u"Delete city", 0 }, { 13, 1, R::ListItem, u"Bergen", 0 } }),
            u"Delete" },
        { "a new row scrolled in with its buttons",
            list,
            tree_of({ { 9, -1, R::Dialog, u"Cities", 0 }, { 10, 0, R::List, u"", 0 }, { 11, 1, R::ListItem, u"Athens", 0 },
                { 12, 2, R::PushButton, u"Delete city", 0 }, { 13, 1, R::ListItem, u"Bergen", 0 }, { 15, 1, R::ListItem, u"Cork", 0 },
                { 16, 5, R::PushButton, u"Delete city", 0 } }),
            u"" },
    };
    // A mismatch does not stop the loop, so one wrong case does not hide the others; its
    // description names it in the failure.
    for (const Case& c : cases)
        EXPECT_EQ(announcement_between(c.before, c.after), c.told) << c.what;
}

}
