#pragma once
// A subscriber to the notifications of WeatherSettings. Constructing one subscribes it to the
// settings that exist at that moment; destroying it unsubscribes it, so the settings never
// call a listener that is gone. A listener made while no settings exist hears nothing.

#include "weather/SettingsEvent.h"

class WeatherSettings;

class SettingsListener {
public:
    SettingsListener();
    virtual ~SettingsListener();
    SettingsListener(const SettingsListener&) = delete;
    SettingsListener& operator=(const SettingsListener&) = delete;

    // Called synchronously inside the call that posted the event, on that call's thread.
    virtual void on_settings_event(SettingsEvent&) {}

private:
    friend class WeatherSettings;
    // The settings this listener subscribed to; cleared when they are destroyed first.
    WeatherSettings* m_settings { nullptr };
};
