// The compiler's entry points: a source file or text is read (SourceReader.cpp), laid out as a
// compiled skin file (SkinFileLayout.cpp) and checked as the loader checks it.

#include "tools/skinc/SkinCompiler.h"

#include "skin/SkinFormat.h"
#include "tools/skinc/SkinSource.h"

#include <fstream>
#include <sstream>

using namespace skin_format;

// --- Entry points. ------------------------------------------------------------------------

SkinCompiler::SkinCompiler(std::string picture_folder)
    : m_picture_folder(std::move(picture_folder))
{
}

// The path also serves as the source name in messages. An unreadable file replaces the messages of
// an earlier run and leaves the image unchanged.
bool SkinCompiler::compile_file(const std::string& source_path, std::vector<uint8_t>& image)
{
    // Binary mode hands the bytes over unchanged, so offsets in the text match those in the file.
    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        m_errors = { source_path + ": cannot be read" };
        m_warnings.clear();
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return compile_text(source_path, text.str(), image);
}

bool SkinCompiler::compile_text(const std::string& source_name, const std::string& text, std::vector<uint8_t>& image)
{
    m_errors.clear();
    m_warnings.clear();
    SkinSource source;
    if (!read_skin_source(source_name, m_picture_folder, text, source, m_errors, m_warnings))
        return false;
    std::vector<uint8_t> compiled;
    if (!write_skin_file(source, source_name, compiled, m_errors))
        return false;
    // The loader checks every skin before it uses one; a file that the compiler made must pass
    // that check, or the compiler itself is at fault.
    SkinImageLayout layout;
    std::string problem;
    if (!check_skin_image(compiled.data(), compiled.size(), layout, problem)) {
        m_errors.push_back(source_name + ": internal error, the compiled skin fails the loader's check: " + problem);
        return false;
    }
    image = std::move(compiled);
    return true;
}
