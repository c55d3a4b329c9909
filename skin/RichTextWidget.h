#pragma once
// The rich text node (type "richtext"): text and inline child nodes flowed into lines, aligned
// left, right, centred or justified, and placed in the node by its vertical alignment. Each
// child from the skin is an inline run; the node's own text (and whatever set_text_of gives
// it) is a text run after them. A text run is shown by text nodes of its own, one per line
// piece (and, justified, one per word), made and reused as the layout needs them.

#include "render/Color.h"
#include "render/Font.h"
#include "skin/Node.h"
#include "skin/TextWidget.h"

#include <vector>

class RichTextWidget : public Node {
public:
    struct Line {
        int first { 0 };
        int end { 0 };
        int height { 0 };
        int width { 0 };
    };

    void load(Properties& properties, const SkinNode* record) override;
    void add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
        StringView type) override;
    void remove_child(Node* child, int index) override;
    void on_child_changed() override;
    // For this node's id: the text runs are replaced by one run of `text`; the inline nodes
    // stay before it.
    void set_text_of(StringView id, const String& text) override;
    void measure_horizontal(Measure& measure) override;
    void measure_vertical(Measure& measure) override;
    void layout_horizontal() override;
    void layout_vertical() override;
    void draw(RenderSurface& surface, Point offset) override;

    bool grow() const { return m_grow; }
    bool wraps() const { return m_wrap; }
    TextWidget::HorizontalAlign horizontal_align() const { return m_horizontal_align; }
    TextWidget::VerticalAlign vertical_align() const { return m_vertical_align; }
    const std::vector<Line>& lines() const { return m_lines; }
    // The placed items (text pieces and visible inline nodes) in flow order.
    const std::vector<Node*>& items() const { return m_items; }
    // The texts of the text runs, in order.
    std::vector<String> texts() const;

private:
    struct Run {
        Node* node { nullptr }; // an inline node; null for a text run
        String text;
        Font font;
        Color color;
        std::vector<TextWidget*> pieces;
    };
    struct Piece {
        int start { 0 };
        int length { 0 };
        bool breaks_line { false };
    };

    void append_text_run(String text);
    // The pieces of a text run: its wrapped lines (or the whole text) and, justified, their words.
    std::vector<Piece> split(const Run& run, const std::vector<int>& extents, int indent) const;
    // The height of each line from its visible items.
    void measure_lines();
    static int full_width(Node& item);
    static int full_height(Node& item);

    bool m_grow { false };
    bool m_wrap { false };
    Font m_font { TextWidget::default_font_for_text() };
    Color m_color { 0, 0, 0, 255 };
    TextWidget::HorizontalAlign m_horizontal_align { TextWidget::Center };
    TextWidget::VerticalAlign m_vertical_align { TextWidget::VCenter };
    std::vector<Run> m_runs;
    std::vector<Node*> m_items;
    // Set while layout_horizontal builds the items and lines: pieces it deletes then leave the
    // items placed so far alone.
    bool m_flowing { false };
    std::vector<Line> m_lines;
};
