#include "screens/FormTotal.h"

#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "weather/WeatherSettings.h"

FormTotal::FormTotal(Properties& properties)
    : Form(properties)
{
    load_from_skin(properties);
}

void FormTotal::load_from_skin(Properties& properties)
{
    load_root(properties, SKIN_NODE);
    m_back = &bind_button(u"btnBack");
    hide_root();
}

void FormTotal::open()
{
    open_overlay();
}

void FormTotal::restart_filter_timer()
{
}

void FormTotal::on_button(ButtonWidget& button)
{
    if (&button != m_back)
        return;
    close();
    WeatherSettings& settings = WeatherSettings::instance();
    if (settings.empty())
        tavlo::Application::instance().quit();
    else if (settings.real_city_count() > 0)
        settings.notify(SettingsEvent::with(&SettingsEvent::show_city_list));
}
