#pragma once
// The clip node (type "clip"): a container that keeps its children's drawing inside its own
// rectangle, for content that is laid out larger than the room it is shown in.

#include "skin/Node.h"

class ClipWidget : public Node {
public:
    void draw(RenderSurface& surface, Point offset) override;
};
