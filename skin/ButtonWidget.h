#pragma once
// The button node (type "button"): its look is given by the descendants "#normal", "#pressed"
// and "#disabled", its label by the descendant "#text"; it is pressed by the pen or by its
// bound key ("bind_key") and reports presses, drags and clicks to its listener.

#include "skin/ButtonListener.h"
#include "skin/Node.h"

class ButtonWidget : public Node {
public:
    void load(Properties& properties, const SkinNode* record) override;
    bool on_pointer_button(const ButtonEvent& event) override;
    void on_pointer_move(const MoveEvent& event) override;
    bool on_key(const KeyEvent& event) override;
    // A button that stops being drawn while pressed ends the press without a click.
    void on_visible_changed(bool drawn) override;
    // A push button named by its label, with its bound key; its look is not read out. A button
    // without a label is named by the language key "Spoken" + its id, else by its id as a key.
    void describe_accessible(AccessibleInfo& info) const override;
    void accessible_children(std::vector<AccessibleChild>&) const override { }

    // Gives the label to the "#text" descendant (nothing when it is the label already).
    void set_text(const String& label);
    const String& text() const { return m_label; }

    ButtonListener* listener() const { return m_listener; }
    void set_listener(ButtonListener* listener) { m_listener = listener; }

    int bound_key() const { return m_bound_key; }
    bool pressed() const { return m_pen_pressed || m_key_pressed; }

    Node* normal_child() const { return m_normal; }
    Node* pressed_child() const { return m_pressed; }
    Node* disabled_child() const { return m_disabled; }

private:
    // Shows the pressed child while pressed (the normal one when there is none), else the
    // normal child; the other state children are hidden.
    void update_look();
    // What moved the pressed state, and whether the press was given up rather than released.
    enum class PressSource { Pen, Key };
    enum class PressEnd { Released, Cancelled };
    // Reports a change of the pressed state and decides whether this was a click.
    bool resolve_press(bool was, Point point, PressSource source, PressEnd end);
    Point centre() const;

    ButtonListener* m_listener { nullptr };
    Node* m_normal { nullptr };
    Node* m_pressed { nullptr };
    Node* m_disabled { nullptr };
    int m_bound_key { KeyNone };
    String m_label;
    String m_spoken_name;
    bool m_pen_pressed { false };
    bool m_key_pressed { false };
    Point m_last_pen_point;
};
