#pragma once
// The menu (skin node "FormMenu", or "FormMenuSimple" without Tessaly): the unit switches
// "btnC" and "btnF", the icon flag's switches "btnIco" and "btnVal", "btnAdd" that leads to the
// search (or to the message screen when the list is full) and "btnBack" that closes the menu
// (and ends the program when no entry is left). Each switch shows child 1 while its choice is
// the stored one; a click sets the flag and the switches follow the flag, never the click.

#include "screens/Form.h"
#include "skin/MultiNodeListener.h"

class ButtonWidget;
class MultiNodeWidget;

class FormMenu final : public Form, private MultiNodeListener {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormMenu";
    static constexpr char16_t SIMPLE_SKIN_NODE[] = u"FormMenuSimple";

    explicit FormMenu(Properties& properties);
    ~FormMenu() override;
    void load_from_skin(Properties& properties) override;
    void open();

    // The skin node of the menu: the full one with Tessaly, the simple one without.
    static StringView skin_node(bool companion_installed);
    // Whether "btnAdd" leads to the message screen instead of the search: the list (the
    // promotion entry included) already holds the most entries the user may have.
    static bool list_full(size_t entries);

    MultiNodeWidget& celsius() const { return *m_celsius; }
    MultiNodeWidget& fahrenheit() const { return *m_fahrenheit; }
    MultiNodeWidget& icon_on() const { return *m_icon_on; }
    MultiNodeWidget& icon_off() const { return *m_icon_off; }

private:
    void on_button(ButtonWidget& button) override;
    bool clicked(MultiNodeWidget& multinode, Point point) override;
    void current_changed(MultiNodeWidget&, SelectionCause) override { }
    void press_changed(MultiNodeWidget&, Point, bool) override { }
    // The four switches as the stored flags are.
    void show_flags();

    ButtonWidget* m_add { nullptr };
    ButtonWidget* m_back { nullptr };
    MultiNodeWidget* m_celsius { nullptr };
    MultiNodeWidget* m_fahrenheit { nullptr };
    MultiNodeWidget* m_icon_on { nullptr };
    MultiNodeWidget* m_icon_off { nullptr };
};
