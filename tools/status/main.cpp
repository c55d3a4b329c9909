// weather-status: the Top city's weather in one line, for status bars (waybar, polybar,
// i3blocks, the command applets of desktop panels). It reads what Nimbor publishes, the registry
// values "Top", "TopCode" and "TopTemp" and the Top city's forecast file, and the city's name
// from the city list; the texts come from the language file Weather uses.
//
//   weather-status [--json | --format TEXT]
//
// It never waits for the network: when the forecast is older than 60 minutes (or missing) it
// asks Nimbor for the city the way Weather does (one message into the request queue, with its
// time-out, and Nimbor started without waiting for it) and shows what it has. The next call
// shows the new forecast.
//
// Sections: what is known of the Top city; its texts; the three output forms; the entry.

#include "fetcher/Forecast.h"
#include "runtime/DataFolder.h"
#include "runtime/DateTime.h"
#include "runtime/File.h"
#include "runtime/LanguageTable.h"
#include "runtime/Paths.h"
#include "runtime/Registry.h"
#include "runtime/String.h"
#include "runtime/Xml.h"
#include "tools/ToolArguments.h"
#include "weather/RefreshPolicy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const ToolCommandLine STATUS {
    "weather-status", "[--json | --format TEXT]",
    "Prints the weather of the first city of Weather's list (the Top city) for a status bar:\n"
    "its name, temperature and condition, in the language Weather shows, such as\n"
    "\"London +16° Cloudy\". It reads what the fetcher Nimbor publishes (the registry values\n"
    "Top, TopCode and TopTemp under HKEY_CURRENT_USER\\Software\\ORLEK\\Weather and the city's\n"
    "forecast file); without data it prints \"No data\" and the reason. When the forecast is\n"
    "older than 60 minutes it asks Nimbor for a new one and shows the old one meanwhile; it\n"
    "never waits for the network.\n"
    "\n"
    "  --json         one line of JSON as waybar reads it: text, tooltip (the condition, the\n"
    "                 last update and the days ahead), class (a list: \"codeN\" for condition\n"
    "                 code N, \"stale\" for a forecast older than 60 minutes, \"no-data\") and\n"
    "                 percentage (the temperature from -30 °C as 0 to +45 °C as 100)\n"
    "  --format TEXT  TEXT with its fields filled in: {city} {temp} {condition} {code}\n"
    "                 {high} {low} (today's) {updated} (the last update) {age} (in minutes)\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "\n"
    "Exit code 0 when it printed the weather or the reason there is none, 2 for a wrong\n"
    "command line.\n"
};

constexpr int32_t CONDITION_COUNT = 48;

// ---- what is known of the Top city ------------------------------------------------------------

struct TopCity {
    std::optional<CityCode> code; // none without a Top city
    String name;                  // from the city list, else the code
    String temperature;           // "TopTemp": the text in the user's unit, empty when none
    int32_t condition { NO_CONDITION };
    bool celsius { true };
    City forecast;                // the forecast file, when there is one
    bool has_forecast { false };
};

// The name the user gave the city in Weather's list (settings.xml in the data folder).
String city_name_in_list(const CityCode& code)
{
    File file(u"%data_path%/settings.xml", File::Read);
    if (!file.is_open())
        return {};
    XmlDocument document = load(file);
    XmlNode locations = find_child(document, u"Locations");
    for (int32_t i = 0; locations && i < child_count(locations); ++i) {
        XmlNode item = child_at(locations, i);
        String item_code, name;
        if (get_attribute(item, u"city_code", item_code) && item_code == code.text() && get_attribute(item, u"city", name))
            return name;
    }
    return {};
}

TopCity read_top_city()
{
    TopCity top;
    String code_text;
    reg_get_string(APPLICATION_KEY, u"Top", code_text);
    top.code = CityCode::from_text(code_text);
    if (!top.code)
        return top;
    uint32_t degree = 1;
    if (reg_get_dword(APPLICATION_KEY, u"Degree", degree))
        top.celsius = degree != 0;
    reg_get_string(APPLICATION_KEY, u"TopTemp", top.temperature);
    uint32_t condition = 0;
    if (reg_get_dword(APPLICATION_KEY, u"TopCode", condition))
        top.condition = static_cast<int32_t>(condition);
    top.forecast.city_code = *top.code;
    top.has_forecast = File(forecast_file_name(*top.code), File::Read).is_open();
    if (top.has_forecast)
        load_from_xml(top.forecast);
    top.name = city_name_in_list(*top.code);
    if (top.name.empty())
        top.name = top.code->text();
    return top;
}

bool has_weather(const TopCity& top)
{
    return top.code && !top.temperature.empty();
}

// Minutes since the forecast file was made; none without a file.
std::optional<int32_t> forecast_age(const TopCity& top, DateTime now)
{
    if (!top.has_forecast || !top.forecast.request_date.is_available())
        return std::nullopt;
    return minutes_between(now, top.forecast.request_date);
}

bool is_stale(const TopCity& top, DateTime now)
{
    std::optional<int32_t> age = forecast_age(top, now);
    return !age || *age > FILE_AGE_LIMIT_MINUTES;
}

// ---- its texts --------------------------------------------------------------------------------

class Texts {
public:
    Texts() { load_language(m_table, u"Weather"); }

    // The key's text, or `english` when the language file has none.
    String text(StringView key, StringView english) const
    {
        const String* found = m_table.find(key);
        return found ? *found : String(english);
    }
    String condition(int32_t code) const
    {
        if (code < 0 || code >= CONDITION_COUNT)
            return text(u"ConditionNotAvailable", u"Not available");
        return text(u"Condition" + from_utf8(std::to_string(code)), u"Not available");
    }

private:
    LanguageTable m_table;
};

