// WeatherSettings: loading (flags, companion check, settings.xml), the list operations and
// their notifications, and saving (old downloads, registry values, settings.xml).

#include "weather/WeatherSettings.h"

#include "runtime/DataFolder.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "runtime/Xml.h"
#include "weather/SettingsListener.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

City promotion_entry()
{
    City entry;
    entry.city = WeatherSettings::PROMOTION_NAME;
    return entry;
}

// Deletes the forecast files that are too old to show, logging the age of every one it looks at.
class DownloadPurge final : public FileVisitor {
public:
    bool on_file(const String& path) override
    {
        FileInfo info(path);
        if (!info.exists() || info.is_folder())
            return true;
        // Real elapsed time: a file written in summer is as old in winter as it really is.
        int32_t hours = hours_since_file_time(info.last_write_file_time());
        get_log() << expand_path(path) << "modified " << hours << "ago\n";
        // A file written "in the future" dates from before the clock was set back; it is old.
        if (hours > WeatherSettings::DOWNLOAD_KEEP_HOURS || hours < 0)
            delete_file(path);
        return true;
    }

    bool on_folder(const String&) override { return true; }
};

}

WeatherSettings::WeatherSettings()
{
    load_flags();
    check_companion();
    load_city_list();
    if (!m_companion_installed)
        m_cities.insert(m_cities.empty() ? m_cities.end() : m_cities.begin() + 1, promotion_entry());
}

WeatherSettings::~WeatherSettings()
{
    // Listeners that outlive the settings must not reach back into them when they go.
    for (SettingsListener* listener : m_listeners) {
        if (listener)
            listener->m_settings = nullptr;
    }
}

// Loading

void WeatherSettings::load_flags()
{
    // A missing value leaves the initial one.
    reg_get_bool(APPLICATION_KEY, u"Degree", &m_degree);
    reg_get_bool(APPLICATION_KEY, u"Icon", &m_icon);
}

void WeatherSettings::check_companion()
{
    String install_dir;
    reg_get_string(COMPANION_KEY, u"InstallDir", install_dir);
    m_companion_installed = !install_dir.empty();
    get_log() << "Check for tessaly: " << install_dir << "\n";
}

void WeatherSettings::load_city_list()
{
    // A read-only program folder's city list seeds the user's data folder before it is read.
    prepare_data_folder();
    FileInfo info(SETTINGS_FILE);
    if (!info.exists())
        return; // the first start: nothing saved yet

    File file(SETTINGS_FILE, File::Read);
    XmlDocument document = load(file, MAX_SETTINGS_FILE_BYTES);
    XmlNode locations = find_child(document, u"Locations");
    if (locations.is_empty()) {
        // Unreadable (not a regular file, or far too large), not XML, or without a city list:
        // start empty, and keep the file for the user instead of overwriting it with nothing.
        m_settings_file_damaged = true;
        get_log() << "WeatherSettings: settings.xml cannot be read, starting with no cities\n";
        return;
    }

    int32_t count = child_count(locations);
    int32_t left_out = 0;
    for (int32_t i = 0; i < count; ++i) {
        XmlNode item = child_at(locations, i);
        // Any element is a city, whatever its name; text between them is not.
        if (item.node().type() != pugi::node_element)
            continue;
        // No list the program makes is longer; a longer one was not made here, and each city
        // would be a page and a fetch. What is left out stays in the file, as a refused item does.
        if (m_cities.size() == MAX_LOADED_CITIES) {
            ++left_out;
            m_settings_file_damaged = true;
            continue;
        }
        City city;
        String city_code;
        get_attribute(item, u"city", city.city);
        get_attribute(item, u"city_code", city_code);
        // The code makes a file name and a queue message: only a real one is taken. The name
        // "empty" belongs to the promotion entry, which is never saved, so such an item is not
        // one of ours either. What is left out is not lost: the file is then kept as it is.
        std::optional<CityCode> code = CityCode::from_text(city_code);
        if (!code || is_promotion_entry(city)) {
            get_log() << "WeatherSettings: settings.xml item refused, city = " << city.city
                      << " city_code = " << city_code << "\n";
            m_settings_file_damaged = true;
            continue;
        }
        city.city_code = *code;
        load_from_xml(city);
        m_cities.push_back(std::move(city));
    }
    if (left_out > 0) {
        get_log() << "WeatherSettings: settings.xml holds " << left_out << " more items than the "
                  << static_cast<int32_t>(MAX_LOADED_CITIES) << " cities a list takes; they are left out\n";
    }
}

