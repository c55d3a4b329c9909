#pragma once
// One created font: a FreeType face at the pixel height its descriptor asks for, with the
// metrics the text widgets lay out by. The face name goes through fontconfig; bold and italic
// that the matched face lacks are synthesised.

#include "render/FontDescriptor.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

// One rendered glyph: 8-bit coverage, placed relative to the pen on the baseline.
struct Glyph {
    int left { 0 };  // from the pen to the first column
    int top { 0 };   // from the baseline up to the first row
    int width { 0 };
    int height { 0 };
    int advance { 0 }; // whole pixels
    uint32_t index { 0 };
    std::vector<uint8_t> coverage;
};

class FontRep {
public:
    explicit FontRep(const FontDescriptor& descriptor);
    ~FontRep();
    FontRep(const FontRep&) = delete;
    FontRep& operator=(const FontRep&) = delete;

    // False when no font was created (size 0, or no face could be had).
    bool has_face() const { return m_face != nullptr; }
    const FontDescriptor& descriptor() const { return m_descriptor; }
    int descent() const { return m_descent; }
    int height() const { return m_height; }
    int internal_leading() const { return m_internal_leading; }
    int ascent() const { return m_height - m_descent; }
    // The face name asked of the font engine: the descriptor's, cut to 31 characters.
    const String& requested_face() const { return m_requested_face; }
    // The character (em) height in pixels the face was set to; 0 without a face.
    int pixel_size() const { return m_pixel_size; }

    // The glyph of one UTF-16 unit, rendered on first use and kept for the life of the font
    // (the reference stays valid). Control characters have no ink and no width.
    const Glyph& glyph(char16_t character) const;
    // The kerning between two glyphs in whole pixels (0 when the face has none).
    int kerning(uint32_t left_index, uint32_t right_index) const;
    // Position below the baseline and thickness of an underline, in pixels.
    int underline_offset() const { return m_underline_offset; }
    int underline_thickness() const { return m_underline_thickness; }

    // The font that text without a created font is drawn with: a 10-point sans face, made
    // quietly on first use (it stands for the font a device context starts with).
    static const FontRep& fallback();

private:
    // An ordinary font logs its creation and, when it cannot be made, takes the fallback's
    // metrics; the fallback itself is made quietly and leans on nothing.
    enum class Role { Ordinary, Fallback };
    FontRep(const FontDescriptor& descriptor, Role role);
    void create(Role role);

    FontDescriptor m_descriptor;
    String m_requested_face;
    FT_FaceRec_* m_face { nullptr };
    int m_descent { 0 };
    int m_height { 0 };
    int m_internal_leading { 0 };
    int m_pixel_size { 0 };
    int m_underline_offset { 0 };
    int m_underline_thickness { 0 };
    bool m_synthetic_bold { false };
    bool m_synthetic_italic { false };
    bool m_has_kerning { false };
    mutable std::unordered_map<char16_t, Glyph> m_glyphs;
    // The glyphs of the first 128 units found without hashing (most text is ASCII), and the
    // kerning of the pairs asked for so far.
    mutable std::array<const Glyph*, 128> m_ascii {};
    mutable std::unordered_map<uint64_t, int> m_kerning;
};
