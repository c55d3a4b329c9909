#include "shell/ZipWriter.h"

#include "runtime/Paths.h"

#include <minizip/zip.h>

#include <cstring>
#include <unistd.h>

namespace {

constexpr char COMMENT[] = "no comment";

}

ZipWriter::ZipWriter(const String& path)
{
    // The archive replaces whatever is there. Removing it first means a link planted at the
    // name is not followed: the new file is made in its place.
    std::string name = native_path(path);
    unlink(name.c_str());
    m_zip = zipOpen64(name.c_str(), APPEND_STATUS_CREATE);
}

ZipWriter::~ZipWriter()
{
    if (m_zip)
        zipClose(static_cast<zipFile>(m_zip), COMMENT);
}

bool ZipWriter::open_entry(const std::string& name)
{
    // Every date field 0, no extra fields: the archive does not depend on the clock.
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    m_entry_open = zipOpenNewFileInZip64(static_cast<zipFile>(m_zip), name.c_str(), &info, nullptr, 0, nullptr, 0,
                       COMMENT, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0)
        == ZIP_OK;
    return m_entry_open;
}

bool ZipWriter::add_entry(const String& name)
{
    if (!m_zip)
        return false;
    if (m_entry_open) {
        zipCloseFileInZip(static_cast<zipFile>(m_zip));
        m_entry_open = false;
    }
    std::string path = to_utf8(name);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    // Each folder level, outermost first, is an entry of its own ("a/", "a/b/").
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash + 1);
        if (m_folders.insert(folder).second && open_entry(folder)) {
            zipCloseFileInZip(static_cast<zipFile>(m_zip));
            m_entry_open = false;
        }
    }
    return open_entry(path);
}

uint32_t ZipWriter::write(const void* buffer, uint32_t n)
{
    if (!m_zip || !m_entry_open)
        return 0;
    return zipWriteInFileInZip(static_cast<zipFile>(m_zip), buffer, n) == ZIP_OK ? n : 0;
}