// The list

size_t WeatherSettings::real_city_count() const
{
    if (m_companion_installed)
        return m_cities.size();
    return m_cities.empty() ? 0 : m_cities.size() - 1;
}

size_t WeatherSettings::storage_index(size_t list_index) const
{
    if (m_companion_installed || list_index == 0)
        return list_index;
    return list_index + 1;
}

bool WeatherSettings::removal_swaps_first_two(size_t removed_storage_index) const
{
    return !m_companion_installed && removed_storage_index == 0 && m_cities.size() >= 2;
}

bool WeatherSettings::add_city(const String& city_code, const String& name)
{
    std::optional<CityCode> code = CityCode::from_text(city_code);
    if (!code) {
        get_log() << "WeatherSettings::add_city refused city_code = " << city_code << "\n";
        return false;
    }
    if (lists_code(city_code)) {
        get_log() << "WeatherSettings::add_city refused city_code = " << city_code << " (already listed)\n";
        return false;
    }
    City city;
    city.city_code = *code;
    city.city = name;
    // A forecast file already on disk shows at once.
    load_from_xml(city);
    m_cities.insert(m_cities.begin() + static_cast<ptrdiff_t>(new_city_index()), std::move(city));
    m_list_changed = true;
    notify(SettingsEvent::with(&SettingsEvent::city_added));
    return true;
}

void WeatherSettings::remove_city(int32_t list_index)
{
    if (list_index < 0 || static_cast<size_t>(list_index) >= real_city_count())
        return;
    size_t index = storage_index(static_cast<size_t>(list_index));
    m_cities.erase(m_cities.begin() + static_cast<ptrdiff_t>(index));
    // Erasing the first city would bring the promotion entry to the front; the next city
    // takes the first place instead (the page strip does the same with its pages).
    if (removal_swaps_first_two(index))
        std::swap(m_cities[0], m_cities[1]);
    m_list_changed = true;
    notify(SettingsEvent::removed(list_index));
}

void WeatherSettings::swap_cities(int32_t list_index_a, int32_t list_index_b)
{
    size_t count = real_city_count();
    if (list_index_a < 0 || list_index_b < 0 || static_cast<size_t>(list_index_a) >= count
        || static_cast<size_t>(list_index_b) >= count)
        return;
    std::swap(m_cities[storage_index(static_cast<size_t>(list_index_a))],
        m_cities[storage_index(static_cast<size_t>(list_index_b))]);
    m_list_changed = true;
    notify(SettingsEvent::swapped(list_index_a, list_index_b));
}

void WeatherSettings::set_degree(bool celsius)
{
    m_degree = celsius;
    notify(SettingsEvent::with(&SettingsEvent::units_changed));
}

void WeatherSettings::set_icon(bool icon)
{
    m_icon = icon;
}

bool WeatherSettings::lists_code(StringView city_code) const
{
    return std::any_of(m_cities.begin(), m_cities.end(),
        [&](const City& city) { return !city.city_code.empty() && city.city_code.text() == city_code; });
}

bool WeatherSettings::lists_city(StringView name) const
{
    return std::any_of(m_cities.begin(), m_cities.end(),
        [&](const City& city) { return !is_promotion_entry(city) && city.city == name; });
}

// Notifications

void WeatherSettings::subscribe(SettingsListener& listener)
{
    m_listeners.push_back(&listener);
}

