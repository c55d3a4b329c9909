#pragma once
// The show/hide animation a node names in "visibility_animation": the node plays it in
// set_visible_animated and draw_node hands drawing over to it while it runs; the shell copies
// a screen root's animation for screen transitions. The animation kinds themselves ("scale",
// "pop", the slides, "flip") implement this interface; the node tree only uses it.

#include "render/Geometry.h"
#include "runtime/String.h"

#include <memory>

class Blender;
class RenderSurface;

class VisibilityAnimation {
public:
    virtual ~VisibilityAnimation() = default;

    // A new, idle animation of the same kind and parameters.
    virtual std::unique_ptr<VisibilityAnimation> copy() const = 0;

    // Starts playing: direction +1 shows the new picture, -1 hides it. The animation takes
    // both pictures over (it swaps their stores out of the surfaces given); without an old
    // picture only the new one is drawn.
    virtual void start(RenderSurface* old_picture, int direction, RenderSurface& new_picture) = 0;

    // Turns a running animation round: a show becomes a hide from where it stands, and back.
    virtual void reverse() = 0;

    // Moves the animation on by `seconds`; at its end it stops and releases the pictures.
    virtual void advance(double seconds) = 0;

    virtual void draw(RenderSurface& target, Point offset) = 0;

    virtual bool running() const = 0;

    // How the new picture is put onto the target; a node gives a copy of its cache blender.
    virtual void set_blender(std::unique_ptr<Blender> blender) = 0;
};

// Makes the animation of a "visibility_animation" name, or none for a name it does not know.
using VisibilityAnimationFactory = std::unique_ptr<VisibilityAnimation> (*)(StringView name);

// The animation kinds install their factory at start-up; until then every name gives none.
void set_visibility_animation_factory(VisibilityAnimationFactory factory);
std::unique_ptr<VisibilityAnimation> create_visibility_animation(StringView name);
