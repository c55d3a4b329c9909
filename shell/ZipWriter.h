#pragma once
// The screen recording's archive: a new ZIP file whose entries are written one after another
// (deflated at the default level). It is the byte sink save_bmp writes a frame into. The
// archive is complete only when the writer is destroyed, which writes the central directory.

#include "render/ByteSource.h"
#include "runtime/String.h"

#include <set>
#include <string>

class ZipWriter final : public ByteSink {
public:
    // Creates the archive at `path`, replacing any file there. Without an archive (the file
    // could not be made) every entry and write fails.
    explicit ZipWriter(const String& path);
    // Closes the last entry and the archive with the comment "no comment".
    ~ZipWriter() override;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool is_open() const { return m_zip != nullptr; }

    // Closes the entry being written, adds an entry for each folder of `name` not added yet,
    // and opens the entry `name` (backslashes become slashes). True when it was opened.
    bool add_entry(const String& name);
    // Appends to the open entry: `n` when all was written, 0 on failure.
    uint32_t write(const void* buffer, uint32_t n) override;

private:
    bool open_entry(const std::string& name);

    void* m_zip { nullptr };
    bool m_entry_open { false };
    std::set<std::string> m_folders;
};
