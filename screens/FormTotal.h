#pragma once
// The city search screen (skin node "FormTotal"). For now it shows its skin node and leads back
// (btnBack); the search through the city database comes with the search itself.

#include "screens/Form.h"

class ButtonWidget;

class FormTotal final : public Form {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormTotal";

    explicit FormTotal(Properties& properties);
    void load_from_skin(Properties& properties) override;
    void open();
    // A city left the list: the search runs again after the typing delay.
    void restart_filter_timer();

private:
    void on_button(ButtonWidget& button) override;

    ButtonWidget* m_back { nullptr };
};
