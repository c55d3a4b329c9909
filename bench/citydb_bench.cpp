// The city database measured against its limit, side by side in one run:
//
// - CityDatabaseLoad: the first search of a run (empty text), which reads the shipped codes.dat
//   through the 4096-byte buffered reader into the records.
// - ReadAndConvertLimit: the least any load can do: the file's bytes read into memory in one
//   go and turned into the same records (one block of UTF-16 text, a pair of views each).
// - CityDatabaseLaterSearch: a search after the first, with a two-letter text and ten cities in
//   the list, scanning every record in memory (a typed letter also matches a name's letter
//   with its accents taken off).
// - ExactPrefixScanPeer: the same scan with the exact lower-cased prefix test only, the least
//   a search over every record can do.
// - Both again with "zu", where the names starting with "Zü" take the second look.
// - CityDatabaseLoadCodesOnly: the first search with codes.dat alone in its folder, no
//   othernames.dat; CityDatabaseLoad minus this is what the other names cost to load.
// - OtherNamesReadLimit: othernames.dat's bytes read in one go and its names copied into one
//   block of UTF-16 text, the least a load of that file can do.
// - CityDatabaseSearchOtherNames/<text>: a later search with every prefix of "münchen" and
//   "москва", where the other names are looked at for every record whose own name does not
//   match; ExactPrefixScanPeer/<text> beside each is the scan of the own names alone.
//
// The database's load should take at most three times the limit and under 20 ms; a later
// search under 2 ms and close to the exact scan (compare the medians); with the other names,
// under 1 ms at every prefix length, their load under three times OtherNamesReadLimit, and the
// loaded database's heap (heap_MiB of CityDatabaseLoad) under 10 MiB more than without them.

#include "platform/Locale.h"
#include "weather/CityDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const String codes_path = from_utf8(std::string(WEATHER_APP_DIR) + "/codes.dat");

class ListedNames final : public ListedCities {
public:
    bool lists_city(StringView name) const override
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::vector<String> names;
};

// The freed records of one iteration sit in glibc's free lists; the next iteration's first big
// request would merge them all (malloc_consolidate) inside the timed part, a cost the program's
// single load on a fresh heap never pays. Merging them while the clock is paused leaves the
// next iteration a heap like a fresh one.
void release_freed_memory()
{
    malloc_trim(0);
}

// The heap in use: the small blocks and the large ones that malloc maps on their own.
size_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void load_from(benchmark::State& state, const String& path)
{
    ListedNames listed;
    size_t records = 0;
    double heap_mib = 0;
    for (auto _ : state) {
        const size_t heap_before = heap_in_use();
        auto database = std::make_unique<CityDatabase>(listed, path);
        database->filter(u"");
        heap_mib = static_cast<double>(heap_in_use() - heap_before) / (1024.0 * 1024.0);
        records = database->entries().size();
        benchmark::DoNotOptimize(database->matches().data());
        // The records live until the program ends: freeing them is no part of the load.
        state.PauseTiming();
        database.reset();
        release_freed_memory();
        state.ResumeTiming();
    }
    if (records == 0)
        state.SkipWithError("codes.dat is missing from the program folder");
    state.counters["records"] = static_cast<double>(records);
    state.counters["heap_MiB"] = heap_mib;
}

void CityDatabaseLoad(benchmark::State& state)
{
    load_from(state, codes_path);
}

// codes.dat copied into a folder of its own, without othernames.dat.
void CityDatabaseLoadCodesOnly(benchmark::State& state)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("citydb-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(to_utf8(codes_path), folder / "codes.dat", fs::copy_options::overwrite_existing);
    load_from(state, from_utf8((folder / "codes.dat").string()));
    fs::remove_all(folder);
}

std::string read_whole_file(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return bytes;
    off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    bytes.resize(static_cast<size_t>(std::max<off_t>(size, 0)));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    close(fd);
    return bytes;
}

// The records as the database keeps them: every code and name in one block of text and a
// (code, name) pair of views per record, the same two allocations.
struct Records {
    String text;
    std::vector<CityDatabase::Entry> entries;
};

