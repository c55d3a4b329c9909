/*
 * Reference counting for shared fonts. The font and its counter are separate heap objects, set and
 * cleared together, so a handle has both or neither. Copies add one, moves carry the pair over and
 * leave the source empty, and release() drops one and deletes both at zero.
 */
#include "render/Font.h"

#include <utility>

Font::Font(FontRep* rep)
    : m_rep(rep)
    , m_count(rep ? new std::atomic<int>(1) : nullptr)
{
}

Font::Font(const Font& other)
    : m_rep(other.m_rep)
    , m_count(other.m_count)
{
    if (m_count)
        m_count->fetch_add(1, std::memory_order_relaxed);
}

Font::Font(Font&& other) noexcept
    : m_rep(std::exchange(other.m_rep, nullptr))
    , m_count(std::exchange(other.m_count, nullptr))
{
}

Font& Font::operator=(const Font& other)
{
    if (this != &other) {
        Font copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Font& Font::operator=(Font&& other) noexcept
{
    if (this != &other) {
        release();
        m_rep = std::exchange(other.m_rep, nullptr);
        m_count = std::exchange(other.m_count, nullptr);
    }
    return *this;
}

Font::~Font() { release(); }

void Font::release()
{
    // The acquire-release order makes what other threads did through their handles visible before
    // the last one deletes the font.
    if (m_count && m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete m_rep;
        delete m_count;
    }
    m_rep = nullptr;
    m_count = nullptr;
}

Font make_font(const FontDescriptor& descriptor) { return Font(new FontRep(descriptor)); }

const Font& default_font()
{
    static const Font font = make_font(FontDescriptor(u"Empty", 0, 1));
    return font;
}
