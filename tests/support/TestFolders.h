#pragma once
// A program folder, registry folder, temp folder and runtime folder of the test's own, so that
// no test ever reads or writes the user's. Constructing one points the environment
// (ORLEK_REGISTRY, TMPDIR, XDG_RUNTIME_DIR, XDG_DATA_HOME, XDG_CACHE_HOME) and the program path at it; destroying it restores
// the environment and removes the folders.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TestFolders {
public:
    // `program` is the executable name the code under test believes it is (for log file
    // names and %app_name%).
    explicit TestFolders(const std::string& program = "Weather");
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    const std::string& root() const { return m_root; }
    const std::string& app() const { return m_app; }           // the program folder
    const std::string& registry() const { return m_registry; } // ORLEK_REGISTRY
    const std::string& temp() const { return m_temp; }         // TMPDIR
    const std::string& runtime() const { return m_runtime; }   // XDG_RUNTIME_DIR
    // XDG_DATA_HOME, not made: the programs make their data folder inside it only when the
    // program folder is read-only.
    const std::string& data_home() const { return m_data_home; }
    // XDG_CACHE_HOME, not made.
    const std::string& cache_home() const { return m_cache_home; }

    // Copies a built program (from build/app) into the test's program folder and returns its path.
    std::string install_program(const std::string& built_path) const;

    // Whole file contents, empty when the file cannot be read.
    static std::string read_file(const std::string& path);
    // A UTF-16 little-endian file with a byte-order mark (the programs' logs), as UTF-8 text of
    // the units after the mark; empty when the file cannot be read. The first two bytes are taken
    // to be the mark without looking: a test that cares about them checks the raw bytes itself.
    static std::string read_utf16_file(const std::string& path);
    // The bytes of such a file holding `text` (a language file, a log as the programs write it).
    static std::string utf16_file(std::u16string_view text);
    static void write_file(const std::string& path, const std::string& bytes);

private:
    std::string m_root;
    std::string m_app;
    std::string m_registry;
    std::string m_temp;
    std::string m_runtime;
    std::string m_data_home;
    std::string m_cache_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved_environment;
};
