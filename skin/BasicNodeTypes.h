#pragma once
// The widget node types of the skin engine's basic set, registered by name so that skins can
// use them: "color", "image", "htable", "vtable", "button", "multinode", "progress" and
// "clip", and the transitions that "visibility_animation" names ("scale", "pop", "right",
// "bottom", "left", "top", "flip").

// Registers the types in the order the engine's type table lists them, and installs the
// transitions as the node tree's animation factory. Raises tavlo::NodeAlreadyRegistered when
// one of the names is taken.
void register_basic_node_types();
// Removes the types again (in reverse order) and the animation factory with them.
void unregister_basic_node_types();
