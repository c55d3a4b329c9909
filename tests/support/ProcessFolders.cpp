#include "tests/support/ProcessFolders.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ProcessFolders {
public:
    static constexpr const char* INHERITED = "ORLEK_TEST_PROGRAM_FOLDER";

    ProcessFolders()
    {
        const char* temp = std::getenv("TMPDIR");
        // A test program started by another one (a test running its own program as a child)
        // keeps the environment its parent gave it, and the parent's folder.
        if (std::getenv(INHERITED)) {
            outer_temp = temp && *temp ? temp : "/tmp";
            const char* chosen = std::getenv("ORLEK_REGISTRY");
            registry = chosen ? chosen : "";
            temp_folder = outer_temp;
            return;
        }
        outer_temp = temp && *temp ? temp : "/tmp";
        std::string pattern = outer_temp + "/orlek-program-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        registry = root + "/registry";
        temp_folder = root + "/temp";
        std::filesystem::create_directory(registry);
        std::filesystem::create_directory(temp_folder);
        setenv("ORLEK_REGISTRY", registry.c_str(), 1);
        setenv("TMPDIR", temp_folder.c_str(), 1);
        setenv(INHERITED, root.c_str(), 1);
    }
    ~ProcessFolders()
    {
        if (root.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string outer_temp;
    std::string root;
    std::string registry;
    std::string temp_folder;
};

// Made before every other static object of the program, so before anything reads the registry.
ProcessFolders g_folders __attribute__((init_priority(101)));

}

const std::string& process_folder()
{
    return g_folders.root;
}

const std::string& process_registry()
{
    return g_folders.registry;
}

const std::string& process_temp()
{
    return g_folders.temp_folder;
}

const std::string& process_outer_temp()
{
    return g_folders.outer_temp;
}
