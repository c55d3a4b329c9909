// Golden images of the widget nodes: the widget test screen (tests/data/skin/widgets), the
// one a designer looks at first, and the frames of every transition kind. Each is rendered in
// the test itself at a fixed size, with fixed time steps, and compared pixel for pixel with
// tests/golden/skin/widgets/. WEATHER_UPDATE_GOLDEN=1 rewrites the golden files; a mismatch
// leaves <case>_err.png beside the golden one for a person to look at.

#include "tests/skin/WidgetsTesting.h"

#include "render/RenderSurface.h"
#include "skin/ButtonWidget.h"
#include "skin/MultiNodeWidget.h"
#include "skin/ProgressWidget.h"
#include "skin/TransitionAnimation.h"

#include <filesystem>

namespace {

// The two faces of the transition frames: an old, cool card and a new, warm one, each with a
// border and an off-centre mark, so that scaling, sliding and turning show which way they go.
void paint_card(RenderSurface& card, Color fill, Color border, Color mark)
{
    Size size = card.size();
    card.fill_color({}, size, border);
    card.fill_color({ 3, 3 }, { size.width - 6, size.height - 6 }, fill);
    card.fill_color({ 8, 8 }, { size.width / 3, size.height / 3 }, mark);
    card.fill_color({ size.width - 14, size.height - 12 }, { 6, 4 }, border);
}

}

class WidgetsGolden : public WidgetFixture {
};

class WidgetScreen : public WidgetsGolden {
protected:
    // Builds the widget test screen as a screen would, at a display of `dpi`, and compares
    // its first frame of `size` with the golden image `name`.
    void check(const std::string& name, Size size, int dpi)
    {
        std::string data = std::string(WEATHER_TEST_DATA) + "/skin/widgets";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.path().extension() == ".bmp")
                std::filesystem::copy_file(entry.path(), skin_folder() + "/" + entry.path().filename().string(),
                    std::filesystem::copy_options::overwrite_existing);
        }
        std::string skin = compile(read_test_source("widgets/widgets.xml"), "widgets.skin");
        Properties properties;
        ASSERT_TRUE(properties.load_skin(from_utf8(skin), display(dpi)));
        Node root;
        ASSERT_TRUE(root.load_from_skin(properties, u"Widgets"));

        // What a screen would do before the first frame: a hidden swatch (it gets no slot),
        // the bar at 60 %, the switch turned on, and the middle button held down by the pen.
        root.find(u"hidden")->set_visible(false);
        auto* progress = dynamic_cast<ProgressWidget*>(root.find(u"progress"));
        ASSERT_NE(progress, nullptr);
        progress->set_fraction(0.6);
        auto* switcher = dynamic_cast<MultiNodeWidget*>(root.find(u"switch"));
        ASSERT_NE(switcher, nullptr);
        switcher->select(1, SelectionCause::Program);
        set_x_width(root, 0, size.width);
        set_y_height(root, 0, size.height);
        Node* held = root.find(u"btnHeld");
        ASSERT_NE(held, nullptr);
        ButtonEvent press;
        press.x = held->position().x + 4;
        press.y = held->position().y + 4;
        press.pressed = true;
        ASSERT_TRUE(root.on_pointer_button(press));
        ASSERT_TRUE(dynamic_cast<ButtonWidget*>(held)->pressed());

        RenderSurface surface(size);
        surface.fill_color({}, surface.size(), Color { 0, 0, 0, 255 });
        Node::draw_node(root, surface, Point {});
        check_golden("skin/widgets", name, *surface.view());
    }
};

TEST_F(WidgetScreen, AtNormalDensity)
{
    check("widgets_96dpi", { 240, 320 }, 96);
}

TEST_F(WidgetScreen, AtDoubleDensity)
{
    // From 192 dpi points, fonts and picture corners double, and pictures are drawn with every
    // pixel twice each way.
    check("widgets_192dpi", { 480, 640 }, 192);
}

// One sheet with a row per kind and a column per progress 0, 0.25, 0.5, 0.75 and 1. Each frame
// shows the old card turning into the new one over a grey ground, with room around it for
// "pop", which overshoots its size. The frames at 0 and 0.5 come from the running animation
// after fixed time steps; the last frame is put at 1 directly, because an animation that
// reaches its end stops and gives its pictures up.
TEST_F(WidgetsGolden, TransitionFrames)
{
    const char16_t* kinds[] = { u"scale", u"pop", u"right", u"bottom", u"left", u"top", u"flip" };
    const Size card { 48, 36 };
    const int cell_w = card.width + 24, cell_h = card.height + 20;
    const double progresses[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };
    RenderSurface sheet(Size { cell_w * 5, cell_h * 7 });
    sheet.fill_color({}, sheet.size(), Color { 20, 20, 24, 255 });
    int row = 0;
    for (const char16_t* kind : kinds) {
        for (int column = 0; column < 5; ++column) {
            auto animation = TransitionAnimation::create(kind);
            ASSERT_NE(animation, nullptr);
            RenderSurface old_card(card), new_card(card);
            paint_card(old_card, Color { 40, 90, 160, 255 }, Color { 200, 220, 255, 255 }, Color { 255, 255, 255, 255 });
            paint_card(new_card, Color { 220, 120, 30, 255 }, Color { 90, 40, 0, 255 }, Color { 255, 240, 120, 255 });
            animation->start(&old_card, 1, new_card);
            // A whole transition takes 0.2 s / speed; the step to a quarter is a twentieth of
            // a second at speed 1.
            double step = 0.05 / animation->speed();
            double p = progresses[column];
            if (p < 1.0) {
                for (int n = 0; n < static_cast<int>(p * 4 + 0.5); ++n)
                    animation->advance(step);
                ASSERT_DOUBLE_EQ(animation->progress(), p) << to_utf8(kind);
                ASSERT_TRUE(animation->running());
            } else {
                animation->set_progress(1.0);
            }
            Point cell { column * cell_w, row * cell_h };
            sheet.fill_color(cell + Point { 2, 2 }, { cell_w - 4, cell_h - 4 }, Color { 96, 96, 104, 255 });
            animation->draw(sheet, cell + Point { 12, 10 });
        }
        ++row;
    }
    check_golden("skin/widgets", "transitions", *sheet.view());
}
