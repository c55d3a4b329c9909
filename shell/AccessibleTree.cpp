/*
 * Flattens a screen's nodes into a list of records and works out what to say when one list follows
 * another. read_accessible_tree puts the screen at index 0, then TreeReader walks the nodes depth
 * first and appends each record before those of its children. A parent index is therefore lower
 * than its child's, which the walks up the parents rely on. The comparing functions match records
 * by key, and so work on two finished trees without touching the nodes.
 */
#include "shell/AccessibleTree.h"

#include "skin/Node.h"
#include "skin/TextWidget.h"

#include <unordered_set>

namespace {

// One reader serves one tree: the set of nodes already read spans the whole walk, so a node
// offered by two parents is recorded under the first only.
class TreeReader {
public:
    TreeReader(AccessibleTree& tree, Rect area, const Node* focused)
        : m_tree(tree)
        , m_area(area)
        , m_focused(focused)
    {
    }

    // Offsets add up on the way down, while a node's own position is added only to its own bounds
    // in read, not passed on to its children.
    void read_children(const Node& node, Point offset, int parent)
    {
        std::vector<AccessibleChild> children;
        node.accessible_children(children);
        for (const AccessibleChild& child : children)
            read(child, offset + child.offset, parent);
    }

private:
    void read(const AccessibleChild& child, Point offset, int parent)
    {
        const Node& node = *child.node;
        AccessibleInfo info;
        node.describe_accessible(info);
        info.states |= child.states;
        // A name given by the parent replaces the node's own description and turns it into a
        // label. Labels are leaves, so nothing below such a node is read.
        if (!child.name.empty()) {
            info.role = AccessibleRole::Label;
            info.name = child.name;
            info.text = child.name;
        }
        // Pages that are not shown are still listed as tabs; anything else must be drawn and
        // lie in the window.
        Rect bounds { node.position().x + offset.x, node.position().y + offset.y, 0, 0 };
        bounds.right = bounds.left + node.size().width;
        bounds.bottom = bounds.top + node.size().height;
        bool tab = info.role == AccessibleRole::PageTab;
        // A mere touch of the edge does not count as shown: a row from 300 to 340 in an area
        // ending at 300 has an empty intersection. Returning here drops everything below the node
        // too.
        if (!tab) {
            Rect shown = intersection(bounds, m_area);
            if (!node.drawn() || shown.left >= shown.right || shown.top >= shown.bottom)
                return;
        }
        // A node without a role leaves no record; its children are attached to the nearest
        // recorded ancestor.
        if (info.role == AccessibleRole::None) {
            read_children(node, offset, parent);
            return;
        }
        // A node that its screen has already put in its reading order is not read twice.
        if (!m_read.insert(&node).second)
            return;
        if (&node == m_focused)
            info.states |= AccessibleFocused;
        // The index is kept rather than a reference, because reading the children appends to the
        // vector and may move its records.
        int index = static_cast<int>(m_tree.records.size());
        m_tree.records.push_back(AccessibleRecord { accessible_key(&node), parent, info.role, std::move(info.name),
            std::move(info.text), info.caret, info.key, info.states, bounds });
        bool leaf = info.role == AccessibleRole::Label || info.role == AccessibleRole::EditableText;
        if (!leaf)
            read_children(node, offset, index);
        // A row is named by the texts it shows.
        AccessibleRecord& record = m_tree.records[index];
        // Must run after the children are read, as it gathers their labels: a row showing "Paris"
        // and "Sunny" is named "Paris, Sunny". Buttons are left out, so one appearing in the row
        // does not change its name.
        if (record.role == AccessibleRole::ListItem && record.name.empty()) {
            String name;
            for (size_t i = index + 1; i < m_tree.records.size(); ++i) {
                const AccessibleRecord& inner = m_tree.records[i];
                if (inner.role != AccessibleRole::Label || !descends_from(static_cast<int>(i), index))
                    continue;
                if (!name.empty())
                    name += u", ";
                name += inner.name;
            }
            m_tree.records[index].name = std::move(name);
        }
    }

    // Climbs until the screen's parent of -1 ends the loop. A record does not count as its own
    // ancestor.
    bool descends_from(int record, int ancestor) const
    {
        for (int at = m_tree.records[record].parent; at >= 0; at = m_tree.records[at].parent) {
            if (at == ancestor)
                return true;
        }
        return false;
    }

