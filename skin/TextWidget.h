#pragma once
// The text node (type "text"): one string in one font and colour inside its rectangle, on one
// line or wrapped, aligned both ways, optionally cut with an ellipsis and optionally growing
// the node to fit. Its skin text is a key of the language dictionary, so one skin serves every
// language. The edit node and the pieces of rich text are built on it.

#include "render/Color.h"
#include "render/Font.h"
#include "render/TextWrap.h"
#include "skin/Node.h"

#include <vector>

class TextWidget : public Node {
public:
    enum HorizontalAlign : int { Left = 0, Center = 1, Right = 2, Justify = 3 };
    enum VerticalAlign : int { Top = 0, VCenter = 1, Bottom = 2 };

    TextWidget();

    void load(Properties& properties, const SkinNode* record) override;
    void set_text_of(StringView id, const String& text) override;
    void measure_horizontal(Measure& measure) override;
    void measure_vertical(Measure& measure) override;
    void layout_horizontal() override;
    void draw(RenderSurface& surface, Point offset) override;
    // A label with its text (an empty text is not exposed).
    void describe_accessible(AccessibleInfo& info) const override;

    // The operations of text-like nodes.
    virtual void set_text(const String& text);
    virtual void set_color(Color color);
    virtual void set_font(const Font& font);

    const String& text() const { return m_text; }
    Color color() const { return m_color; }
    const Font& font() const { return m_font; }
    HorizontalAlign horizontal_align() const { return m_horizontal_align; }
    VerticalAlign vertical_align() const { return m_vertical_align; }
    bool grow() const { return m_grow; }
    bool wraps() const { return m_wrap; }
    bool ellipsis() const { return m_ellipsis; }
    // How close texts of this kind may be stacked, in percent of their height ("squeeze_percent",
    // 100 unless the skin says less): a column of capitals, such as a ruler's letters, needs
    // about two thirds of a line each.
    int squeeze_percent() const { return m_squeeze_percent; }

    // The line breaks at the current width, and the width of the whole text on one line with
    // the font's line height.
    const std::vector<TextLine>& lines();
    Size text_extent();

    // The font of a text node whose skin names none: the application sets its own default font
    // here at start-up; until then it is the renderer's empty default font.
    static void set_default_font(const Font& font);
    static const Font& default_font_for_text();

    static HorizontalAlign parse_horizontal_align(StringView word);
    static VerticalAlign parse_vertical_align(StringView word);

protected:
    // The text, font or width changed: forget the lines and the extent, and have the node
    // measured again when its size follows the text, or only drawn again otherwise.
    void content_changed();

private:
    String m_text;
    std::vector<TextLine> m_lines;
    bool m_lines_known { false };
    Size m_text_extent { -1, -1 };
    std::vector<int> m_extents; // cumulative width of the characters, for wrapping
    Font m_font;
    Color m_color { 0, 0, 0, 255 };
    HorizontalAlign m_horizontal_align { Center };
    VerticalAlign m_vertical_align { VCenter };
    bool m_grow { false };
    bool m_grow_minimum { false };
    bool m_wrap { false };
    bool m_ellipsis { false };
    int m_squeeze_percent { 100 };
};
