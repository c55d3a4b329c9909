/*
 * Ties a subscription to the listener's lifetime, with m_settings recording whether one exists.
 */
#include "weather/SettingsListener.h"

#include "weather/WeatherSettings.h"

SettingsListener::SettingsListener()
{
    if (WeatherSettings::exists()) {
        m_settings = &WeatherSettings::instance();
        m_settings->subscribe(*this);
    }
}

SettingsListener::~SettingsListener()
{
    // Null too once ~WeatherSettings has run, so listeners may outlive the settings.
    if (m_settings)
        m_settings->unsubscribe(*this);
}
