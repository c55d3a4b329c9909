#pragma once
// The skin's vocabulary, written once: the node types in the order the program registers them,
// every attribute the engine reads with the kind it reads it as, and the words that some string
// attributes must be one of. The engine reads its attribute names, type names and words from
// here, and the skin compiler checks sources against the same lists, so adding an attribute,
// a type or a word is one edit in this file.
//
// Every name exists twice from the one entry: as UTF-16 (`attribute::text`, what the engine
// looks up) and as plain text in the tables (what the compiler reads).

#include "skin/SkinFormat.h"

#include <span>
#include <string_view>

namespace skin_vocabulary {

// --- Node types, in registration order. --------------------------------------------------------

// Who registers a type: the skin engine itself, or the program for its own screens.
enum class Registrar { Engine, Program };

#define SKIN_NODE_TYPES(X)                                                                       \
    X(node, Engine) X(text, Engine) X(color, Engine) X(image, Engine) X(edit, Engine)            \
    X(htable, Engine) X(vtable, Engine) X(button, Engine) X(vlist, Engine) X(multinode, Engine)  \
    X(progress, Engine) X(label_edit, Engine) X(clip, Engine) X(richtext, Engine)                \
    X(icon_page, Program) X(svlist, Program)

struct NodeType {
    std::string_view name;
    Registrar registrar;
};

#define SKIN_VOCABULARY_TYPE_ENTRY(name, registrar) NodeType { #name, Registrar::registrar },
inline constexpr NodeType node_types[] = { SKIN_NODE_TYPES(SKIN_VOCABULARY_TYPE_ENTRY) };
#undef SKIN_VOCABULARY_TYPE_ENTRY

namespace node_type {
#define SKIN_VOCABULARY_TYPE_NAME(name, registrar) inline constexpr std::u16string_view name = u"" #name;
SKIN_NODE_TYPES(SKIN_VOCABULARY_TYPE_NAME)
#undef SKIN_VOCABULARY_TYPE_NAME
}

// --- Attributes and their kinds. ---------------------------------------------------------------

#define SKIN_ATTRIBUTES(X)                                                                       \
    X(id, String) X(type, String) X(anchor_x, String) X(anchor_y, String) X(text, String)        \
    X(halign, String) X(valign, String) X(visibility_animation, String) X(bind_key, String)      \
    X(delay, String)                                                                             \
    X(border_min, Point) X(border_max, Point) X(design_size, Point) X(scroll_border_min, Point)  \
    X(scroll_border_max, Point)                                                                  \
    X(cache, Integer) X(cache_alpha, Integer) X(grow, Integer) X(grow_min, Integer)              \
    X(wrap, Integer) X(ellipsis, Integer) X(alpha, Integer) X(table_ratio, Integer)              \
    X(movie, Integer) X(highlight_alpha, Integer) X(squeeze_percent, Integer)                    \
    X(color, Color) X(background_color, Color)                                                   \
    X(src, Picture) X(mask, Picture) X(highlight, Picture)                                       \
    X(font, Font)

struct Attribute {
    std::string_view name;
    skin_format::Kind kind;
};

#define SKIN_VOCABULARY_ATTRIBUTE_ENTRY(name, kind) Attribute { #name, skin_format::kind##Kind },
inline constexpr Attribute attributes[] = { SKIN_ATTRIBUTES(SKIN_VOCABULARY_ATTRIBUTE_ENTRY) };
#undef SKIN_VOCABULARY_ATTRIBUTE_ENTRY

namespace attribute {
#define SKIN_VOCABULARY_ATTRIBUTE_NAME(name, kind) inline constexpr std::u16string_view name = u"" #name;
SKIN_ATTRIBUTES(SKIN_VOCABULARY_ATTRIBUTE_NAME)
#undef SKIN_VOCABULARY_ATTRIBUTE_NAME
}

// The attribute of that name, or null.
const Attribute* find_attribute(std::string_view name);

// --- Allowed words. ----------------------------------------------------------------------------

// The anchors, in the engine's matching order.
#define SKIN_ANCHOR_WORDS(X)                                                                     \
    X(MIN_SIDE) X(BOTH_SIDE) X(MAX_SIDE) X(RATIO) X(CENTER) X(MIN_SIDE_NO_SIZE)                  \
    X(MAX_SIDE_NO_SIZE) X(BOTH_SIDE_NO_SIZE) X(CENTER_NO_SIZE)
#define SKIN_HALIGN_WORDS(X) X(LEFT) X(CENTER) X(RIGHT) X(JUSTIFY)
#define SKIN_VALIGN_WORDS(X) X(TOP) X(VCENTER) X(BOTTOM)
#define SKIN_ANIMATION_WORDS(X) X(scale) X(pop) X(right) X(bottom) X(left) X(top) X(flip)

#define SKIN_VOCABULARY_WORD_ENTRY(word) std::string_view { #word },
#define SKIN_VOCABULARY_WORD_NAME(word) inline constexpr std::u16string_view word = u"" #word;

inline constexpr std::string_view anchor_words[] = { SKIN_ANCHOR_WORDS(SKIN_VOCABULARY_WORD_ENTRY) };
inline constexpr std::string_view halign_words[] = { SKIN_HALIGN_WORDS(SKIN_VOCABULARY_WORD_ENTRY) };
inline constexpr std::string_view valign_words[] = { SKIN_VALIGN_WORDS(SKIN_VOCABULARY_WORD_ENTRY) };
inline constexpr std::string_view animation_words[] = { SKIN_ANIMATION_WORDS(SKIN_VOCABULARY_WORD_ENTRY) };

namespace anchor_word { SKIN_ANCHOR_WORDS(SKIN_VOCABULARY_WORD_NAME) }
namespace halign_word { SKIN_HALIGN_WORDS(SKIN_VOCABULARY_WORD_NAME) }
namespace valign_word { SKIN_VALIGN_WORDS(SKIN_VOCABULARY_WORD_NAME) }
namespace animation_word { SKIN_ANIMATION_WORDS(SKIN_VOCABULARY_WORD_NAME) }

#undef SKIN_VOCABULARY_WORD_ENTRY
#undef SKIN_VOCABULARY_WORD_NAME

// The words a string attribute must be one of, or an empty list when any text goes.
std::span<const std::string_view> allowed_words(std::string_view attribute);

}