// The length of the string at `at`, in its short or long form, stepping over it; false when
// the string's units would run past `end`.
bool read_string_length(const uint8_t*& at, const uint8_t* end, int32_t& units)
{
    if (at >= end)
        return false;
    units = static_cast<int8_t>(*at++);
    if (units < 0) {
        int width = -units;
        units = 0;
        for (int i = 0; i < width && at < end; ++i)
            units |= *at++ << (8 * i);
    }
    return end - at >= 2 * static_cast<ptrdiff_t>(units);
}

// Copies `units` UTF-16 units from `at` to the end of `text` and steps over them.
void append_units(String& text, const uint8_t*& at, int32_t units)
{
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(units));
    std::memcpy(text.data() + start, at, 2 * static_cast<size_t>(units));
    at += 2 * units;
}

// Turns the bytes into records with no checks beyond the bounds: short and long forms alike.
void convert(const std::string& bytes, Records& records)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = at + bytes.size();
    if (end - at < 4)
        return;
    int32_t count;
    std::memcpy(&count, at, 4);
    at += 4;
    records.text.reserve(bytes.size() / 2);
    auto next_string = [&](size_t& length) {
        int32_t units = 0;
        if (!read_string_length(at, end, units))
            return false;
        append_units(records.text, at, units);
        length = static_cast<size_t>(units);
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        const size_t start = records.text.size();
        size_t code = 0, name = 0;
        if (!next_string(code) || !next_string(name))
            break;
        const char16_t* base = records.text.data() + start;
        records.entries.push_back({ StringView(base, code), StringView(base + code, name) });
    }
}

void ReadAndConvertLimit(benchmark::State& state)
{
    const std::string path = to_utf8(codes_path);
    size_t count = 0;
    for (auto _ : state) {
        auto records = std::make_unique<Records>();
        records->entries.reserve(CityDatabase::max_matches);
        convert(read_whole_file(path), *records);
        count = records->entries.size();
        benchmark::DoNotOptimize(records->entries.data());
        state.PauseTiming();
        records.reset();
        release_freed_memory();
        state.ResumeTiming();
    }
    if (count == 0)
        state.SkipWithError("codes.dat is missing from the program folder");
    state.counters["records"] = static_cast<double>(count);
}

// The loaded database and ten listed cities, three of them among the results of "sa".
struct LoadedDatabase {
    LoadedDatabase()
        : database(listed, codes_path)
    {
        database.filter(u"");
        const auto& entries = database.entries();
        if (entries.empty())
            return;
        for (size_t i = 0; listed.names.size() < 7; i += entries.size() / 7)
            listed.names.push_back(String(entries[i].second));
        for (const auto& entry : entries) {
            if (listed.names.size() < 10 && entry.second.starts_with(u"Sa"))
                listed.names.push_back(String(entry.second));
        }
    }
    ListedNames listed;
    CityDatabase database;
};

void CityDatabaseLaterSearch(benchmark::State& state, const char16_t* text)
{
    LoadedDatabase loaded;
    if (loaded.database.entries().empty()) {
        state.SkipWithError("codes.dat is missing from the program folder");
        return;
    }
    for (auto _ : state) {
        loaded.database.filter(text);
        benchmark::DoNotOptimize(loaded.database.matches().data());
    }
    state.counters["matches"] = static_cast<double>(loaded.database.matches().size());
}

