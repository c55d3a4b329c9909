// The transitions: their course in time (speed, end, reverse, pictures given up), what the
// frames show where it matters (the slides at their ends, "pop" past its size, "flip" inside
// its card), and their use by a node's animated visibility. The frames themselves are golden
// images (widgets_golden_test).

#include "tests/skin/WidgetsTesting.h"

#include "skin/TransitionAnimation.h"

namespace {

// Plays transitions between flat one-colour pictures and judges each frame by counting pixels of
// exactly these colours, so the three must stay different. The direct tests start an animation,
// which hands it the new picture, then move it by time with advance() or to a chosen point with
// set_progress(), and draw it into a Stage. The later tests give a skin node a visibility
// animation, let the root's tick supply the time and count the node's colour in a drawing of the
// whole tree.
constexpr Pixel ground = 0x0841;
// The solid bit is part of the value, so the counts match a drawn pixel only if that bit survives
// the drawing.
constexpr Pixel old_colour = 0x001F | SOLID_BIT;
constexpr Pixel new_colour = 0xF800 | SOLID_BIT;

void fill(RenderSurface& surface, Pixel pixel)
{
    for (int y = 0; y < surface.size().height; ++y) {
        for (int x = 0; x < surface.size().width; ++x)
            surface.view()->at(x, y) = pixel;
    }
}

// Pictures of 40 x 20 in one colour each, and a 80 x 60 target with the card at (20, 20).
struct Stage {
    RenderSurface old_picture { Size { 40, 20 } };
    RenderSurface new_picture { Size { 40, 20 } };
    // The card covers x 20 to 59 and y 20 to 39, which leaves a margin of 20 on every side where a
    // picture that outgrows its rectangle can be seen.
    RenderSurface target { Size { 80, 60 } };
    Point at { 20, 20 };

    Stage()
    {
        fill(old_picture, old_colour);
        fill(new_picture, new_colour);
        fill(target, ground);
    }

    // How many pixels of each colour lie inside and outside the card's rectangle.
    struct Count {
        int old_inside { 0 };
        int new_inside { 0 };
        int new_outside { 0 };
        int ground_inside { 0 };
    };
    Count count() const
    {
        Count c;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                Pixel p = target.view()->at(x, y);
                // The far edges are exclusive: x 59 is inside and x 60 is outside, which makes 40
                // x 20 = 800 pixels.
                bool inside = x >= at.x && x < at.x + 40 && y >= at.y && y < at.y + 20;
                // A condition adds 1 or 0. Pixels of other colours are in none of the counts, so
                // the counts need not add up to the whole target.
                c.old_inside += inside && p == old_colour;
                c.new_inside += inside && p == new_colour;
                c.new_outside += !inside && p == new_colour;
                c.ground_inside += inside && p == ground;
            }
        }
        return c;
    }
};

std::unique_ptr<TransitionAnimation> make(StringView name)
{
    auto animation = TransitionAnimation::create(name);
    EXPECT_NE(animation, nullptr) << to_utf8(String(name));
    return animation;
}

}

TEST(Transition, RunsForItsSpeedAndGivesThePicturesUp)
{
    struct Case {
        const char16_t* name;
        // Four steps are 0.2 s and eight are 0.4 s.
        int steps; // of 1/20 s, to the end
    };
    for (Case c : { Case { u"scale", 4 }, Case { u"pop", 8 }, Case { u"right", 4 }, Case { u"bottom", 4 },
             Case { u"left", 4 }, Case { u"top", 4 }, Case { u"flip", 8 } }) {
        SCOPED_TRACE(to_utf8(c.name));
        // Direction 1 runs the progress from 0 to 1, and -1 runs it from 1 down to 0.
        for (int direction : { 1, -1 }) {
            auto animation = make(c.name);
            RenderSurface picture(Size { 8, 8 });
            animation->start(nullptr, direction, picture);
            // start() leaves the caller's surface empty, so a picture serves one start and has to
            // be made anew for each run.
            EXPECT_EQ(picture.size(), (Size {})) << "the picture is taken over";
            EXPECT_EQ(animation->progress(), direction > 0 ? 0.0 : 1.0);
            int steps = 0;
            // The limit of 100 turns an animation that never ends into a wrong step count instead
            // of a test that hangs.
            while (animation->running() && steps < 100) {
                animation->advance(0.05);
                ++steps;
            }
            EXPECT_EQ(steps, c.steps);
            EXPECT_EQ(animation->progress(), direction > 0 ? 1.0 : 0.0);
            // Given up at the end: drawing now puts nothing anywhere.
            Stage stage;
            // The progress can still be set after the end, but there is no picture left to draw,
            // so all 800 pixels of the card keep the ground colour.
            animation->set_progress(0.5);
            animation->draw(stage.target, stage.at);
            EXPECT_EQ(stage.count().ground_inside, 40 * 20);
        }
    }
}

