#pragma once
// The city list screen (skin node "FormItems"): the real cities (never the promotion entry), to
// delete with two presses (delete, then the confirmation that slides in) and to reorder by
// dragging a row by its handle. Every change goes through WeatherSettings, whose notifications
// keep this list, the main screen's pages and the search in step.

#include "screens/Form.h"
#include "skin/VListAdapter.h"

#include <vector>

class ButtonWidget;
class SVListWidget;

class FormItems final : public Form, private VListAdapter {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormItems";

    explicit FormItems(Properties& properties);
    ~FormItems() override;
    void load_from_skin(Properties& properties) override;
    void on_settings_event(SettingsEvent& event) override;
    // Clears every confirmation, shows one row per real city and pushes the screen over the
    // main screen.
    void open();
    // The mouse wheel scrolls the list.
    bool on_wheel(int notches) override;

    SVListWidget& list() const { return *m_list; }

    // --- For the rows. ---
    bool confirmation_shown(int list_index) const;
    // Flips the row's confirmation; true when it is now shown.
    bool toggle_confirmation(int list_index);
    // The confirmation was pressed: the city goes.
    void confirm_delete(int list_index);

private:
    void on_button(ButtonWidget& button) override;
    // Hides every confirmation shown; true when there was one. Back does this first, so that
    // the key that leaves the list cancels a delete the user had begun instead.
    bool cancel_confirmations();
    // VListAdapter.
    void item_activated(VListWidget& list, int index) override;
    std::unique_ptr<VListElement> create_element(VListWidget& list, int index) override;

    Properties& m_properties;
    SVListWidget* m_list { nullptr };
    // One per real city: true while that row shows its delete confirmation.
    std::vector<bool> m_confirmations;
    ButtonWidget* m_back { nullptr };
    ButtonWidget* m_menu { nullptr };
};
