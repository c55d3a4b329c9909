#pragma once
// The show/hide transitions a node names in "visibility_animation", and that the shell plays
// between screens: "scale" and "pop" grow the new content from the centre, the four slides
// push it in from one side, and "flip" turns a card whose faces are the old and the new
// content. Every frame is a function of the progress alone, and the progress moves only by
// the time step the caller gives to advance, so frame N of a transition can be rendered
// exactly.

#include "render/Blender.h"
#include "render/RenderSurface.h"
#include "skin/VisibilityAnimation.h"

#include <memory>

class TransitionAnimation final : public VisibilityAnimation {
public:
    enum class Kind { Scale, Pop, Right, Bottom, Left, Top, Flip };

    explicit TransitionAnimation(Kind kind);

    // The kind of a "visibility_animation" name, or none for a name that is not one.
    static std::unique_ptr<TransitionAnimation> create(StringView name);

    std::unique_ptr<VisibilityAnimation> copy() const override;
    void start(RenderSurface* old_picture, int direction, RenderSurface& new_picture) override;
    void reverse() override;
    void advance(double seconds) override;
    void draw(RenderSurface& target, Point offset) override;
    bool running() const override { return m_direction != 0; }
    void set_blender(std::unique_ptr<Blender> blender) override;

    Kind kind() const { return m_kind; }
    int direction() const { return m_direction; }
    double progress() const { return m_progress; }
    double speed() const { return m_speed; }
    // Puts the animation at a given point of its course (tests render single frames with it).
    void set_progress(double progress) { m_progress = progress; }

    // The size factor of "pop" at progress p: 0 at the start, above 1 around the middle, 1 at
    // the end.
    static double pop_factor(double p);

private:
    void release_pictures();
    void draw_scaled(RenderSurface& target, Point offset, double factor);
    void draw_slide(RenderSurface& target, Point offset);
    void draw_flip(RenderSurface& target, Point offset);

    Kind m_kind;
    int m_direction { 0 };
    double m_progress { 0.0 };
    double m_speed { 1.0 };
    bool m_has_old { false };
    RenderSurface m_old;
    RenderSurface m_new;
    std::unique_ptr<Blender> m_blender;
};

// The factory the node tree asks for "visibility_animation" names.
std::unique_ptr<VisibilityAnimation> create_transition_animation(StringView name);