// The exact test: every character of the name lower-cased (ASCII on the spot) and compared.
void ExactPrefixScanPeer(benchmark::State& state, const char16_t* text)
{
    LoadedDatabase loaded;
    if (loaded.database.entries().empty()) {
        state.SkipWithError("codes.dat is missing from the program folder");
        return;
    }
    auto lower = [](char16_t unit) -> char16_t {
        if (unit < 0x80)
            return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit;
        return platform::to_lower(unit);
    };
    String prefix(text);
    for (char16_t& unit : prefix)
        unit = lower(unit);
    std::vector<uint32_t> matches;
    matches.reserve(CityDatabase::max_matches);
    const auto& entries = loaded.database.entries();
    for (auto _ : state) {
        matches.clear();
        for (uint32_t i = 0; i < entries.size() && matches.size() < CityDatabase::max_matches; ++i) {
            StringView name = entries[i].second;
            if (name.size() < prefix.size())
                continue;
            bool same = true;
            for (size_t k = 0; k < prefix.size() && same; ++k)
                same = lower(name[k]) == prefix[k];
            if (same && !loaded.listed.lists_city(name))
                matches.push_back(i);
        }
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(matches.size());
}

// othernames.dat into one block of text and a (start, length) pair per name.
void OtherNamesReadLimit(benchmark::State& state)
{
    const std::string path = std::string(WEATHER_APP_DIR) + "/othernames.dat";
    size_t names = 0;
    for (auto _ : state) {
        std::string bytes = read_whole_file(path);
        const uint8_t* at = reinterpret_cast<const uint8_t*>(bytes.data());
        const uint8_t* end = at + bytes.size();
        auto text = std::make_unique<String>();
        text->reserve(bytes.size() / 2);
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        spans.reserve(100000);
        auto next_string = [&](bool keep) {
            int32_t units = 0;
            if (!read_string_length(at, end, units))
                return false;
            if (keep) {
                spans.emplace_back(static_cast<uint32_t>(text->size()), static_cast<uint32_t>(units));
                append_units(*text, at, units);
            } else {
                at += 2 * units;
            }
            return true;
        };
        int32_t count = 0;
        if (end - at >= 4) {
            std::memcpy(&count, at, 4);
            at += 4;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (!next_string(false) || at >= end)
                break;
            int n = *at++;
            for (int k = 0; k < n; ++k)
                next_string(true);
        }
        names = spans.size();
        benchmark::DoNotOptimize(text->data());
    }
    if (names == 0)
        state.SkipWithError("othernames.dat is missing from the program folder");
    state.counters["names"] = static_cast<double>(names);
}

void CityDatabaseSearchOtherNames(benchmark::State& state, const char16_t* text)
{
    LoadedDatabase loaded;
    if (loaded.database.other_name_count() == 0) {
        state.SkipWithError("othernames.dat is missing from the program folder");
        return;
    }
    uint32_t by_other = 0;
    for (auto _ : state) {
        loaded.database.filter(text);
        benchmark::DoNotOptimize(loaded.database.matches().data());
    }
    for (uint32_t i = 0; i < loaded.database.matches().size(); ++i)
        by_other += !loaded.database.matched_other_name(i).empty();
    state.counters["matches"] = static_cast<double>(loaded.database.matches().size());
    state.counters["by_other_name"] = static_cast<double>(by_other);
}

#define OTHER_NAME_PREFIX(name, text)                                                                                   \
    BENCHMARK_CAPTURE(CityDatabaseSearchOtherNames, name, text)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true); \
    BENCHMARK_CAPTURE(ExactPrefixScanPeer, name, text)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

OTHER_NAME_PREFIX(m, u"m");
OTHER_NAME_PREFIX(mu, u"mü");
OTHER_NAME_PREFIX(mun, u"mün");
OTHER_NAME_PREFIX(munc, u"münc");
OTHER_NAME_PREFIX(munch, u"münch");
OTHER_NAME_PREFIX(munche, u"münche");
OTHER_NAME_PREFIX(munchen, u"münchen");
OTHER_NAME_PREFIX(cyr_m, u"м");
OTHER_NAME_PREFIX(cyr_mo, u"мо");
OTHER_NAME_PREFIX(cyr_mos, u"мос");
OTHER_NAME_PREFIX(cyr_mosk, u"моск");
OTHER_NAME_PREFIX(cyr_moskva, u"москва");

BENCHMARK(CityDatabaseLoadCodesOnly)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(OtherNamesReadLimit)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(CityDatabaseLoad)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(ReadAndConvertLimit)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(CityDatabaseLaterSearch, sa, u"sa")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ExactPrefixScanPeer, sa, u"sa")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(CityDatabaseLaterSearch, zu, u"zu")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ExactPrefixScanPeer, zu, u"zu")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}

// The registry and the temp folder point into a folder of the run's own, so the benchmark never
// reads the user's log switch or writes into the user's folders.
int main(int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "citydb-bench-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 1;
    setenv("ORLEK_REGISTRY", root.c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    // The program loads the database once, on a fresh heap. A loop that frees and allocates
    // megabytes again and again makes glibc raise its mmap threshold and then consolidate the
    // heap on every big request; pinning the threshold at its initial value keeps each
    // iteration as close to that first load as a loop can.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(root);
    return 0;
}
