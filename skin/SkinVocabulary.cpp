/*
 * Searches the vocabulary tables by exact, case-sensitive name, one entry after another.
 */
#include "skin/SkinVocabulary.h"

namespace skin_vocabulary {

const Attribute* find_attribute(std::string_view name)
{
    for (const auto& entry : attributes) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::span<const std::string_view> allowed_words(std::string_view name)
{
    if (name == "anchor_x" || name == "anchor_y")
        return anchor_words;
    if (name == "halign")
        return halign_words;
    if (name == "valign")
        return valign_words;
    if (name == "visibility_animation")
        return animation_words;
    // An unknown name or one of another kind also ends here, just like free text.
    return {};
}

}
