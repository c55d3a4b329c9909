#include "render/TextWrap.h"

std::vector<TextLine> wrap_text(StringView text, int max_width, const std::vector<int>& extents, int first_line_indent)
{
    const int n = static_cast<int>(text.size());
    std::vector<int> breaks;
    breaks.push_back(-1);
    for (int i = 0; i < n; ++i) {
        if (text[i] <= 0x20 || text[i] == 0x200B)
            breaks.push_back(i);
    }
    breaks.push_back(n);
    // Extents shorter than the text read as 0, so a caller's mistake cannot read past them.
    auto extent = [&](int i) { return i >= 0 && i < static_cast<int>(extents.size()) ? extents[i] : 0; };

    std::vector<TextLine> lines { TextLine {} };
    for (size_t k = 0; k + 1 < breaks.size(); ++k) {
        for (int j = breaks[k] < 0 ? 0 : breaks[k]; j < breaks[k + 1]; ++j) {
            TextLine& last = lines.back();
            if (text[j] == u'\n') {
                last.length = j - last.start;
                lines.push_back({ j + 1, 0 });
                continue;
            }
            int width = extent(j) - (last.start != 0 ? extent(last.start - 1) : 0);
            int indent = lines.size() == 1 ? first_line_indent : 0;
            if (width + indent <= max_width)
                continue;
            int word = extent(breaks[k + 1] - 1) - (k > 0 ? extent(breaks[k]) : 0);
            if (word > max_width) {
                // The word is longer than a whole line: cut it before this character.
                if (j > last.start || indent != 0) {
                    last.length = j - last.start;
                    lines.push_back({ j, 0 });
                }
            } else {
                // End the line before the break character, which is dropped.
                int s = breaks[k] > last.start ? breaks[k] : last.start;
                if (s > last.start || indent != 0) {
                    last.length = s - last.start;
                    lines.push_back({ breaks[k] + 1, 0 });
                }
            }
        }
    }
    if (lines.back().start != n)
        lines.back().length = n - lines.back().start;
    return lines;
}