void WeatherSettings::unsubscribe(SettingsListener& listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), &listener);
    if (found == m_listeners.end())
        return;
    // While a delivery walks the list, the slot is only emptied: erasing would shift the
    // listeners still to be called.
    if (m_delivering > 0)
        *found = nullptr;
    else
        m_listeners.erase(found);
}

void WeatherSettings::notify(SettingsEvent event)
{
    // Listeners that subscribe during the delivery hear from the next notification on; a
    // listener destroyed by an earlier one's reaction (a page dropped with its city) is not
    // called.
    ++m_delivering;
    size_t count = m_listeners.size();
    for (size_t i = 0; i < count; ++i) {
        if (SettingsListener* listener = m_listeners[i])
            listener->on_settings_event(event);
    }
    if (--m_delivering == 0)
        std::erase(m_listeners, nullptr);
}

// Saving

void WeatherSettings::purge_downloads()
{
    prepare_data_folder();
    DownloadPurge purge;
    for_each_file(purge, DOWNLOADS_FOLDER, u"*.xml", String(), false);
}

void WeatherSettings::publish_top()
{
    String top = m_cities.empty() ? String() : m_cities.front().city_code.text();
    reg_set_string(APPLICATION_KEY, u"Top", top);
    if (top.empty())
        return;
    const City& first = m_cities.front();
    reg_set_dword(APPLICATION_KEY, u"TopCode", static_cast<uint32_t>(first.code));
    reg_set_string(APPLICATION_KEY, u"TopTemp", first.temp == NO_TEMPERATURE ? String() : format_temperature(first.temp));
}

bool WeatherSettings::save()
{
    purge_downloads();
    reg_set_dword(APPLICATION_KEY, u"Degree", m_degree ? 1 : 0);
    reg_set_dword(APPLICATION_KEY, u"Icon", m_icon ? 1 : 0);
    publish_top();
    return save_city_list();
}

bool WeatherSettings::save_city_list()
{
    bool saved = write_city_list();
    if (saved) {
        m_save_failed = false;
        m_save_failure_told = false;
    } else {
        m_save_failed = true;
    }
    return saved;
}

bool WeatherSettings::take_save_failure_notice()
{
    if (!m_save_failed || m_save_failure_told)
        return false;
    m_save_failure_told = true;
    return true;
}

bool WeatherSettings::write_city_list()
{
    if (m_settings_file_damaged) {
        if (!m_list_changed) {
            // Nothing the user did needs saving, and writing would throw away what the file
            // still holds.
            get_log() << "WeatherSettings::save keeps the settings.xml it could not read\n";
            return true;
        }
        // The user's own changes win, but what the old file holds is kept first, as a copy
        // beside it: the old file itself stays in place until the new one replaces it, so a
        // settings.xml is there at every moment, whenever the program is stopped.
        if (FileInfo(SETTINGS_FILE).exists()) {
            String kept = keep_copy_aside(SETTINGS_FILE, DAMAGED_SETTINGS_FILE);
            if (kept.empty()) {
                get_log() << "WeatherSettings::save cannot keep a copy of the old settings.xml, leaving it\n";
                return false;
            }
            get_log() << "WeatherSettings::save kept the old settings.xml as " << kept << "\n";
        }
    }

    XmlDocument document = create();
    XmlNode locations = append_child(document, u"Locations");
    for (const City& city : m_cities) {
        if (is_promotion_entry(city))
            continue;
        XmlNode item = append_child(locations, u"Item");
        set_attribute(item, u"city", city.city);
        set_attribute(item, u"city_code", city.city_code.text());
    }
    // Through a temporary file and a rename: a crash during the save leaves the old list. The
    // list is the user's own business, so no other user may read it.
    errno = 0;
    if (!::save(document, SETTINGS_FILE, FileAccess::OwnerOnly)) {
        int error = errno;
        get_log() << "WeatherSettings::save cannot write " << expand_path(SETTINGS_FILE) << ": "
                  << (error != 0 ? std::strerror(error) : "the file could not be written") << "\n";
        return false;
    }
    m_settings_file_damaged = false;
    m_list_changed = false;
    return true;
}