TEST(Transition, ReversedHalfWayReturnsInHalfTheTime)
{
    auto animation = make(u"right");
    RenderSurface picture(Size { 8, 8 });
    animation->start(nullptr, 1, picture);
    animation->advance(0.1);
    EXPECT_DOUBLE_EQ(animation->progress(), 0.5);
    // Reversing keeps the progress reached, 0.5, and changes only the direction. Two steps of 0.05
    // s, a quarter of the 0.2 s course each, then lead back through 0.25 to 0.
    animation->reverse();
    EXPECT_EQ(animation->direction(), -1);
    animation->advance(0.05);
    EXPECT_TRUE(animation->running());
    animation->advance(0.05);
    EXPECT_FALSE(animation->running());
    EXPECT_EQ(animation->progress(), 0.0);
}

TEST(Transition, NamesAndCopies)
{
    // Names are matched with their case, and an unknown or empty one gives null instead of a
    // default transition.
    EXPECT_EQ(TransitionAnimation::create(u"Scale"), nullptr);
    EXPECT_EQ(TransitionAnimation::create(u"fade"), nullptr);
    EXPECT_EQ(TransitionAnimation::create(u""), nullptr);
    auto pop = make(u"pop");
    RenderSurface picture(Size { 8, 8 });
    pop->start(nullptr, 1, picture);
    // The pop is under way when it is copied, so the check for an idle copy means something: kind
    // and speed carry over, the run does not.
    pop->advance(0.1);
    auto copy = pop->copy();
    auto* same = dynamic_cast<TransitionAnimation*>(copy.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->kind(), TransitionAnimation::Kind::Pop);
    EXPECT_EQ(same->speed(), 0.5);
    EXPECT_FALSE(same->running()) << "a copy starts idle";
}

TEST(Transition, SlidesShowOnlyTheOldContentAtTheStartAndOnlyTheNewAtTheEnd)
{
    for (const char16_t* name : { u"right", u"bottom", u"left", u"top" }) {
        SCOPED_TRACE(to_utf8(name));
        for (double p : { 0.0, 0.5, 1.0 }) {
            Stage stage;
            auto animation = make(name);
            animation->start(&stage.old_picture, 1, stage.new_picture);
            animation->set_progress(p);
            animation->draw(stage.target, stage.at);
            Stage::Count count = stage.count();
            // At 0.5 each picture has 400 pixels, as 20 columns for the sideways slides or 10 rows
            // for the others. Old and new add up to 800 at each point, so no ground shows between
            // them.
            EXPECT_EQ(count.old_inside, static_cast<int>(40 * 20 * (1 - p))) << p;
            EXPECT_EQ(count.new_inside, static_cast<int>(40 * 20 * p)) << p;
            EXPECT_EQ(count.new_outside, 0) << "a slide stays inside its rectangle";
        }
    }
}

TEST(Transition, PopGrowsPastItsSizeAroundTheMiddleAndScaleDoesNot)
{
    EXPECT_EQ(TransitionAnimation::pop_factor(0.0), 0.0);
    EXPECT_NEAR(TransitionAnimation::pop_factor(1.0), 1.0, 1e-12);
    // Half-way the factor is above 1.15, so a picture of 40 x 20 is drawn larger than 46 x 23 and
    // must spill over the card.
    EXPECT_GT(TransitionAnimation::pop_factor(0.5), 1.15);
    for (const char16_t* name : { u"pop", u"scale" }) {
        Stage stage;
        auto animation = make(name);
        animation->start(nullptr, 1, stage.new_picture);
        animation->set_progress(0.5);
        animation->draw(stage.target, stage.at);
        Stage::Count count = stage.count();
        // The name is a plain character pointer; wrapping it in a String compares the text and not
        // the addresses.
        if (String(name) == u"pop") {
            EXPECT_EQ(count.new_inside, 40 * 20);
            EXPECT_GT(count.new_outside, 0);
        } else {
            // A quarter of the size each way, in the middle.
            EXPECT_EQ(count.new_inside, 10 * 5);
            // The middle of the card is (20 + 20, 20 + 10), so the small picture has to lie around
            // this pixel and not in a corner.
            EXPECT_EQ(stage.target.view()->at(40, 30), new_colour);
            EXPECT_EQ(count.new_outside, 0);
        }
    }
}

