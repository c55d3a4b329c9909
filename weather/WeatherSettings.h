#pragma once
// The user's data in Weather: the ordered city list with each city's forecast, the unit and icon
// flags, and whether the companion product Tessaly is installed. Loaded from the registry and
// settings.xml when constructed, saved once at exit, and announced to the screens through
// SettingsEvent notifications.
//
// Storage and list indices. The storage index is the position in cities(). Without Tessaly the
// list holds a promotion entry (display name "empty", no code) that stands for the promotion
// page: at storage index 1 when real cities exist, else the only entry. The list index is the
// position among the real cities only, as the city-list screen shows them and as remove and
// swap requests name them: without Tessaly, list index 0 is storage index 0 and list index
// i > 0 is storage index i + 1; with Tessaly both are the same.

#include "fetcher/Forecast.h"
#include "runtime/Singleton.h"
#include "runtime/String.h"
#include "weather/CityDatabase.h"
#include "weather/SettingsEvent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SettingsListener;

class WeatherSettings final : public Singleton<WeatherSettings>, public ListedCities {
public:
    // The user interface adds cities only while fewer entries than this exist (the promotion
    // entry counts).
    static constexpr size_t MAX_ENTRIES = 10;
    // Forecast files whose last write lies more than this many whole hours back are deleted by
    // save().
    static constexpr int32_t DOWNLOAD_KEEP_HOURS = 3;

    // settings.xml loads at most this many cities; the user interface never makes more (ten with
    // Tessaly, nine and the promotion entry without).
    static constexpr size_t MAX_LOADED_CITIES = 10;
    // A settings.xml of ten cities is about a kilobyte; a file beyond this is not read.
    static constexpr size_t MAX_SETTINGS_FILE_BYTES = 1u << 20;

    static constexpr char16_t PROMOTION_NAME[] = u"empty";
    // The settings and the forecast files live in the data folder, where the fetcher writes
    // (the program folder unless that is read-only).
    static constexpr char16_t SETTINGS_FILE[] = u"%data_path%//settings.xml";
    // Where a copy of a settings.xml that could not be read whole is kept when the user's
    // changes replace it ("-2", "-3", ... added when an older copy holds other bytes).
    static constexpr char16_t DAMAGED_SETTINGS_FILE[] = u"%data_path%//settings.xml.damaged";
    static constexpr char16_t DOWNLOADS_FOLDER[] = u"%data_path%/downloads/";
    static constexpr char16_t COMPANION_KEY[] = u"HKEY_LOCAL_MACHINE\\Software\\Apps\\ORLEK Tessaly";

    // Loads the flags from the registry, checks for Tessaly, reads settings.xml and each city's
    // forecast file, and puts the promotion entry in place.
    WeatherSettings();
    ~WeatherSettings();

    // At exit: deletes old forecast files, writes "Degree", "Icon", the "Top" values and
    // settings.xml. A settings.xml that could not be read whole at start (damaged, too large,
    // more cities than a list takes, items refused) is left alone unless the user changed the
    // list; then a copy of it is kept as settings.xml.damaged before the new one replaces it.
    // Returns whether settings.xml holds the list now.
    bool save();
    // Writes "Top" (storage entry 0's code, or empty), and with a code "TopCode" and "TopTemp".
    void publish_top();
    // Deletes the forecast files older than DOWNLOAD_KEEP_HOURS whole hours.
    void purge_downloads();
    // Replaces settings.xml with the city list (atomically, readable by the user only). save()
    // ends with it; the screens also call it after every change of the list, so a crash loses
    // no city. Returns false when the file could not be written; the list is written again at
    // the next call.
    bool save_city_list();
    // True once after the city list could not be saved, so that the user hears of it once and
    // not at every change; a later successful save makes the next failure count again.
    bool take_save_failure_notice();

    // Appends a city chosen in the search, loading its forecast file when one is on disk, and
    // posts city_added. Without Tessaly the first real city goes in front of the promotion
    // entry. A code that is not 8 ASCII letters or digits, or one the list already holds, is
    // refused (false, logged, nothing posted): the list never holds a city twice.
    bool add_city(const String& city_code, const String& name);
    // True when a city of the list has this code.
    bool lists_code(StringView city_code) const;
    // Erases the city at a list index and posts city_removed; an index outside the real cities
    // is ignored.
    void remove_city(int32_t list_index);
    // Exchanges the cities at two list indices and posts cities_swapped; indices outside the
    // real cities are ignored.
    void swap_cities(int32_t list_index_a, int32_t list_index_b);

    bool degree() const { return m_degree; }
    void set_degree(bool celsius);
    bool icon() const { return m_icon; }
    void set_icon(bool icon);
    bool companion_installed() const { return m_companion_installed; }

    // The temperature text of a page under the current unit (see ::format_temperature).
    String format_temperature(int32_t temp) const { return ::format_temperature(temp, m_degree); }

    // Entries by storage index, the promotion entry included.
    size_t size() const { return m_cities.size(); }
    bool empty() const { return m_cities.empty(); }
    const std::vector<City>& cities() const { return m_cities; }
    City& city(size_t storage_index) { return m_cities[storage_index]; }
    const City& city(size_t storage_index) const { return m_cities[storage_index]; }

    // The rules of the list's order, which the screens follow with their pages and rows.
    //
    // The number of real cities (the promotion entry left out).
    size_t real_city_count() const;
    // The storage index of a list index. The rule does not depend on the list's length, so it
    // also names where the city of a city_removed event stood.
    size_t storage_index(size_t list_index) const;
    // Where add_city puts the next city: at the end, or without Tessaly, while the list holds
    // no more than the promotion entry, in front of it.
    size_t new_city_index() const { return placement(m_cities.size()); }
    // While city_added is delivered: the storage index add_city gave the new city.
    size_t added_city_index() const { return placement(m_cities.empty() ? 0 : m_cities.size() - 1); }
    // After the city at `removed_storage_index` was erased: whether the first two entries
    // change places, so that without Tessaly a city and not the promotion entry comes first.
    bool removal_swaps_first_two(size_t removed_storage_index) const;

    static bool is_promotion_entry(const City& city) { return city.city == PROMOTION_NAME; }

    // Calls every listener, first subscribed first, on the calling thread.
    void notify(SettingsEvent event);

    // ListedCities: later searches leave out the cities already in the list.
    bool lists_city(StringView name) const override;

private:
    friend class SettingsListener;
    void subscribe(SettingsListener& listener);
    void unsubscribe(SettingsListener& listener);

    // The storage index a new city takes in a list of `entries` entries.
    size_t placement(size_t entries) const { return m_companion_installed || entries > 1 ? entries : 0; }

    void load_flags();
    void check_companion();
    void load_city_list();
    bool write_city_list();

    // Subscribers in subscription order. A listener that unsubscribes while a notification is
    // being delivered leaves a null slot, removed once the delivery is over.
    std::vector<SettingsListener*> m_listeners;
    int m_delivering { 0 };
    bool m_companion_installed { false };
    std::vector<City> m_cities;
    bool m_degree { true };
    bool m_icon { false };

    // settings.xml existed but not everything in it could be taken: it is not replaced unless
    // the user changed the list.
    bool m_settings_file_damaged { false };
    bool m_list_changed { false };
    // The last save of the list failed; the user has been told of it.
    bool m_save_failed { false };
    bool m_save_failure_told { false };
};
