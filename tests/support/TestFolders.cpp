#include "tests/support/TestFolders.h"

#include "runtime/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TestFolders::TestFolders(const std::string& program)
{
    std::string pattern = (fs::temp_directory_path() / "weather-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a test folder");
    m_root = pattern;
    m_app = m_root + "/app";
    m_registry = m_root + "/registry";
    m_temp = m_root + "/tmp";
    m_runtime = m_root + "/run";
    for (const auto& folder : { m_app, m_app + "/downloads", m_registry, m_temp, m_runtime })
        fs::create_directories(folder);
    fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("ORLEK_REGISTRY", m_registry.c_str(), 1);
    setenv("TMPDIR", m_temp.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    override_app_path_for_testing(from_utf8(m_app + "/" + program));
}

TestFolders::~TestFolders()
{
    std::error_code ignored;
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

void TestFolders::write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
