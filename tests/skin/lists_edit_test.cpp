// The edit node and its text entry, and the labelled edit with its hint and clear button. The
// shell's text entry is stood in for by one that writes down what the edits ask of it.

#include "tests/skin/WidgetsTesting.h"

#include "skin/ButtonWidget.h"
#include "skin/EditWidget.h"
#include "skin/LabelEditWidget.h"
#include "skin/NodeExceptions.h"
#include "skin/NodeRegistry.h"
#include "skin/TextEntry.h"

namespace {

// Writes down every call as "open id", "update id" or "close".
class RecordingEntry : public TextEntry {
public:
    std::vector<std::string> calls;

protected:
    // Keeps only the id as text, never the edit itself, so the record can still be read after the
    // edit has been destroyed.
    void open(EditWidget& edit) override { calls.push_back("open " + to_utf8(edit.id())); }
    void update(EditWidget& edit) override { calls.push_back("update " + to_utf8(edit.id())); }
    void close() override { calls.push_back("close"); }
};

// Records the text at the moment of each call. A notification that repeats the same text adds
// another entry, which is how the tests count them.
class Changes : public EditListener {
public:
    void text_changed(EditWidget& edit) override { texts.push_back(to_utf8(edit.text())); }
    std::vector<std::string> texts;
};

const char* const font = "10 0 0 0 DejaVu Sans";

}

class Edits : public SkinFixture {
protected:
    // The entry is installed before any test loads a screen, so every edit in these tests finds
    // the recording one.
    Edits()
    {
        register_widget_types(true);
        TextEntry::install(&entry);
    }
    ~Edits() override
    {
        // The tree must go while the entry is still installed, because destroying a focused edit
        // closes the text entry. Left to the member destructors, it would go only after the entry
        // had been taken out below.
        root.reset();
        TextEntry::install(nullptr);
    }

    // Wraps the body in a root node and lays it out at 240 by 100, so positions are ready for tap.
    // A failed ASSERT returns from this function only; the calling test goes on.
    void load(const std::string& body)
    {
        std::string source = "<skin><node name=\"S\" id=\"screen\">" + body + "</node></skin>";
        ASSERT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
        root = std::make_unique<Node>();
        ASSERT_TRUE(root->load_from_skin(properties, u"S"));
        lay_out();
    }
    void lay_out()
    {
        set_x_width(*root, 0, 240);
        set_y_height(*root, 0, 100);
    }
    // Presses and releases 2 pixels inside the node's corner, 10 ms apart. The position is used as
    // a point of the root with no parent offsets added, and it is the one from the last layout, so
    // lay_out must come first if the node has moved.
    void tap(Node& node)
    {
        Point at { node.position().x + 2, node.position().y + 2 };
        root->on_pointer_button(ButtonEvent { at.x, at.y, 0, true, false });
        root->on_pointer_button(ButtonEvent { at.x, at.y, 10, false, false });
    }
    template<typename T>
    T& get(const char16_t* id)
    {
        // The cast gives null for a node of another type as well as for an unknown id, so the
        // check covers both.
        T* node = dynamic_cast<T*>(root->find(id));
        EXPECT_NE(node, nullptr) << to_utf8(id);
        return *node;
    }

    RecordingEntry entry;
    Properties properties;
    std::unique_ptr<Node> root;
};

