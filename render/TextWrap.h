#pragma once
// Splits a text into lines that fit a width, from its per-character extents.

#include "runtime/String.h"

#include <vector>

struct TextLine {
    int start { 0 };
    int length { 0 };
    friend bool operator==(const TextLine&, const TextLine&) = default;
};

// Breaks fall at characters up to U+0020 (spaces, tabs, line feeds and other control
// characters) and at U+200B; the break character that ends a line is dropped, a line feed
// always ends one, and a word longer than a whole line is cut between characters. The first
// line starts `first_line_indent` pixels in. `extents` holds at least text.size() entries, as
// measure_text gives them.
std::vector<TextLine> wrap_text(StringView text, int max_width, const std::vector<int>& extents, int first_line_indent);
