#include "screens/SplashScreen.h"

#include "platform/Clock.h"
#include "runtime/LanguageTable.h"
#include "runtime/Log.h"
#include "screens/FormMain.h"
#include "screens/RequiredNode.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/SdlSession.h"
#include "weather/WeatherSettings.h"


#include <iostream>

// The text needs its own leading space, as nothing is put between it and the tick count.
void log_start_up_step(const char* text)
{
    get_log() << static_cast<int32_t>(platform::tick_count()) << text << "\n";
}

void show_message_box(const String& text)
{
    std::string caption = to_utf8(SplashScreen::APPLICATION_NAME);
    std::string body = to_utf8(text);
    std::cerr << caption << ": " << body << (body.ends_with('\n') ? "" : "\n");
    show_simple_message_box(caption, body);
}

SplashScreen::SplashScreen(Properties& splash_properties)
    : SkinListener(splash_properties)
{
    load_required_skin_node(*this, splash_properties, SKIN_NODE);
    tavlo::Application::instance().push_screen(this, ScreenLayer::Overlay, ScreenChange::Animated);
}

SplashScreen::~SplashScreen()
{
    // The main screen was built after the settings, so it goes first.
    m_main.reset();
    m_settings.reset();
    if (tavlo::Application::exists())
        tavlo::Application::instance().pop_screen(this, ScreenChange::Instant);
}

void SplashScreen::on_reload_skin(Properties& properties)
{
    load_from_skin(properties, SKIN_NODE);
}

void SplashScreen::tick(double seconds)
{
    Node::tick(seconds);
    if (m_started || tavlo::Application::instance().dim_level() != GO_AHEAD_LEVEL)
        return;
    // Set before the work starts, so start-up is not tried again after a failure.
    m_started = true;
    start_up();
}

String no_skins_text(const LanguageTable* dictionary)
{
    LanguageTable loaded;
    if (!dictionary || !dictionary->find(SplashScreen::NO_SKINS_KEY)) {
        // The splash skin failed before anything else was loaded: the dictionary is read now,
        // so that the message is in the user's language all the same.
        if (!load_language(loaded, SplashScreen::APPLICATION_NAME))
            return SplashScreen::NO_LANGUAGES;
        dictionary = &loaded;
    }
    return translate(*dictionary, SplashScreen::NO_SKINS_KEY);
}

// Quitting is requested after the message box call; the caller must still return at once.
void SplashScreen::give_up(const String& text)
{
    tavlo::Application& application = tavlo::Application::instance();
    application.pop_screen(this, ScreenChange::Animated);
    show_message_box(text);
    application.quit();
}

void SplashScreen::start_up()
{
    tavlo::Application& application = tavlo::Application::instance();
    log_start_up_step(" WinMain splash 0");
    if (!load_language(m_main_properties, APPLICATION_NAME)) {
        give_up(NO_LANGUAGES);
        return;
    }
    log_start_up_step(" WinMain splash 1");
    if (!m_main_properties.load_skin(MAIN_SKIN, application.screen_rect())) {
        give_up(no_skins_text(&m_main_properties));
        return;
    }
    log_start_up_step(" WinMain splash 1.5");
    m_main.reset();
    m_settings.reset();
    m_settings = std::make_unique<WeatherSettings>();
    log_start_up_step(" WinMain splash 2");
    try {
        m_main = std::make_unique<FormMain>(m_main_properties);
        log_start_up_step(" WinMain splash 3");
        application.set_listener(m_main.get());
        m_main->on_resolution_changed();
    } catch (const tavlo::SkinError& error) {
        // A skin that loads but lacks a node the screens need is as unusable as a missing one,
        // and is met the same way: nothing of the user's is saved from a start that failed.
        get_log() << "SplashScreen: the main skin cannot be used: " << error.what() << "\n";
        application.set_listener(nullptr);
        m_main.reset();
        m_settings.reset();
        give_up(no_skins_text(&m_main_properties));
        return;
    }
    application.push_screen(&m_main->root(), ScreenLayer::Full, ScreenChange::Animated);
    // Without a real city the user has nothing to look at yet: the search opens over the pages
    // (with Tessaly, and without it over the promotion page).
    if (m_settings->real_city_count() == 0)
        m_settings->notify(SettingsEvent::with(&SettingsEvent::show_search));
    application.pop_screen(this, ScreenChange::Animated);
    log_start_up_step(" WinMain splash 4");
}
