#include "render/FontRep.h"

#include "render/FontLibrary.h"
#include "runtime/Log.h"
#include "runtime/Stopwatch.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

FontRep::FontRep(const FontDescriptor& descriptor)
    : FontRep(descriptor, Role::Ordinary)
{
}

FontRep::FontRep(const FontDescriptor& descriptor, Role role)
    : m_descriptor(descriptor)
{
    create(role);
}

FontRep::~FontRep()
{
    if (m_face)
        FT_Done_Face(m_face);
}

const FontRep& FontRep::fallback()
{
    static const FontRep font(FontDescriptor(u"sans-serif", 10, 1), Role::Fallback);
    return font;
}

void FontRep::create(Role role)
{
    Stopwatch stopwatch;
    // The product is taken in 64 bits: a damaged skin can give any size, and the scale
    // multiplies it further.
    const int64_t product = static_cast<int64_t>(m_descriptor.size) * m_descriptor.scale;
    if (m_descriptor.size == 0 || product == 0)
        return;
    // A font taller than any screen (here: 3072 points, 4096 pixels) is a damaged description.
    // Taking it would make every glyph a bitmap of many megabytes, so it fails as a font that
    // cannot be created.
    constexpr int64_t largest_size = 3072;
    const bool sane = product >= -largest_size && product <= largest_size;
    const int logical = sane ? FontDescriptor::logical_height(static_cast<int>(product)) : 0;
    // Face names are limited to 31 characters, as in a logical font description.
    m_requested_face = m_descriptor.face.substr(0, 31);

    FontMatch match;
    FT_Library library = FontLibrary::freetype();
    FT_Face face = nullptr;
    bool created = sane && library && FontLibrary::match(to_utf8(m_requested_face), m_descriptor.bold, m_descriptor.italic,
                                  std::abs(logical), match)
        && FT_New_Face(library, match.file.c_str(), match.index, &face) == 0;
    if (created && FT_IS_SCALABLE(face)) {
        // A negative logical height is the em height; a positive one the cell height
        // (ascent + descent), which the em is derived from.
        int em = -logical;
        if (logical > 0) {
            TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            int cell = os2 ? os2->usWinAscent + os2->usWinDescent : face->ascender - face->descender;
            em = cell > 0 ? std::max(1, static_cast<int>(static_cast<long long>(logical) * face->units_per_EM / cell)) : logical;
        }
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
            FT_Done_Face(face);
            face = nullptr;
            created = false;
        } else {
            m_pixel_size = em;
        }
    } else if (created) {
        FT_Done_Face(face);
        face = nullptr;
        created = false;
    }
    if (!created) {
        if (role == Role::Ordinary)
            get_log() << "ERROR: FontRep::FontRep() Failed to create font\n";
    } else {
        m_face = face;
        m_synthetic_bold = m_descriptor.bold && match.weight < FC_WEIGHT_DEMIBOLD;
        m_synthetic_italic = m_descriptor.italic && match.slant == FC_SLANT_ROMAN;
        m_has_kerning = FT_HAS_KERNING(face);
    }
    if (role == Role::Ordinary)
        get_log() << "Creating font: {" << m_descriptor.face << "} elapsed=" << stopwatch.elapsed() << "\n";
    if (!m_face) {
        // A device context keeps the font it has when a new one cannot be made, and text of a
        // failed font is drawn with the stand-in face; the metrics are that face's too, so such
        // text is measured at the height it is drawn. (The stand-in itself is the quiet one.)
        if (role == Role::Ordinary) {
            const FontRep& stand_in = fallback();
            m_descent = stand_in.m_descent;
            m_height = stand_in.m_height;
            m_internal_leading = stand_in.m_internal_leading;
        }
        return;
    }

    // The metrics: the cell above and below the baseline, as the face's scaled and rounded
    // ascender and descender, and the part of the cell above the em square.
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
    int ascent, descent;
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = static_cast<int>(std::ceil(double(os2->usWinAscent) * m_pixel_size / m_face->units_per_EM));
        descent = static_cast<int>(std::ceil(double(os2->usWinDescent) * m_pixel_size / m_face->units_per_EM));
    } else {
        ascent = static_cast<int>((metrics.ascender + 63) >> 6);
        descent = static_cast<int>((-metrics.descender + 63) >> 6);
    }
    m_descent = descent;
    m_height = ascent + descent;
    m_internal_leading = std::max(0, m_height - m_pixel_size);
    m_underline_offset = std::max(1, static_cast<int>(std::lround(-double(m_face->underline_position) * m_pixel_size / m_face->units_per_EM)));
    m_underline_thickness = std::max(1, static_cast<int>(std::lround(double(m_face->underline_thickness) * m_pixel_size / m_face->units_per_EM)));
}

const Glyph& FontRep::glyph(char16_t character) const
{
    if (character < m_ascii.size() && m_ascii[character])
        return *m_ascii[character];
    auto found = m_glyphs.find(character);
    if (found != m_glyphs.end())
        return found->second;
    // Elements of the map keep their place, so the quick table may point at them.
    Glyph& glyph = m_glyphs[character];
    if (character < m_ascii.size())
        m_ascii[character] = &glyph;
    // Control characters and the zero-width space take no room and leave no ink.
    if (!m_face || character < 0x20 || character == 0x200B)
        return glyph;
    glyph.index = FT_Get_Char_Index(m_face, character);
    // Light hinting keeps the shapes of the face and snaps only vertically, which reads best
    // in grey anti-aliasing; advances come out in whole pixels, so glyphs stay crisp.
    if (FT_Load_Glyph(m_face, glyph.index, FT_LOAD_TARGET_LIGHT) != 0)
        return glyph;
    FT_GlyphSlot slot = m_face->glyph;
    if (m_synthetic_bold)
        FT_GlyphSlot_Embolden(slot);
    if (m_synthetic_italic)
        FT_GlyphSlot_Oblique(slot);
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0)
        return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
    for (int y = 0; y < glyph.height; ++y)
        std::memcpy(glyph.coverage.data() + static_cast<size_t>(y) * glyph.width,
            bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch, static_cast<size_t>(glyph.width));
    return glyph;
}

int FontRep::kerning(uint32_t left_index, uint32_t right_index) const
{
    if (!m_has_kerning || !left_index || !right_index)
        return 0;
    const uint64_t pair = uint64_t(left_index) << 32 | right_index;
    auto found = m_kerning.find(pair);
    if (found != m_kerning.end())
        return found->second;
    FT_Vector delta {};
    int kerning = 0;
    if (FT_Get_Kerning(m_face, left_index, right_index, FT_KERNING_DEFAULT, &delta) == 0)
        kerning = static_cast<int>((delta.x + 32) >> 6);
    m_kerning.emplace(pair, kerning);
    return kerning;
}
