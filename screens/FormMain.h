#pragma once
// The main screen (skin node "FormMain"): the page strip with one weather page per entry of
// the settings, the exit and menu buttons, and the other screens, which it owns and opens when
// the settings ask for them. It is also the application's listener: a display change applies
// the new orientation, and a second start of the program brings the window to the front.

#include "screens/Form.h"
#include "screens/FormItems.h"
#include "screens/FormMenu.h"
#include "screens/FormMessage.h"
#include "screens/FormTotal.h"
#include "screens/PageRefresh.h"
#include "shell/ApplicationListener.h"

class ButtonWidget;
class IconPageWidget;
class WeatherSettings;

class FormMain final : public Form, public tavlo::ApplicationListener {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormMain";
    // Dictionary key of the notice that the city list could not be saved.
    static constexpr char16_t SAVE_FAILED_KEY[] = u"SaveFailed";

    explicit FormMain(Properties& properties);
    ~FormMain() override;

    void load_from_skin(Properties& properties) override;
    void on_settings_event(SettingsEvent& event) override;
    // The wheel slides the page strip.
    bool on_wheel(int notches) override;

    // ApplicationListener.
    void on_resolution_changed() override { on_resolution(); }
    void on_command_line(const String& text) override;

    IconPageWidget& pages() const { return *m_page; }
    FormItems& city_list() { return m_items; }
    FormTotal& search() { return m_total; }
    FormMenu& menu() { return m_menu; }
    FormMessage& message() { return m_message; }

private:
    void on_button(ButtonWidget& button) override;
    // Replaces settings.xml after a change of the city list; the first time that fails, the
    // user is to be told.
    void keep_city_list();

    Properties& m_properties;
    IconPageWidget* m_page { nullptr };
    ButtonWidget* m_exit { nullptr };
    ButtonWidget* m_menu_button { nullptr };
    FormItems m_items;
    FormTotal m_total;
    FormMenu m_menu;
    FormMessage m_message;
    // Made once the page strip is there.
    std::unique_ptr<PageRefresh> m_refresh;
    bool m_save_failure_to_tell { false };
};
