#pragma once
// The last good upstream answer of each place, in memory and, when a folder is given, on
// disk (one file per place, "<code>.json"), so that a restarted gateway neither asks the
// upstream again at once nor loses its fallback for upstream failures.
//
// One entry per place serves both units: the answer holds the upstream's own values, and the
// feed is written in the requested unit from it.

#include "gateway/PlaceTable.h"
#include "gateway/UpstreamAnswer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct CachedAnswer {
    std::string body;                                   // the upstream's answer as received
    std::shared_ptr<const UpstreamForecast> forecast;   // what the reader took from it
    std::chrono::system_clock::time_point fetched;
};

class AnswerCache {
public:
    // An empty folder keeps the cache in memory only.
    explicit AnswerCache(std::string folder);

    // Why `folder` cannot hold the cache, or empty when it can: it must be a real folder (not a
    // link) of this user's that nobody else may write into. A missing one is made at the first
    // store.
    static std::string check_folder(const std::string& folder);

    // The place's entry, from memory or else from its file. A file made for other coordinates
    // (the table changed) or that no longer reads is ignored, and so is anything that is not a
    // regular file of this user's of a sane size (a link, a FIFO, another user's file).
    std::optional<CachedAnswer> find(const Place& place);

    // Keeps the entry; its file is replaced atomically. Disk failures only cost the disk copy.
    void store(const Place& place, const CachedAnswer& answer);

    // A cache file's text as read_file takes it: the entry for `place`, or nothing when the text
    // is not a cache file, holds another place's coordinates or an answer that does not read.
    static std::optional<CachedAnswer> parse_file(const std::string& text, const Place& place);

    std::size_t size() const;
    const std::string& folder() const { return m_folder; }

private:
    std::string file_name(const Place& place) const;
    std::optional<CachedAnswer> read_file(const Place& place) const;
    void write_file(const Place& place, const CachedAnswer& answer) const;

    std::string m_folder;
    mutable std::mutex m_lock;
    std::unordered_map<std::string, CachedAnswer> m_entries;
};
