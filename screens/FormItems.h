#pragma once
// The city list screen (skin node "FormItems"): the real cities, to delete and reorder. For now
// it shows its skin node and leads back (btnBack) or to the menu (btnMenu); the rows, the
// delete confirmation and the dragging come with the reorderable list.

#include "screens/Form.h"

class ButtonWidget;

class FormItems final : public Form {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormItems";

    explicit FormItems(Properties& properties);
    void load_from_skin(Properties& properties) override;
    // Pushes the screen over the main screen.
    void open();

private:
    void on_button(ButtonWidget& button) override;

    ButtonWidget* m_back { nullptr };
    ButtonWidget* m_menu { nullptr };
};
