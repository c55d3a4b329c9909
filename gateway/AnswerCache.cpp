#include "gateway/AnswerCache.h"

#include "platform/FileSystem.h"
#include "platform/Folders.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono;

namespace {

// An upstream answer is at most 1 MiB; its file, with the answer escaped as a JSON string, is
// never near this.
constexpr off_t MAX_FILE_SIZE = 8 * 1024 * 1024;

// The whole file, when it is a regular file of this user's of a sane size. Opened without
// following a link and without blocking (a planted FIFO must not hold the reader), checked on
// the open descriptor, so what is checked is what is read.
std::optional<std::string> read_own_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<std::string> contents;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && status.st_size <= MAX_FILE_SIZE) {
        std::string bytes(static_cast<size_t>(status.st_size), '\0');
        size_t have = 0;
        while (have < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            have += static_cast<size_t>(n);
        }
        bytes.resize(have);
        contents = std::move(bytes);
    }
    ::close(fd);
    return contents;
}

// Coordinates are kept to four decimals in requests; a cached answer for the same request is
// one for the same place.
bool same_coordinate(double a, double b)
{
    return std::fabs(a - b) < 0.00005;
}

// The time stamp "fetched" in whole seconds since 1970, when the system clock can hold it. The
// clock counts nanoseconds in 64 bits (up to the year 2262), so a larger count of seconds would
// overflow while it is converted; such a file was not written by us and is not taken.
std::optional<long long> seconds_on_the_clock(const json& fetched)
{
    constexpr long long LATEST = duration_cast<seconds>(system_clock::duration::max()).count();
    if (fetched.is_number_unsigned()) {
        auto value = fetched.get<unsigned long long>();
        return value <= static_cast<unsigned long long>(LATEST) ? std::optional<long long>(static_cast<long long>(value)) : std::nullopt;
    }
    long long value = fetched.get<long long>();
    if (value < 0 || value > LATEST)
        return std::nullopt;
    return value;
}

}

std::string AnswerCache::check_folder(const std::string& folder)
{
    if (folder.empty())
        return {};
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : "cannot use the cache folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return "the cache folder " + folder + " is not a folder (a link is not taken either); choose another with --cache";
    if (status.st_uid != ::geteuid())
        return "the cache folder " + folder + " belongs to another user, who could plant answers in it; choose another with --cache";
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return "the cache folder " + folder + " is writable by other users, who could plant answers in it; make it private (chmod 700) or choose another with --cache";
    return {};
}

AnswerCache::AnswerCache(std::string folder)
    : m_folder(std::move(folder))
{
}

std::string AnswerCache::file_name(const Place& place) const
{
    // The code is eight letters or digits (checked by the table), so it is a safe file name.
    return m_folder + "/" + place.code + ".json";
}

std::optional<CachedAnswer> AnswerCache::find(const Place& place)
{
    {
        std::lock_guard lock(m_lock);
        auto it = m_entries.find(place.code);
        if (it != m_entries.end())
            return it->second;
    }
    auto from_disk = read_file(place);
    if (from_disk) {
        std::lock_guard lock(m_lock);
        // Another request may have stored a newer answer meanwhile; that one wins.
        auto [it, inserted] = m_entries.emplace(place.code, *from_disk);
        return it->second;
    }
    return std::nullopt;
}

void AnswerCache::store(const Place& place, const CachedAnswer& answer)
{
    {
        std::lock_guard lock(m_lock);
        m_entries[place.code] = answer;
    }
    write_file(place, answer);
}

std::size_t AnswerCache::size() const
{
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

std::optional<CachedAnswer> AnswerCache::read_file(const Place& place) const
{
    if (m_folder.empty())
        return std::nullopt;
    std::optional<std::string> contents = read_own_file(file_name(place));
    if (!contents)
        return std::nullopt;
    return parse_file(*contents, place);
}

std::optional<CachedAnswer> AnswerCache::parse_file(const std::string& text, const Place& place)
{
    json file = json::parse(text, nullptr, false);
    if (file.is_discarded() || !file.is_object())
        return std::nullopt;
    auto latitude = file.find("latitude");
    auto longitude = file.find("longitude");
    auto fetched = file.find("fetched");
    auto answer = file.find("answer");
    if (latitude == file.end() || !latitude->is_number() || longitude == file.end() || !longitude->is_number()
        || fetched == file.end() || !fetched->is_number_integer() || answer == file.end() || !answer->is_string())
        return std::nullopt;
    if (!same_coordinate(latitude->get<double>(), place.latitude) || !same_coordinate(longitude->get<double>(), place.longitude))
        return std::nullopt;
    std::optional<long long> fetched_seconds = seconds_on_the_clock(*fetched);
    if (!fetched_seconds)
        return std::nullopt;
    CachedAnswer entry;
    entry.body = answer->get<std::string>();
    UpstreamReading reading = read_upstream_answer(entry.body);
    if (!reading.forecast)
        return std::nullopt;
    entry.forecast = std::make_shared<const UpstreamForecast>(std::move(*reading.forecast));
    entry.fetched = system_clock::time_point { seconds { *fetched_seconds } };
    return entry;
}

void AnswerCache::write_file(const Place& place, const CachedAnswer& answer) const
{
    if (m_folder.empty())
        return;
    // The folder's parents may be missing on a first run; the folder itself must be a real
    // one of this user's, entered by nobody else (an existing one is tightened).
    std::error_code error;
    fs::create_directories(fs::path(m_folder).parent_path(), error);
    if (!platform::make_private_folder(m_folder))
        return;
    json file = {
        { "code", place.code },
        { "latitude", place.latitude },
        { "longitude", place.longitude },
        { "fetched", duration_cast<seconds>(answer.fetched.time_since_epoch()).count() },
        { "answer", answer.body },
    };
    // Invalid UTF-8 in an upstream body is kept as replacement characters rather than failing.
    std::string text = file.dump(-1, ' ', false, json::error_handler_t::replace);

    // Through the system's whole-file replace: a reader (or a restart) finds the old answer or
    // the new one, never a part, and the file is private to the user like the folder.
    platform::replace_file(file_name(place), text, 0600);
}
