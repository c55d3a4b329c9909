/*
 * Keeps one process-wide factory pointer; setting it again replaces the earlier one, and null
 * makes creation give none again.
 */
#include "skin/VisibilityAnimation.h"

namespace {

VisibilityAnimationFactory installed_factory = nullptr;

}

void set_visibility_animation_factory(VisibilityAnimationFactory factory)
{
    installed_factory = factory;
}

std::unique_ptr<VisibilityAnimation> create_visibility_animation(StringView name)
{
    return installed_factory ? installed_factory(name) : nullptr;
}
