#include "fetcher/Forecast.h"

#include "platform/FileSystem.h"
#include "runtime/DataFolder.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Xml.h"

#include <cerrno>
#include <string>

String forecast_file_name(const CityCode& city_code)
{
    return u"%data_path%//downloads//_" + city_code.text() + u".xml";
}

bool save_forecast(const City& city)
{
    if (city.city_code.empty()) {
        get_log() << "save_forecast refused city_code = " << city.city_code << "\n";
        return false;
    }
    XmlDocument document = create();
    XmlNode main = append_child(document, u"Main");
    XmlNode create_node = append_child(main, u"Create");
    set_attribute(create_node, u"date", city.request_date);
    set_attribute(create_node, u"rdate", city.rdate);
    XmlNode current = append_child(main, u"Current");
    set_attribute(current, u"city", city.city);
    set_attribute(current, u"city_code", city.city_code.text());
    set_attribute(current, u"temp", city.temp);
    set_attribute(current, u"code", city.code);
    XmlNode weathers = append_child(current, u"Weathers");
    for (const ForecastDay& day : city.days) {
        XmlNode weather = append_child(weathers, u"Weather");
        set_attribute(weather, u"date", day.date);
        set_attribute(weather, u"code", day.code);
        set_attribute(weather, u"high", day.high);
        set_attribute(weather, u"low", day.low);
    }
    // Through a temporary file and a rename: Weather never reads half a file, and a crash
    // leaves the old one.
    prepare_data_folder();
    errno = 0;
    if (save(document, forecast_file_name(city.city_code), FileAccess::OwnerOnly))
        return true;
    int error = errno;
    get_log() << "save_forecast city_code = " << city.city_code << " failed: "
              << (error != 0 ? platform::describe_error(error).c_str() : "the file could not be written") << "\n";
    return false;
}

void load_from_xml(City& city)
{
    get_log() << "Load from XML: step 1\n";
    get_log() << "load_from_xml city = " << city.city << "\n";
    if (city.city_code.empty())
        return;
    prepare_data_folder();
    File file(forecast_file_name(city.city_code), File::Read);
    if (!file.is_open())
        return;
    XmlDocument document = load(file, MAX_FORECAST_FILE_BYTES);
    XmlNode main = find_child(document, u"Main");
    if (main.is_empty())
        return;
    get_log() << "Load from XML: step 2\n";

    // A file under this city's name that speaks of another city (copied, or written by hand)
    // is not this city's forecast: taking it would put the other city's weather on the page,
    // and its code into the list.
    XmlNode current = find_child(main, u"Current");
    String city_code;
    if (get_attribute(current, u"city_code", city_code) && city_code != city.city_code.text()) {
        get_log() << "load_from_xml ignores " << forecast_file_name(city.city_code) << ": it is for city_code = "
                  << city_code << ", not " << city.city_code << "\n";
        return;
    }

    // Every read below stands on its own: what is missing or does not parse keeps its value.
    XmlNode create_node = find_child(main, u"Create");
    get_attribute(create_node, u"date", city.request_date);
    get_attribute(create_node, u"rdate", city.rdate);

    if (city.city.empty())
        get_attribute(current, u"city", city.city);
    get_log() << "load_from_xml2 city = " << city.city << "\n";
    get_attribute(current, u"temp", city.temp);
    get_attribute(current, u"code", city.code);

    XmlNode weathers = find_child(current, u"Weathers");
    if (weathers.is_empty())
        return;
    city.days.clear();
    int32_t count = child_count(weathers);
    for (int32_t i = 0; i < count; ++i) {
        XmlNode weather = child_at(weathers, i);
        ForecastDay day;
        get_attribute(weather, u"date", day.date);
        get_attribute(weather, u"code", day.code);
        get_attribute(weather, u"high", day.high);
        get_attribute(weather, u"low", day.low);
        city.days.push_back(day);
    }
}

// For 20 °C the result is "+20°", or 20 * 1.8 + 32 = 68 as "+68°". NO_TEMPERATURE is not treated
// specially, so callers must test for it first, as store_forecast does.
String format_temperature(int32_t temp, bool celsius)
{
    // Fahrenheit in double precision, truncated toward zero (-20 °C is -4 °F, -17 °C is 1 °F).
    int64_t value = celsius ? temp : static_cast<int64_t>(temp * 1.8 + 32.0);
    String text;
    // The sign follows the converted value: -18 °C is -0.4 °F, truncated to 0, and gets no sign.
    // The minus of a negative value comes from to_string.
    if (value > 0)
        text += u'+';
    text += widen(std::to_string(value));
    text += u'\u00B0';
    return text;
}
