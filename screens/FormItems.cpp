#include "screens/FormItems.h"

#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "weather/WeatherSettings.h"

FormItems::FormItems(Properties& properties)
    : Form(properties)
{
    load_from_skin(properties);
}

void FormItems::load_from_skin(Properties& properties)
{
    load_root(properties, SKIN_NODE);
    m_back = &bind_button(u"btnBack");
    m_menu = &bind_button(u"btnMenu");
    hide_root();
}

void FormItems::open()
{
    open_overlay();
}

void FormItems::on_button(ButtonWidget& button)
{
    WeatherSettings& settings = WeatherSettings::instance();
    if (&button == m_back) {
        close();
        if (settings.size() >= 1)
            settings.notify(SettingsEvent::with(&SettingsEvent::city_list_closed));
        else
            tavlo::Application::instance().quit();
        settings.publish_top();
    } else if (&button == m_menu) {
        settings.notify(SettingsEvent::with(&SettingsEvent::show_menu));
        close();
        settings.publish_top();
    }
}