// Why there is no weather to show, as the user reads it.
String no_data_reason(const Texts& texts, const TopCity& top)
{
    if (!top.code)
        return texts.text(u"StatusNoCity", u"there is no city in Weather's list");
    if (top.has_forecast)
        return texts.text(u"StatusNoCurrent", u"the last forecast has no current weather");
    return texts.text(u"StatusNotFetched", u"the forecast has not been fetched yet");
}

String no_data_line(const Texts& texts, const TopCity& top)
{
    return texts.text(u"StatusNoData", u"No data") + u": " + no_data_reason(texts, top);
}

String weather_line(const Texts& texts, const TopCity& top)
{
    return top.name + u" " + top.temperature + u" " + texts.condition(top.condition);
}

String last_update(const Texts& texts, const TopCity& top)
{
    if (!top.has_forecast || !top.forecast.request_date.is_available())
        return texts.text(u"NoUpdate", u"No update");
    const DateTime& date = top.forecast.request_date;
    return texts.text(u"LastUpdate", u"Last update: ") + date.format_day_month(true) + u", " + date.format_time(platform::TimeForm::HoursMinutes);
}

// The city and its condition, the last update, then one line a day: its name, high and low,
// and condition.
String tooltip(const Texts& texts, const TopCity& top)
{
    String text = top.name + u": " + texts.condition(top.condition) + u", " + top.temperature + u"\n" + last_update(texts, top);
    for (const ForecastDay& day : top.forecast.days) {
        text += u"\n" + day_name(day.date.day_of_week(), false) + u": " + format_temperature(day.high, top.celsius)
            + u" / " + format_temperature(day.low, top.celsius) + u", " + texts.condition(day.code);
    }
    return text;
}

// ---- the three output forms -------------------------------------------------------------------

// The temperature on the bar's scale: -30 °C is 0, +45 °C is 100.
int percentage(const TopCity& top)
{
    int32_t celsius = top.has_forecast ? top.forecast.temp : NO_TEMPERATURE;
    if (celsius == NO_TEMPERATURE)
        return 0;
    return std::clamp((celsius + 30) * 100 / 75, 0, 100);
}

std::string json_line(const Texts& texts, const TopCity& top, DateTime now)
{
    nlohmann::ordered_json line;
    if (!has_weather(top)) {
        line["text"] = to_utf8(texts.text(u"StatusNoData", u"No data"));
        line["tooltip"] = to_utf8(no_data_reason(texts, top));
        line["class"] = { "no-data" };
        line["percentage"] = 0;
        return line.dump();
    }
    line["text"] = to_utf8(weather_line(texts, top));
    line["tooltip"] = to_utf8(tooltip(texts, top));
    std::vector<std::string> classes { "code" + std::to_string(top.condition) };
    if (is_stale(top, now))
        classes.push_back("stale");
    line["class"] = classes;
    line["percentage"] = percentage(top);
    return line.dump();
}

// TEXT with each {field} replaced; false with the unknown field's name in `error`.
bool fill_format(const std::string& format, const Texts& texts, const TopCity& top, DateTime now, std::string& out,
    std::string& error)
{
    const ForecastDay* today = top.forecast.days.empty() ? nullptr : &top.forecast.days.front();
    std::optional<int32_t> age = forecast_age(top, now);
    const bool weather = has_weather(top);
    const std::map<std::string, String> fields {
        { "city", top.code ? top.name : String() },
        { "temp", weather ? top.temperature : String() },
        { "condition", weather ? texts.condition(top.condition) : no_data_line(texts, top) },
        { "code", from_utf8(std::to_string(weather ? top.condition : NO_CONDITION)) },
        { "high", today ? format_temperature(today->high, top.celsius) : String() },
        { "low", today ? format_temperature(today->low, top.celsius) : String() },
        { "updated", last_update(texts, top) },
        { "age", age ? from_utf8(std::to_string(*age)) : String() },
    };
    out.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        size_t end = format[i] == '{' ? format.find('}', i) : std::string::npos;
        if (end == std::string::npos) {
            out += format[i];
            continue;
        }
        std::string name = format.substr(i + 1, end - i - 1);
        auto field = fields.find(name);
        if (field == fields.end()) {
            error = "unknown field {" + name + "}";
            return false;
        }
        out += to_utf8(field->second);
        i = end;
    }
    return true;
}

}

// ---- the entry --------------------------------------------------------------------------------

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(STATUS, argc, argv))
        return *answered;
    bool json = false;
    std::optional<std::string> format;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--json" && !format) {
            json = true;
        } else if (argument == "--format" && !json && !format) {
            if (i + 1 >= argc)
                return command_line_error(STATUS, "--format needs a text");
            format = argv[++i];
        } else {
            return command_line_error(STATUS, "unexpected argument " + argument);
        }
    }

    Texts texts;
    // A read-only program folder's city list seeds the user's data folder before it is read.
    prepare_data_folder();
    TopCity top = read_top_city();
    DateTime now = DateTime::now();
    std::string line;
    if (format) {
        std::string error;
        if (!fill_format(*format, texts, top, now, line, error))
            return command_line_error(STATUS, error);
    } else if (json) {
        line = json_line(texts, top, now);
    } else {
        line = to_utf8(has_weather(top) ? weather_line(texts, top) : no_data_line(texts, top));
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);

    // After the answer, so that the bar has it at once: the city's forecast is asked for again
    // when it is too old or missing, as Weather asks for it.
    if (top.code && is_stale(top, now))
        request_forecast(*top.code);
    return 0;
}