    AccessibleTree& m_tree;
    std::unordered_set<const Node*> m_read;
    Rect m_area;
    const Node* m_focused;
};

// The first match in reading order, or null. The pointer leads into the tree's records and holds
// only while they are unchanged.
const AccessibleRecord* selected_child(const AccessibleTree& tree, AccessibleRole role)
{
    for (const AccessibleRecord& record : tree.records) {
        if (record.role == role && (record.states & AccessibleSelected))
            return &record;
    }
    return nullptr;
}

void add_sentence(String& text, const String& sentence)
{
    if (sentence.empty())
        return;
    if (!text.empty())
        text += u". ";
    text += sentence;
}

}

int AccessibleTree::find(uint64_t key) const
{
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

bool AccessibleTree::same_as(const AccessibleTree& other) const
{
    // Equal sizes are checked first, since the loop below indexes both lists with the same i.
    if (records.size() != other.records.size() || window_active != other.window_active)
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const AccessibleRecord& a = records[i];
        const AccessibleRecord& b = other.records[i];
        // Order and bounds count as well, so a list that merely scrolled makes a different tree.
        if (a.key != b.key || a.parent != b.parent || a.role != b.role || a.states != b.states || a.caret != b.caret
            || a.key_code != b.key_code || a.bounds != b.bounds || a.name != b.name || a.text != b.text)
            return false;
    }
    return true;
}

AccessibleTree read_accessible_tree(const Node& screen, AccessibleRole screen_role, const String& screen_name, Rect area,
    const Node* focused)
{
    AccessibleTree tree;
    Rect bounds { screen.position().x, screen.position().y, screen.position().x + screen.size().width,
        screen.position().y + screen.size().height };
    // The screen's own record is added without a test against the area, so the result is never
    // empty and index 0 is a valid parent for the children.
    tree.records.push_back(AccessibleRecord { accessible_key(&screen), -1, screen_role, screen_name, {}, -1, 0, 0, bounds });
    TreeReader(tree, area, focused).read_children(screen, Point {}, 0);
    return tree;
}

String screen_title(const Node& screen, const String& fallback)
{
    // The cast gives null for a node that is not a text, and the fallback is then tried just as
    // for an empty title.
    if (const auto* title = dynamic_cast<const TextWidget*>(screen.find(u"title")); title && !title->text().empty())
        return title->text();
    if (!fallback.empty())
        return fallback;
    // The huge area keeps position from ruling out a label; nodes that are not drawn are still
    // skipped.
    AccessibleTree tree = read_accessible_tree(screen, AccessibleRole::Panel, {}, Rect { -100000, -100000, 100000, 100000 }, nullptr);
    for (const AccessibleRecord& record : tree.records) {
        if (record.role == AccessibleRole::Label)
            return record.name;
    }
    return {};
}

String announcement_between(const AccessibleTree& before, const AccessibleTree& after)
{
    if (before.empty() || after.empty())
        return {};
    // A new screen is announced by its name alone, without its selected page or row.
    if (before.records[0].key != after.records[0].key)
        return after.records[0].name;
    String said;
    const AccessibleRecord* page_before = selected_child(before, AccessibleRole::PageTab);
    const AccessibleRecord* page_after = selected_child(after, AccessibleRole::PageTab);
    // The name is compared besides the key, so a page that stays selected is spoken again when its
    // words change.
    if (page_after && (!page_before || page_before->key != page_after->key || page_before->name != page_after->name))
        add_sentence(said, page_after->name);
    const AccessibleRecord* row_before = selected_child(before, AccessibleRole::ListItem);
    const AccessibleRecord* row_after = selected_child(after, AccessibleRole::ListItem);
    if (row_after && (!row_before || row_before->key != row_after->key || row_before->name != row_after->name))
        add_sentence(said, row_after->name);
    for (const AccessibleRecord& record : after.records) {
        // Only buttons whose key is new count, and a parent of -1 is ruled out before it is used
        // as an index.
        if (record.role != AccessibleRole::PushButton || before.find(record.key) >= 0 || record.parent < 0)
            continue;
        const AccessibleRecord& row = after.records[record.parent];
        // The row must have been there before, or every button of a row just scrolled into view
        // would be spoken. Moving to the row "Paris" as its button "Delete" appears gives "Paris.
        // Delete".
        if (row.role == AccessibleRole::ListItem && before.find(row.key) >= 0)
            add_sentence(said, record.name);
    }
    return said;
}
