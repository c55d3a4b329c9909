#pragma once
// One row of the city list (skin node "CityListElement"): the city's name, its delete button
// "btnDel", the confirmation "btnDelF" that slides in after a first press, and the handle
// "btnMove" by which the row is dragged (the list itself does the dragging).

#include "skin/ButtonListener.h"
#include "skin/VListAdapter.h"
#include "weather/SettingsListener.h"

class ButtonWidget;
class FormItems;
class Properties;
class TextWidget;

class CityListElement final : public VListElement, public SettingsListener, private ButtonListener {
public:
    static constexpr char16_t SKIN_NODE[] = u"CityListElement";

    // Loads the row from the skin; raises NodeNotFoundInSkin or NodeNotFound when the skin lacks it.
    CityListElement(FormItems& owner, Properties& properties);

    // Shows the city at the row's list index, with its confirmation as the list screen keeps it.
    void bind_item(VListWidget& list) override;

    // Slides the confirmation out again (the user went back instead of confirming).
    void hide_confirmation();

    TextWidget& text() const { return *m_text; }
    ButtonWidget& delete_button() const { return *m_delete; }
    ButtonWidget& confirm_button() const { return *m_confirm; }
    ButtonWidget& move_button() const { return *m_move; }

private:
    bool clicked(ButtonWidget& button, Point point) override;
    void press_changed(ButtonWidget&, Point, bool) override { }
    void dragged(ButtonWidget&, Point, Point, Point&) override { }

    FormItems& m_owner;
    TextWidget* m_text { nullptr };
    ButtonWidget* m_delete { nullptr };
    ButtonWidget* m_confirm { nullptr };
    ButtonWidget* m_move { nullptr };
};
