#pragma once
// The shared handle on a FontRep that skins, nodes and the application hold. Copies share one
// count, changed with interlocked increments and decrements; the last one deletes the font.

#include "render/FontRep.h"

#include <atomic>

class Font {
public:
    // A handle on nothing; text with it is drawn in the fallback font.
    Font() = default;
    // Takes over a fresh FontRep with a count of 1.
    explicit Font(FontRep* rep);
    Font(const Font& other);
    Font(Font&& other) noexcept;
    Font& operator=(const Font& other);
    Font& operator=(Font&& other) noexcept;
    ~Font();

    const FontRep* rep() const { return m_rep; }
    // The number of handles sharing the font (0 for an empty handle).
    int use_count() const { return m_count ? m_count->load() : 0; }
    int height() const { return m_rep ? m_rep->height() : 0; }
    int descent() const { return m_rep ? m_rep->descent() : 0; }
    int internal_leading() const { return m_rep ? m_rep->internal_leading() : 0; }

private:
    void release();

    FontRep* m_rep { nullptr };
    std::atomic<int>* m_count { nullptr };
};

// A new font in a new handle with count 1.
Font make_font(const FontDescriptor& descriptor);

// The process-wide font of every node before a skin gives it one: "Empty" at size 0, so it has
// no face and zero metrics.
const Font& default_font();
