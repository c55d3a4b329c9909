// skinc: compiles a skin source into the skin file that Weather loads.
//
//   skinc [--pictures FOLDER] SOURCE.xml OUTPUT.skin
//
// The pictures named in the source are looked up in FOLDER (by default the folder of OUTPUT),
// where the compiled skin will find them too. Messages go to standard error as
// "file:line: message"; the exit code is 0 on success, 1 when the source has faults, 2 for a
// wrong command line or an output that cannot be written.

#include "tools/skinc/SkinCompiler.h"

#include "platform/FileSystem.h"
#include "tools/ToolArguments.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

const ToolCommandLine SKINC {
    "skinc", "[--pictures FOLDER] SOURCE.xml OUTPUT.skin",
    "Compiles a skin source (docs/skin-format.md) into the skin file the programs load.\n"
    "\n"
    "The pictures the source names (src=\"NAME\") are the files NAME.bmp in the pictures\n"
    "folder: FOLDER when --pictures is given, else the folder of OUTPUT.skin, where the\n"
    "programs look for them beside the compiled skin.\n"
    "\n"
    "  --pictures FOLDER   where the pictures are found\n"
    "  --help              shows this text\n"
    "  --version           shows the version\n"
    "\n"
    "Faults are shown as FILE:LINE: MESSAGE. Exit code 0 when the skin is written, 1 when the\n"
    "source has faults, 2 for a wrong command line or an output that cannot be written.\n"
};

}

int main(int argc, char** argv)
{
    if (auto answered = answer_help_or_version(SKINC, argc, argv))
        return *answered;
    std::string pictures;
    bool pictures_given = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--pictures") {
            if (i + 1 >= argc)
                return command_line_error(SKINC, "--pictures needs a folder");
            pictures = argv[++i];
            pictures_given = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return command_line_error(SKINC, "unknown option " + argument);
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2)
        return command_line_error(SKINC, files.empty() ? std::string("no source and output given")
                                                       : "wants a source and an output, not " + std::to_string(files.size()) + " files");
    const std::string& source = files[0];
    const std::string& output = files[1];
    if (!pictures_given)
        pictures = fs::path(output).parent_path().string();

    SkinCompiler compiler(pictures);
    std::vector<uint8_t> image;
    bool compiled = compiler.compile_file(source, image);
    for (const auto& line : compiler.warnings())
        std::cerr << line << "\n";
    for (const auto& line : compiler.errors())
        std::cerr << line << "\n";
    if (!compiled)
        return 1;

    // Written beside the target, synced and renamed over it: a running program never sees half
    // a skin, and a full disk leaves the old skin in place.
    std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    if (!platform::replace_file(output, bytes, 0644)) {
        std::cerr << output << ": cannot be written: " << std::strerror(errno) << "\n";
        return 2;
    }
    return 0;
}
