#include "tests/support/TestFolders.h"
#include "tests/support/ProcessFolders.h"

#include "runtime/Log.h"
#include "runtime/Paths.h"
#include "runtime/String.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The folder that held temporary files before the program's own folders (ProcessFolders) and
// any TestFolders pointed TMPDIR elsewhere: a test's folders are made there, as short a path as
// ever and never inside a removed one.
const fs::path& outer_temp_folder()
{
    static const fs::path folder = process_outer_temp();
    return folder;
}

const char* const saved_variables[] = { "ORLEK_REGISTRY", "TMPDIR", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME" };

}

TestFolders::TestFolders(const std::string& program)
{
    for (const char* name : saved_variables) {
        const char* value = getenv(name);
        m_saved_environment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string pattern = (outer_temp_folder() / "weather-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test folder");
    m_root = pattern;
    m_app = m_root + "/app";
    m_registry = m_root + "/registry";
    m_temp = m_root + "/tmp";
    m_runtime = m_root + "/run";
    m_data_home = m_root + "/data";
    m_cache_home = m_root + "/cache";
    for (const auto& folder : { m_app, m_app + "/downloads", m_registry, m_temp, m_runtime })
        fs::create_directories(folder);
    fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("ORLEK_REGISTRY", m_registry.c_str(), 1);
    setenv("TMPDIR", m_temp.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", m_data_home.c_str(), 1);
    setenv("XDG_CACHE_HOME", m_cache_home.c_str(), 1);
    override_app_path_for_testing(from_utf8(m_app + "/" + program));
    // The new registry has no "Log": one log statement now retires a log file that an earlier
    // test left open, so switching logging on later starts a file in this test's folder.
    get_log();
}

TestFolders::~TestFolders()
{
    for (const auto& [name, value] : m_saved_environment) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ignored;
    // A test may have made the program folder read-only; its files must still go.
    fs::permissions(m_app, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
}

std::string TestFolders::install_program(const std::string& built_path) const
{
    fs::path target = fs::path(m_app) / fs::path(built_path).filename();
    fs::copy_file(built_path, target, fs::copy_options::overwrite_existing);
    return target.string();
}

std::string TestFolders::read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string TestFolders::read_utf16_file(const std::string& path)
{
    std::string bytes = read_file(path);
    String text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
    return to_utf8(text);
}

std::string TestFolders::utf16_file(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

void TestFolders::write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
