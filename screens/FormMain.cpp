/*
 * Turns settings events into changes of the page strip and into the opening of the other screens.
 * The buttons open nothing themselves: they send an event through the settings, which comes back
 * to on_settings_event. One event may carry several flags, so each is tested on its own, and the
 * notice of a failed save is dealt with last. The owned screens are built before this one loads
 * its skin, because they are members.
 */
#include "screens/FormMain.h"

#include "runtime/LanguageTable.h"
#include "runtime/Log.h"
#include "runtime/Stopwatch.h"
#include "screens/IconPageWidget.h"
#include "screens/WeatherView.h"
#include "shell/Application.h"
#include "shell/GameBase.h"
#include "shell/SdlScreen.h"
#include "skin/ButtonWidget.h"
#include "skin/Properties.h"
#include "weather/WeatherSettings.h"

FormMain::FormMain(Properties& properties)
    : Form(properties)
    , m_properties(properties)
    , m_items(properties)
    , m_total(properties)
    , m_menu(properties)
    , m_message(properties)
{
    load_from_skin(properties);
}

FormMain::~FormMain()
{
    // Another listener may have been set since, and that one must stay.
    if (tavlo::Application::exists() && tavlo::Application::instance().listener() == this)
        tavlo::Application::instance().set_listener(nullptr);
}

void FormMain::load_from_skin(Properties& properties)
{
    Stopwatch stopwatch;
    stopwatch.start();
    load_root(properties, SKIN_NODE);
    m_page = &find_child<IconPageWidget>(u"page");
    m_exit = &bind_button(u"btnExit");
    m_menu_button = &bind_button(u"btnMenu");
    hide_root();

    WeatherSettings& settings = WeatherSettings::instance();
    // Starts after the pages the strip already has: with 1 page and 3 entries, only entries 1 and
    // 2 get a new page.
    for (size_t index = m_page->page_count(); index < settings.size(); ++index)
        m_page->append_page(std::make_unique<WeatherView>(properties, settings, index));
    // The refresher is bound to one strip, so every load makes a new one for the strip just found.
    m_refresh = std::make_unique<PageRefresh>(*m_page);
    get_log() << "load FormMain fill page " << stopwatch.elapsed() << "\n";
}

void FormMain::on_button(ButtonWidget& button)
{
    WeatherSettings& settings = WeatherSettings::instance();
    if (&button == m_exit) {
        tavlo::Application::instance().quit();
    } else if (&button == m_menu_button) {
        // With no real city the city list would have no rows, so the button leads to the menu,
        // where one can be added.
        bool no_real_city = settings.real_city_count() == 0;
        settings.notify(SettingsEvent::with(no_real_city ? &SettingsEvent::show_menu : &SettingsEvent::show_city_list));
    }
}

bool FormMain::on_wheel(int notches)
{
    m_page->slide_by(notches);
    return true;
}

void FormMain::on_command_line(const String&)
{
    // A second start of the program: this copy comes to the front.
    if (SdlScreen* screen = tavlo::Application::instance().window().screen())
        screen->raise();
    tavlo::Application::instance().set_redraw();
}

void FormMain::keep_city_list()
{
    WeatherSettings& settings = WeatherSettings::instance();
    // The notice is taken only after a save has failed; a successful save does not use it up. The
    // flag then waits for the end of on_settings_event.
    if (!settings.save_city_list() && settings.take_save_failure_notice())
        m_save_failure_to_tell = true;
}

void FormMain::on_settings_event(SettingsEvent& event)
{
    WeatherSettings& settings = WeatherSettings::instance();
    if (event.show_city_list) {
        m_items.on_resolution();
        m_items.open();
    }
    if (event.city_removed) {
        // The event counts rows of real cities, while the pages follow the stored entries, so the
        // index has to be converted.
        m_page->remove_page(settings.storage_index(static_cast<size_t>(event.removed_index)));
        m_total.restart_filter_timer();
        keep_city_list();
    }
    if (event.show_search) {
        m_total.on_resolution();
        m_total.open();
    }
    if (event.show_menu) {
        m_menu.on_resolution();
        m_menu.open();
    }
    if (event.city_list_closed) {
        // Deletions may leave the current page past the end: with 2 entries left and page 2
        // current, it jumps to page 1. FormItems sends this event only while an entry remains, so
        // the target does not become -1 on that path.
        if (m_page->current_page() >= static_cast<int>(settings.size()))
            m_page->jump_to_page(static_cast<int>(settings.size()) - 1);
        m_page->invalidate();
    }
    if (event.city_added) {
        m_page->add_page(std::make_unique<WeatherView>(m_properties, settings, settings.added_city_index()));
        m_page->invalidate();
        keep_city_list();
    }
    if (event.cities_swapped)
        keep_city_list();
    if (event.too_many_cities) {
        m_message.on_resolution();
        m_message.open();
    }
    // A city added in the search is followed by the city list opening; the notice waits for
    // it, so that it is on top and not hidden beneath.
    if (m_save_failure_to_tell && !event.city_added) {
        // Cleared before the message opens, so that later events do not show it again. After a
        // removal or a swap the notice opens within the same event.
        m_save_failure_to_tell = false;
        m_message.on_resolution();
        m_message.open(translate(m_properties, SAVE_FAILED_KEY));
    }
}
