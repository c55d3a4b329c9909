#pragma once
// The edit node (type "edit"): a text node the user types into. Typing itself happens in the
// shell's text entry (TextEntry), which lies over the focused edit; every change typed there
// comes back through set_text, and the edit tells its listener.

#include "skin/TextWidget.h"

class EditWidget;

// Told when an edit's text changed.
class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void text_changed(EditWidget& edit) = 0;
};

class EditWidget : public TextWidget {
public:
    ~EditWidget() override;

    void load(Properties& properties, const SkinNode* record) override;
    // Replaces the text; the text entry follows when this edit is focused, and the listener
    // hears of it. Setting the same text again does nothing.
    void set_text(const String& text) override;
    // A press makes this the focused edit.
    bool on_pointer_button(const ButtonEvent& event) override;
    // A focused edit that is hidden ends editing.
    void on_visible_changed(bool drawn) override;
    // The text entry is moved over the node's new place.
    void layout_vertical() override;
    // A character typed while focused: the node is measured again and the listener told. The
    // text itself arrives through set_text from the text entry.
    bool on_char(const String& text) override;
    // An editable text with its caret at the end (where typing goes).
    void describe_accessible(AccessibleInfo& info) const override;

    bool focused() const;

    EditListener* listener() const { return m_listener; }
    void set_listener(EditListener* listener) { m_listener = listener; }
    // The colour the text entry paints behind the text.
    Color background_color() const { return m_background_color; }

private:
    EditListener* m_listener { nullptr };
    Color m_background_color { 0, 0, 0, 255 };
};
