#pragma once
// The base of every screen of Weather (the main screen, the city list, the search, the menu and
// the message screen). A screen is a tree of nodes rebuilt from one named node of the main skin;
// it is shown by pushing its root on the application's screen stack and hidden by popping it.
// It rebuilds itself when the skin is reloaded, hears the settings' notifications, and is told
// of its buttons' clicks.
//
// Building from the skin always goes the same way: load_root (the named node, or
// NodeNotFoundInSkin), then find_child for each named child the screen needs (NodeNotFound when
// missing), bind_button for the buttons, and finally hide_root until the screen is pushed.

#include "runtime/String.h"
#include "screens/RequiredNode.h"
#include "skin/ButtonListener.h"
#include "skin/KeyCode.h"
#include "skin/Node.h"
#include "skin/SkinListener.h"
#include "weather/SettingsListener.h"

#include <memory>

class ButtonWidget;
class Form;
class Properties;

// The root node of a screen: the screen hears the keys and characters its children leave
// alone, and the wheel.
class FormRoot final : public Node {
public:
    explicit FormRoot(Form& form)
        : m_form(form)
    {
    }
    bool on_key(const KeyEvent& event) override;
    bool on_char(const String& text) override;
    bool on_wheel(int notches) override;

private:
    Form& m_form;
};

class Form : public SkinListener, public SettingsListener, public ButtonListener {
public:
    explicit Form(Properties& properties);
    ~Form() override;

    // Rebuilds the screen from the skin of `properties`.
    virtual void load_from_skin(Properties& properties) = 0;
    // Applies the orientation of the current display description.
    virtual void on_resolution();

    void on_reload_skin(Properties& properties) override { load_from_skin(properties); }

    Node& root() { return *m_root; }
    const Node& root() const { return *m_root; }
    // Pushed over the screen below (an overlay, with animation), and popped with animation.
    void open_overlay();
    void close();
    bool shown() const;

    // A key the screen's nodes did not take; true when the screen took it.
    virtual bool on_key(const KeyEvent&) { return false; }
    // A typed character that no node of the screen took; true when the screen took it.
    virtual bool on_char(const String&) { return false; }
    // The mouse wheel turned by `notches` (positive toward the next item) while the screen is
    // on top; true when the screen took it.
    virtual bool on_wheel(int) { return false; }

protected:
    // A click on one of the screen's bound buttons.
    virtual void on_button(ButtonWidget&) { }

    // The named skin node into the root; raises tavlo::NodeNotFoundInSkin when the skin has none.
    void load_root(Properties& properties, StringView name);
    // A descendant of the root by id; raises tavlo::NodeNotFound (root id, name) when missing
    // or when it is not of the type the screen needs.
    template<typename T = Node>
    T& find_child(StringView name) const
    {
        return required_child<T>(*m_root, name);
    }
    // Finds the button and makes this screen its listener.
    ButtonWidget& bind_button(StringView name);
    void hide_root() { m_root->set_visible(false); }

    // ButtonListener: a click is the screen's business; presses and drags are the button's own.
    bool clicked(ButtonWidget& button, Point point) override;
    void press_changed(ButtonWidget&, Point, bool) override { }
    void dragged(ButtonWidget&, Point, Point, Point&) override { }

private:
    std::unique_ptr<FormRoot> m_root;
};
