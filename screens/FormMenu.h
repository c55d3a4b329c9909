#pragma once
// The menu (skin node "FormMenu", or "FormMenuSimple" without Tessaly). For now it leads to the
// search (btnAdd) and back (btnBack); the unit and icon switches come with the menu itself.

#include "screens/Form.h"

class ButtonWidget;

class FormMenu final : public Form {
public:
    explicit FormMenu(Properties& properties);
    void load_from_skin(Properties& properties) override;
    void open();

private:
    void on_button(ButtonWidget& button) override;

    ButtonWidget* m_add { nullptr };
    ButtonWidget* m_back { nullptr };
};
