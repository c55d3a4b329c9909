/*
 * Turns a failure into a one-element XML file named after the city code, and reads it back. Saving
 * and loading share one table of words, so a reason survives the round trip only if both the word
 * switch and the reason list know it. Nothing is cached here: each call goes to the file again,
 * and an empty city code is turned away before the disk is touched.
 */
#include "fetcher/FetchFailure.h"

#include "runtime/DataFolder.h"
#include "runtime/File.h"
#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/Xml.h"

#include <string>

namespace {

// The reasons the loader can recognise: one with a word in the switch but no entry here would be
// saved, yet load as no record.
constexpr FetchFailureReason REASONS[] = {
    FetchFailureReason::NoConnection, FetchFailureReason::ServerError, FetchFailureReason::TimedOut,
    FetchFailureReason::NotAFeed, FetchFailureReason::NoSuchCity,
};

}

const char* fetch_failure_word(FetchFailureReason reason)
{
    switch (reason) {
    case FetchFailureReason::NoConnection: return "no-connection";
    case FetchFailureReason::ServerError: return "server-error";
    case FetchFailureReason::TimedOut: return "timed-out";
    case FetchFailureReason::NotAFeed: return "not-a-feed";
    case FetchFailureReason::NoSuchCity: return "no-such-city";
    }
    // Reached only by a value outside the enumerators; its record would read back as NoConnection.
    return "no-connection";
}

String fetch_failure_file_name(const CityCode& city_code)
{
    return u"%data_path%//downloads//_" + city_code.text() + u".failed";
}

bool save_fetch_failure(const CityCode& city_code, const FetchFailure& failure)
{
    // Without a code the name would end in "_.failed", one file shared by all records that lack a
    // city.
    if (city_code.empty())
        return false;
    // Only fixed words and a number: nothing to escape.
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Failure reason=\"") + fetch_failure_word(failure.reason)
        + "\" status=\"" + std::to_string(failure.status) + "\"/>\n";
    prepare_data_folder();
    if (write_file_atomically(fetch_failure_file_name(city_code), text))
        return true;
    get_log() << "save_fetch_failure city_code = " << city_code << " failed\n";
    return false;
}

void clear_fetch_failure(const CityCode& city_code)
{
    if (city_code.empty())
        return;
    String path = fetch_failure_file_name(city_code);
    if (FileInfo(path).exists())
        delete_file(path);
}

std::optional<FetchFailure> load_fetch_failure(const CityCode& city_code)
{
    if (city_code.empty())
        return std::nullopt;
    File file(fetch_failure_file_name(city_code), File::Read);
    if (!file.is_open())
        return std::nullopt;
    XmlNode record = find_child(load(file), u"Failure");
    String word;
    if (!get_attribute(record, u"reason", word))
        return std::nullopt;
    for (FetchFailureReason reason : REASONS) {
        if (word == widen(fetch_failure_word(reason))) {
            FetchFailure failure;
            failure.reason = reason;
            // The reason alone makes a record valid: a missing or unreadable status leaves the
            // default 0.
            get_attribute(record, u"status", failure.status);
            return failure;
        }
    }
    return std::nullopt;
}

int64_t fetch_failure_mark(const CityCode& city_code)
{
    if (city_code.empty())
        return 0;
    FileInfo info(fetch_failure_file_name(city_code));
    // A folder under this name counts as no record.
    return info.exists() && !info.is_folder() ? info.last_write_file_time() : 0;
}
