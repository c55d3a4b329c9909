#pragma once
// The skin compiler: turns a skin source (the XML format of docs/skin-format.md) into the
// compiled skin file that Weather loads. Every value's kind comes from its attribute name (the
// attributes the skin engine reads) or from an explicit kind prefix ("int.speed"); every fault
// is reported with the source file, line and attribute, and all faults of a source are reported
// in one run.

#include <cstdint>
#include <string>
#include <vector>

class SkinCompiler {
public:
    // `picture_folder` is where the pictures named in the source are looked up, to learn the
    // size of a picture used whole; the compiled skin expects them in its own folder.
    explicit SkinCompiler(std::string picture_folder);

    // Compiles the source file at `source_path`. On success `image` holds the compiled skin.
    bool compile_file(const std::string& source_path, std::vector<uint8_t>& image);

    // Compiles source text; `source_name` is what the messages call it.
    bool compile_text(const std::string& source_name, const std::string& text, std::vector<uint8_t>& image);

    // "file:line: message" lines, in source order.
    const std::vector<std::string>& errors() const { return m_errors; }
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    std::string m_picture_folder;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
};
