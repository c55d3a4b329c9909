#pragma once
// The small part of the shell that an edit node needs: the platform's text entry, which the
// shell lays over the focused edit node while the user types. The edit nodes open it over
// themselves when pressed, refresh it after their text or place changed, and close it when
// they are hidden or go away. The shell installs its own implementation at start-up; until it
// does, the default one only keeps track of the focused edit, so the skin engine works (and is
// tested) without a window.
//
// At most one edit is focused at a time: focusing another one moves the text entry over to it.

class EditWidget;

class TextEntry {
public:
    virtual ~TextEntry() = default;

    // The edit that the text entry lies over, or null.
    EditWidget* focused_edit() const { return m_focused; }

    // Makes `edit` the focused edit (null ends editing) and opens, moves or closes the text
    // entry accordingly.
    void focus(EditWidget* edit);
    // The focused edit's text, font, colours or place changed: the text entry follows.
    void refresh();
    // Selects the whole text of the focused edit, so that typing replaces it.
    void select_all()
    {
        if (m_focused)
            select_all(*m_focused);
    }

    // The installed text entry (the do-nothing one until the shell installs its own). The
    // shell's object must outlive its installation; install(nullptr) goes back to the default.
    // Installing clears the focus of the entry that was current (without calling its close).
    static TextEntry& current();
    static void install(TextEntry* entry);

protected:
    // Called with the new focused edit, also when the focus moves from one edit to another.
    virtual void open(EditWidget&) {}
    virtual void update(EditWidget&) {}
    virtual void close() {}
    virtual void select_all(EditWidget&) {}

private:
    EditWidget* m_focused { nullptr };
};