TEST_F(Edits, APressFocusesTheEditAndHidingItEndsEditing)
{
    // The edits take the top 20 and the bottom 20 of the 100 pixels, so a tap on one cannot land
    // on the other.
    load(std::string(R"(<edit id="first" anchor_y="MIN_SIDE" design_size="0 20" background_color="#102030" font=")") + font
        + R"("/><edit id="second" anchor_y="MAX_SIDE" design_size="0 20"/>)");
    auto& first = get<EditWidget>(u"first");
    auto& second = get<EditWidget>(u"second");
    // A colour of six digits is opaque, and an edit that names none is opaque black.
    EXPECT_EQ(first.background_color(), (Color { 0x10, 0x20, 0x30, 255 }));
    EXPECT_EQ(second.background_color(), (Color { 0, 0, 0, 255 }));
    EXPECT_FALSE(first.focused());

    tap(first);
    EXPECT_TRUE(first.focused());
    EXPECT_EQ(entry.calls, (std::vector<std::string> { "open first" }));
    tap(first);
    EXPECT_EQ(entry.calls.size(), 1u) << "pressing the focused edit again opens nothing";

    // The text entry follows the node's text and place.
    first.set_text(u"Ber");
    first.set_design_size({ 0, 30 });
    first.invalidate_layout();
    lay_out();
    // One update comes from the new text and one from the new height; the edit keeps its focus, so
    // nothing is opened again.
    EXPECT_EQ(entry.calls, (std::vector<std::string> { "open first", "update first", "update first" }));

    // Another edit takes the focus over; hiding the focused one closes the text entry.
    entry.calls.clear();
    // Focus passes straight from one edit to the other: the record shows a single "open second"
    // and no "close" in between.
    tap(second);
    EXPECT_TRUE(second.focused());
    EXPECT_FALSE(first.focused());
    first.set_visible(false);
    EXPECT_TRUE(entry.calls == (std::vector<std::string> { "open second" })) << "hiding an edit without focus does nothing";
    second.set_visible(false);
    EXPECT_EQ(entry.calls, (std::vector<std::string> { "open second", "close" }));
    EXPECT_EQ(entry.focused_edit(), nullptr);

    // An edit that goes away while focused takes the text entry with it.
    first.set_visible(true);
    tap(first);
    // The references to both edits dangle from here on, so only the entry is examined afterwards.
    root.reset();
    EXPECT_EQ(entry.focused_edit(), nullptr);
    EXPECT_EQ(entry.calls.back(), "close");
}

TEST_F(Edits, TextChangesReachTheListenerOnce)
{
    load(R"(<edit id="e" text="start" grow="1"/>)");
    auto& edit = get<EditWidget>(u"e");
    Changes changes;
    edit.set_listener(&changes);

    edit.set_text(u"start");
    EXPECT_TRUE(changes.texts.empty()) << "the same text is no change";
    edit.set_text(u"Paris");
    EXPECT_EQ(changes.texts, (std::vector<std::string> { "Paris" }));
    EXPECT_TRUE(entry.calls.empty()) << "an edit without focus leaves the text entry alone";

    // A character typed into an edit without focus is taken and dropped.
    EXPECT_TRUE(edit.on_char(u"x"));
    EXPECT_EQ(changes.texts.size(), 1u);
    // The text change above may have left a layout pending; it is cleared here so that the pending
    // flag checked after on_char can only come from the typed character.
    lay_out();
    tap(edit);
    EXPECT_FALSE(edit.layout_pending());
    EXPECT_TRUE(edit.on_char(u"x"));
    EXPECT_TRUE(edit.layout_pending()) << "the focused edit is measured again";
    EXPECT_TRUE(root->layout_pending());
    // The second entry is "Paris" again, not "Parisx": on_char tells the listener but does not add
    // the character to the edit's text.
    EXPECT_EQ(changes.texts, (std::vector<std::string> { "Paris", "Paris" }));
    EXPECT_TRUE(edit.on_char(u""));
    EXPECT_EQ(changes.texts.size(), 2u) << "an empty text is no character";
}

TEST_F(Edits, TheLabelShowsTheHintOrTheClearButton)
{
    // The label's text attribute is a key into this dictionary, so it is filled before the screen
    // is loaded.
    properties.assign({ { u"SearchHint", u"City name" } }, u"english.lng");
    load(std::string(R"(<label_edit id="search" text="SearchHint">
            <edit id="#edit" font=")") + font + R"("/>
            <text id="#text" font=")" + font + R"("/>
            <button id="clear" anchor_x="MAX_SIDE" design_size="20 0"><color id="#normal" color="#FF0000"/></button>
        </label_edit>)");
    auto& label = get<LabelEditWidget>(u"search");
    auto& edit = get<EditWidget>(u"#edit");
    auto& hint = get<TextWidget>(u"#text");
    auto& clear = get<ButtonWidget>(u"clear");
    EXPECT_EQ(label.edit(), &edit);
    EXPECT_EQ(hint.text(), u"City name") << "the hint is the dictionary's text";
    EXPECT_TRUE(hint.visible());
    EXPECT_FALSE(clear.visible());

    Changes changes;
    label.set_listener(&changes);
    // What the shell does when the user types a letter into the text entry.
    tap(edit);
    // The label passes its edit's change on to its own listener, and swaps the hint for the clear
    // button as soon as the text is no longer empty.
    edit.set_text(u"B");
    EXPECT_FALSE(hint.visible());
    EXPECT_TRUE(clear.visible());
    EXPECT_EQ(changes.texts, (std::vector<std::string> { "B" }));

    // The tap aims at the button's laid-out place: at the far side it starts at 240 - 20 = 220, so
    // the press lands at x = 222.
    lay_out();
    tap(clear);
    EXPECT_EQ(edit.text(), u"");
    EXPECT_TRUE(hint.visible());
    EXPECT_FALSE(clear.visible());
    EXPECT_EQ(changes.texts, (std::vector<std::string> { "B", "" }));
    // Neither a "close" nor a second "open" appears, so pressing the clear button leaves the text
    // entry with the edit.
    EXPECT_EQ(entry.calls, (std::vector<std::string> { "open #edit", "update #edit", "update #edit" }));
}

TEST_F(Edits, ALabelEditWithoutItsPartsNamesWhatIsMissing)
{
    load(R"(<label_edit id="ok"><edit id="#edit"/><text id="#text"/></label_edit>)");
    EXPECT_EQ(get<LabelEditWidget>(u"ok").clear_button(), nullptr) << "the clear button may be left out";

    struct Case {
        const char* body;
        const char16_t* missing;
    };
    // The last row has a node with the id "#edit" that is a text, and it still counts as missing:
    // a part must have the right type as well as the right id.
    const Case cases[] = {
        { R"(<label_edit id="lonely"><edit id="#edit"/></label_edit>)", u"#text" },
        { R"(<label_edit id="lonely"><text id="#text"/></label_edit>)", u"#edit" },
        { R"(<label_edit id="lonely"><text id="#edit"/><text id="#text"/></label_edit>)", u"#edit" },
    };
    for (const auto& c : cases) {
        std::string source = std::string("<skin><node name=\"S\">") + c.body + "</node></skin>";
        ASSERT_TRUE(properties.load_skin(from_utf8(compile(source)), display()));
        // A local node, so that whatever was built before the exception is gone before the next
        // case loads.
        Node screen;
        try {
            screen.load_from_skin(properties, u"S");
            ADD_FAILURE() << c.body << " loaded";
        } catch (const tavlo::NodeNotFound& error) {
            // The exception carries the id of the label edit and the name of the part it looked
            // for, which is enough to find the place in a skin.
            EXPECT_EQ(error.parent_id(), u"lonely");
            EXPECT_EQ(error.child_name(), c.missing) << c.body;
        }
    }
}
