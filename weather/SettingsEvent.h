#pragma once
// The notification WeatherSettings broadcasts to the screens. A poster starts from a cleared
// record, sets exactly one flag and fills the integers that kind carries; the integers are
// list indices (the positions the city-list screen shows), never storage indices.

#include <cstdint>

struct SettingsEvent {
    int32_t removed_index { 0 }; // city_removed
    int32_t swap_from { 0 };     // cities_swapped
    int32_t swap_to { 0 };       // cities_swapped

    bool city_removed { false };
    bool show_city_list { false };
    bool city_list_closed { false };
    bool show_search { false };
    bool too_many_cities { false };
    bool city_added { false };
    bool cities_swapped { false };
    bool show_menu { false };
    bool units_changed { false };

    // A record of one kind without payload: SettingsEvent::with(&SettingsEvent::show_menu).
    static SettingsEvent with(bool SettingsEvent::*flag)
    {
        SettingsEvent event;
        event.*flag = true;
        return event;
    }

    static SettingsEvent removed(int32_t list_index)
    {
        SettingsEvent event = with(&SettingsEvent::city_removed);
        event.removed_index = list_index;
        return event;
    }

    static SettingsEvent swapped(int32_t from_list_index, int32_t to_list_index)
    {
        SettingsEvent event = with(&SettingsEvent::cities_swapped);
        event.swap_from = from_list_index;
        event.swap_to = to_list_index;
        return event;
    }
};
