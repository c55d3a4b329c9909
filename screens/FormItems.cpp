/*
 * Keeps a row and a confirmation flag for each real city. Rows change the flags through
 * toggle_confirmation and ask for a deletion through confirm_delete, but the list itself changes
 * only when the settings report back through on_settings_event. The flags are addressed by row
 * index, so each removal, addition or swap has to be applied to them as well as to the list.
 */
#include "screens/FormItems.h"

#include "screens/CityListElement.h"
#include "screens/SVListWidget.h"
#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "weather/WeatherSettings.h"

#include <utility>

FormItems::FormItems(Properties& properties)
    : Form(properties)
    , m_properties(properties)
{
    // Only the constructor and open reset the flags; a skin reload leaves them alone, so a
    // confirmation that was showing survives it.
    m_confirmations.assign(WeatherSettings::instance().real_city_count(), false);
    load_from_skin(properties);
}

FormItems::~FormItems()
{
    // The list belongs to the root in the base class and outlives this part of the object, so it
    // must let go of the adapter here.
    if (m_list)
        m_list->set_adapter(nullptr);
}

void FormItems::load_from_skin(Properties& properties)
{
    load_root(properties, SKIN_NODE);
    m_back = &bind_button(u"btnBack");
    m_list = &find_child<SVListWidget>(u"listCities");
    m_menu = &bind_button(u"btnMenu");
    m_list->set_adapter(this);
    m_list->set_item_count(static_cast<int>(WeatherSettings::instance().real_city_count()));
    hide_root();
}

void FormItems::open()
{
    const size_t count = WeatherSettings::instance().real_city_count();
    m_confirmations.assign(count, false);
    m_list->set_item_count(static_cast<int>(count));
    open_overlay();
}

bool FormItems::on_wheel(int notches)
{
    m_list->scroll_by_wheel(notches);
    return true;
}

bool FormItems::confirmation_shown(int list_index) const
{
    return list_index >= 0 && static_cast<size_t>(list_index) < m_confirmations.size()
        && m_confirmations[static_cast<size_t>(list_index)];
}

bool FormItems::toggle_confirmation(int list_index)
{
    if (list_index < 0)
        return false;
    // Grows the flags to reach the row: with 3 flags and row 4 the size becomes 5, row 3 stays
    // false and row 4 flips to true.
    if (static_cast<size_t>(list_index) >= m_confirmations.size())
        m_confirmations.resize(static_cast<size_t>(list_index) + 1, false);
    m_confirmations[static_cast<size_t>(list_index)] = !m_confirmations[static_cast<size_t>(list_index)];
    return m_confirmations[static_cast<size_t>(list_index)];
}

void FormItems::confirm_delete(int list_index)
{
    // Neither the row nor its flag is touched here; both go when city_removed arrives.
    WeatherSettings::instance().remove_city(list_index);
}

void FormItems::on_settings_event(SettingsEvent& event)
{
    if (event.city_removed) {
        m_list->remove_item(event.removed_index);
        // Erasing moves the later flags down with their rows: removing row 0 from false, false,
        // true leaves false, true, so the confirmation stays with its city.
        if (event.removed_index >= 0 && static_cast<size_t>(event.removed_index) < m_confirmations.size())
            m_confirmations.erase(m_confirmations.begin() + event.removed_index);
    }
    if (event.city_added) {
        m_confirmations.push_back(false);
        m_list->set_item_count(static_cast<int>(WeatherSettings::instance().real_city_count()));
    }
    if (event.cities_swapped) {
        size_t from = static_cast<size_t>(event.swap_from);
        size_t to = static_cast<size_t>(event.swap_to);
        // The signed checks reject a negative index, which the casts above have turned into a huge
        // number.
        if (event.swap_from >= 0 && event.swap_to >= 0 && from < m_confirmations.size() && to < m_confirmations.size()) {
            // A plain bool is needed: auto would hold vector<bool>'s proxy, which would change
            // with the next assignment.
            bool kept = m_confirmations[from];
            m_confirmations[from] = m_confirmations[to];
            m_confirmations[to] = kept;
        }
    }
}

void FormItems::item_activated(VListWidget& list, int index)
{
    // A tap beside the buttons only shows the row again.
    list.refresh_item(index);
}

std::unique_ptr<VListElement> FormItems::create_element(VListWidget&, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= WeatherSettings::instance().real_city_count())
        return nullptr;
    return std::make_unique<CityListElement>(*this, m_properties);
}

bool FormItems::cancel_confirmations()
{
    bool cancelled = false;
    for (size_t index = 0; index < m_confirmations.size(); ++index) {
        if (!m_confirmations[index])
            continue;
        m_confirmations[index] = false;
        cancelled = true;
        // A row out of view shows its confirmation from the flag when it is bound again.
        if (auto* row = dynamic_cast<CityListElement*>(m_list->element_of_item(static_cast<int>(index))))
            row->hide_confirmation();
    }
    return cancelled;
}

void FormItems::on_button(ButtonWidget& button)
{
    WeatherSettings& settings = WeatherSettings::instance();
    if (&button == m_back) {
        // The first press with a confirmation showing only hides it and stays on the list; the
        // next press leaves.
        if (cancel_confirmations())
            return;
        close();
        if (settings.size() >= 1)
            settings.notify(SettingsEvent::with(&SettingsEvent::city_list_closed));
        else
            tavlo::Application::instance().quit();
        settings.publish_top();
    } else if (&button == m_menu) {
        // The menu is asked for before this screen closes, and close names its own root, so it
        // does not depend on being on top. Confirmations left showing are cleared by the next
        // open.
        settings.notify(SettingsEvent::with(&SettingsEvent::show_menu));
        close();
        settings.publish_top();
    }
}
