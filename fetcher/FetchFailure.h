#pragma once
// Why the fetcher's last try for a city code failed, kept where the interface and the request
// tool read it: "%data_path%//downloads//_" + code + ".failed", beside the forecast file. The
// fetcher writes it when a try fails and removes it when a try succeeds, so it is there exactly
// while the code's last try has failed. Each write replaces the file whole (a new file each
// time), so a reader can tell a new record from one it saw before by its last-write time.
//
// The record is small XML: <Failure reason="server-error" status="502"/>.

#include "runtime/CityCode.h"
#include "runtime/String.h"

#include <cstdint>
#include <optional>

enum class FetchFailureReason {
    NoConnection, // no server answered at the address (refused, no route, no such host)
    ServerError,  // the server answered with a status other than 2xx (in `status`)
    TimedOut,     // the server went silent for the transfer's inactivity limit
    NotAFeed,     // the answer was no weather feed (a portal's page, an error feed)
    NoSuchCity,   // the server does not know the code (404)
};

struct FetchFailure {
    FetchFailureReason reason { FetchFailureReason::NoConnection };
    int32_t status { 0 }; // the HTTP status of a server error, else 0
};

// The reason's word in the record ("no-connection", "server-error", ...).
const char* fetch_failure_word(FetchFailureReason reason);

// "%data_path%//downloads//_" + code + ".failed".
String fetch_failure_file_name(const CityCode& city_code);

// Writes the record (whole, through a temporary file). False when it could not be written.
bool save_fetch_failure(const CityCode& city_code, const FetchFailure& failure);
// Removes the record, when there is one.
void clear_fetch_failure(const CityCode& city_code);
// The record, or nothing when there is none or it does not read.
std::optional<FetchFailure> load_fetch_failure(const CityCode& city_code);
// The record's last write (file time, 0 when there is none): what tells one record from the next.
int64_t fetch_failure_mark(const CityCode& city_code);
