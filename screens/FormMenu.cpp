#include "screens/FormMenu.h"

#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "weather/WeatherSettings.h"

FormMenu::FormMenu(Properties& properties)
    : Form(properties)
{
    load_from_skin(properties);
}

void FormMenu::load_from_skin(Properties& properties)
{
    bool companion = WeatherSettings::instance().companion_installed();
    load_root(properties, companion ? u"FormMenu" : u"FormMenuSimple");
    m_add = &bind_button(u"btnAdd");
    m_back = &bind_button(u"btnBack");
    hide_root();
}

void FormMenu::open()
{
    open_overlay();
}

void FormMenu::on_button(ButtonWidget& button)
{
    WeatherSettings& settings = WeatherSettings::instance();
    if (&button == m_add) {
        close();
        bool full = settings.size() >= WeatherSettings::MAX_ENTRIES;
        settings.notify(SettingsEvent::with(full ? &SettingsEvent::too_many_cities : &SettingsEvent::show_search));
    } else if (&button == m_back) {
        close();
        if (settings.empty())
            tavlo::Application::instance().quit();
    }
}