TEST(Transition, FlipTurnsInsideItsCardAndSwapsFacesHalfWay)
{
    struct Case {
        double p;
        bool old_seen;
        bool new_seen;
    };
    // At 0.5 the card stands edge on and neither face is seen; the old face belongs to the first
    // half and the new one to the second.
    for (Case c : { Case { 0.0, true, false }, Case { 0.25, true, false }, Case { 0.5, false, false },
             Case { 0.75, false, true }, Case { 1.0, false, true } }) {
        SCOPED_TRACE(c.p);
        Stage stage;
        auto animation = make(u"flip");
        animation->start(&stage.old_picture, 1, stage.new_picture);
        animation->set_progress(c.p);
        animation->draw(stage.target, stage.at);
        Stage::Count count = stage.count();
        EXPECT_EQ(count.old_inside > 0, c.old_seen);
        EXPECT_EQ(count.new_inside > 0, c.new_seen);
        EXPECT_EQ(count.new_outside, 0);
        if (c.p == 0.0 || c.p == 1.0) {
            EXPECT_EQ(count.ground_inside, 0) << "face on, the card covers its rectangle";
        }
    }
    // Turned a quarter, the card is narrower, and its receding edge is shorter than its near one.
    Stage stage;
    auto animation = make(u"flip");
    animation->start(&stage.old_picture, 1, stage.new_picture);
    animation->set_progress(0.25);
    animation->draw(stage.target, stage.at);
    // Counts the old face's pixels in one column over the full height of the target, so a part
    // above or below the card would be counted too.
    auto column_height = [&](int x) {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            n += stage.target.view()->at(x, y) == old_colour;
        return n;
    };
    // -1 means no column found yet. The scan fixes left at the first column with the old face and
    // moves right along to the last.
    int left = -1, right = -1;
    for (int x = 0; x < 80; ++x) {
        if (column_height(x) > 0) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    // Stops the test if nothing was drawn, because left would still be -1 and the column lookups
    // below need a real column.
    ASSERT_GE(left, 0);
    EXPECT_LT(right - left + 1, 40);
    // The left edge is the near one and keeps the full 20 rows; the right edge recedes and is
    // shorter.
    EXPECT_EQ(column_height(left), 20);
    EXPECT_LT(column_height(right), 20);
}

class AnimatedNode : public WidgetFixture {
protected:
    // A 40 x 20 screen with a panel of (see-through) dark blue filling it.
    Node& load(const std::string& panel_attributes)
    {
        return *load_screen("<skin><node name=\"Screen\"><color id=\"panel\" color=\"#000080\" " + panel_attributes
                + "/></node></skin>",
            { 40, 20 })
                    .find(u"panel");
    }

    // The number of panel-coloured pixels in a frame drawn now.
    int panel_pixels()
    {
        // Each count draws into a fresh surface, so nothing of an earlier frame can be counted
        // again.
        RenderSurface surface(Size { 40, 20 });
        fill(surface, ground);
        Node::draw_node(m_root, surface, Point {});
        int n = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x)
                n += surface.view()->at(x, y) == to_565(Color { 0, 0, 128, 255 });
        }
        return n;
    }
};

TEST_F(AnimatedNode, HidesAndShowsThroughItsAnimationFrameByFrame)
{
    Node& panel = load("visibility_animation=\"scale\"");
    ASSERT_NE(panel.visibility_animation(), nullptr);
    EXPECT_EQ(panel_pixels(), 40 * 20);
    panel.set_visible_animated(false);
    // The node counts as hidden at once, while its picture goes on being drawn until the animation
    // ends.
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(panel_pixels(), 40 * 20) << "the hide starts from the whole picture";
    // 0.1 s is half of the 0.2 s course of "scale"; the second tick of 0.1 s completes it.
    m_root.tick(0.1);
    EXPECT_EQ(panel_pixels(), 10 * 5) << "half-way, a quarter of the size";
    m_root.tick(0.1);
    EXPECT_FALSE(panel.visibility_animation()->running());
    EXPECT_EQ(panel_pixels(), 0);

    panel.set_visible_animated(true);
    EXPECT_TRUE(panel.visible());
    EXPECT_EQ(panel_pixels(), 0) << "the show starts from nothing";
    m_root.tick(0.1);
    // The show has reached 0.5 here, and the hide turns that same run round instead of starting
    // from the whole picture, so one more tick of 0.1 s is enough to end it.
    panel.set_visible_animated(false);
    auto* transition = dynamic_cast<TransitionAnimation*>(panel.visibility_animation());
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->direction(), -1) << "a hide half-way through a show turns it round";
    m_root.tick(0.1);
    EXPECT_EQ(panel_pixels(), 0);
    EXPECT_FALSE(panel.visibility_animation()->running());
}

TEST_F(AnimatedNode, AnimationDrawsThroughTheNodesCacheBlender)
{
    // Level 4 hides see-through pixels, and the panel's colour is see-through (green's lowest
    // bit clear): played through the cache blender, the animation shows nothing of it.
    Node& panel = load("visibility_animation=\"right\" cache=\"1\" cache_alpha=\"256\"");
    panel.set_visible_animated(false);
    EXPECT_EQ(panel_pixels(), 0);
    // The same animation without the cache shows all 800 pixels, so the zero above is due to the
    // cache blender and not to the transition.
    Node& plain = load("visibility_animation=\"right\"");
    plain.set_visible_animated(false);
    EXPECT_EQ(panel_pixels(), 40 * 20);
}
