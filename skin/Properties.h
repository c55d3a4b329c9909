#pragma once
// The current skin, as the rest of the program reaches it: the language dictionary extended
// with one loaded skin file. Node records are found by name and read through the six getters;
// each getter returns the caller's default when the record has no property of that name and
// kind.

#include "render/Color.h"
#include "render/Font.h"
#include "render/Geometry.h"
#include "runtime/LanguageTable.h"
#include "runtime/String.h"
#include "skin/DisplayInfo.h"
#include "render/SkinPicture.h"

#include <cstdint>
#include <memory>

class PropertiesImpl;

// A node record inside the loaded file image. Only pointers to it exist; they stay valid until
// the next successful load_skin.
struct SkinNode;

class Properties : public LanguageTable {
public:
    Properties();
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Loads a skin file (path macros allowed). On success it replaces the current skin; on
    // failure the current skin stays. Only the display's logical dpi is used.
    bool load_skin(const String& path, const DisplayInfo& display);

    bool has_skin() const;
    // The path given to the last successful load_skin.
    const String& skin_path() const;
    // 0, 1 or 2: points, picture corners and font sizes are scaled by 2 to this power.
    int font_scale() const;

    // The named node record, or null.
    const SkinNode* find_skin_node(StringView name) const;

    int32_t get_integer(const SkinNode* node, StringView name, int32_t default_value) const;
    Font get_font(const SkinNode* node, StringView name, const Font& default_value) const;
    // Scaled by the font scale; the default comes back as given.
    Point get_point(const SkinNode* node, StringView name, Point default_value) const;
    String get_string(const SkinNode* node, StringView name, const String& default_value) const;
    // Corners scaled by the font scale, scale shift = font scale less the density of the
    // picture set the skin carries for this screen (see load_picture_set).
    SkinPicture get_picture(const SkinNode* node, StringView name, const SkinPicture& default_value) const;
    // Alpha is always 255.
    Color get_color(const SkinNode* node, StringView name, Color default_value) const;

    // The shape of a record, for building node trees from it.
    bool has_points(const SkinNode* node) const;
    bool has_integers_or_fonts(const SkinNode* node) const;
    int child_count(const SkinNode* node) const;
    const SkinNode* child(const SkinNode* node, int index) const;

    PropertiesImpl& impl() { return *m_impl; }

    // Sees the name and kind of every look-up through the six getters, on any Properties; null
    // for none. For the tests that check what the widgets read against the skin vocabulary.
    using LookupObserver = void (*)(StringView name, int kind);
    static void set_lookup_observer(LookupObserver observer);

private:
    // The record's bytes when it lies in the current image, else null.
    const uint8_t* record_bytes(const SkinNode* node) const;
    // The entry of the given kind and name in a record, or null.
    const uint8_t* find_entry(const SkinNode* node, int kind, StringView name) const;

    std::unique_ptr<PropertiesImpl> m_impl;
    String m_path;
};
