#pragma once
// The edit control that lies over an edit node while it is being edited: our own, drawn into
// the frame over the node, in the node's font and colours, with a caret. Its text is the
// device control's form, lines ending in carriage return + line feed; the window copies it
// back to the node without the carriage returns after every change.
//
// Keys it answers: Backspace, Delete, Left, Right, Home, End (of the line), and Return in a
// multi-line box (a new line); with Control held, A selects the whole text and Backspace
// deletes the word before the caret. Typed characters are inserted at the caret, replacing the
// selection, which is drawn behind the text in a light blue.

#include "render/Color.h"
#include "render/Font.h"
#include "render/Geometry.h"
#include "render/RenderSurface.h"
#include "runtime/String.h"

#include <vector>

class EditBox {
public:
    // Whether the Control key is held with a key.
    enum class Control { Up, Held };

    explicit EditBox(bool multi_line);

    bool multi_line() const { return m_multi_line; }

    // The control's own text, with carriage returns.
    const String& text() const { return m_text; }
    void set_text(const String& text);
    // The text without carriage returns (what goes back to the node).
    String text_without_returns() const;
    // A node's text in the control's form: carriage returns removed, each line feed turned
    // into carriage return + line feed.
    static String control_form(StringView node_text);

    Point position() const { return m_position; }
    Size size() const { return m_size; }
    void move(Point position, Size size);

    void set_font(const Font& font)
    {
        m_font = font;
        m_extents_known = false;
    }
    void set_colors(Color text, Color background);
    // Selects [from, to); the caret is at `to`.
    void select(int from, int to);
    int caret() const { return m_caret; }
    int selection_start() const { return m_anchor; }

    // Whether a key (virtual key number) is one of the box's: its presses and releases then
    // go to the box and not to the screen.
    bool takes_key(int virtual_key, Control control = Control::Up) const;
    // Virtual key numbers. True when the key was the box's (even if nothing changed).
    bool on_key(int virtual_key, Control control = Control::Up);
    void select_all() { select(0, static_cast<int>(m_text.size())); }
    // A typed character (32 or more; carriage return in a multi-line box is a new line).
    // True when the text changed.
    bool on_char(char16_t character);
    // The input method's unfinished text, shown underlined at the caret until it is typed
    // (arrives as characters) or given up (empty).
    void set_composition(const String& text) { m_composition = text; }
    const String& composition() const { return m_composition; }
    // Where the caret was last drawn, for the input method's candidate window.
    Point caret_position() const { return m_caret_position; }

    // True once since the last call when the text changed by typing.
    bool take_change();

    void draw(RenderSurface& target);

private:
    void erase_selection();
    // Where the word before `at` begins: the spaces before it are passed first.
    int word_start(int at) const;
    void insert(StringView text);
    int line_start(int at) const;
    int line_end(int at) const;
    // The width of [from, to) of a line, from the extents of the whole text.
    int width_of(int from, int to);


    bool m_multi_line;
    String m_text;
    int m_caret { 0 };
    int m_anchor { 0 };
    bool m_changed { false };
    Point m_position;
    Size m_size;
    Font m_font;
    // extents[i]: the width of the text's characters 0 ... i, measured once per text and font
    // so that a frame of a long text costs what shows of it. Line breaks are control
    // characters, which take no room and kern with nothing, so a line's widths are differences
    // of these.
    std::vector<int> m_extents;
    bool m_extents_known { false };
    Color m_text_color { 0, 0, 0, 255 };
    Color m_background { 255, 255, 255, 255 };
    String m_composition;
    Point m_caret_position;
};
