#pragma once
// One loaded skin: the whole file image, read in place, and what is made from it at load time
// (pictures, fonts and owned copies of the table strings). Properties owns one and exchanges
// the skin part of it with a freshly loaded one when a load succeeds; the listener list stays.

#include "render/Font.h"
#include "runtime/String.h"
#include "render/SkinPicture.h"

#include <cstdint>
#include <memory>
#include <vector>

class Properties;
class SkinListener;

class PropertiesImpl {
public:
    // An empty skin: no header, nothing to look up.
    explicit PropertiesImpl(Properties& owner);
    // Loads the skin file at `path` for a display of `logical_dpi` (every step logs as it goes).
    // Whether it worked is is_valid().
    PropertiesImpl(Properties& owner, const String& path, int logical_dpi);
    PropertiesImpl(const PropertiesImpl&) = delete;
    PropertiesImpl& operator=(const PropertiesImpl&) = delete;

    // A skin is valid exactly when the whole load succeeded.
    bool is_valid() const { return m_header != nullptr; }

    // Exchanges the file image, header, pictures, fonts, strings and font scale with `other`.
    void swap_skin(PropertiesImpl& other);

    // Tells every listener, in registration order, that the skin was replaced.
    void send_reload_skin();
    void add_listener(SkinListener* listener);
    void remove_listener(SkinListener* listener);
    // Properties is going away: the listeners must not reach it any more.
    void detach_listeners();

private:
    friend class Properties;

    bool load(const String& path, int logical_dpi);

    Properties& m_owner;
    std::shared_ptr<const std::vector<uint8_t>> m_image;
    const uint8_t* m_header { nullptr };
    std::vector<SkinPicture> m_pictures;
    std::vector<Font> m_fonts;
    std::vector<String> m_strings;
    std::vector<uint32_t> m_string_offsets; // offsets of the P + F + S strings in the image
    int m_font_scale { 0 };
    String m_path;
    std::vector<SkinListener*> m_listeners;
};

// The font scale for a display: 0 below 192 dpi, 1 from 192 to 383, 2 from 384 up. Points,
// picture corners and fonts of the skin are scaled by 2 to that power.
int font_scale_for_dpi(int logical_dpi);
