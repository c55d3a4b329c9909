#pragma once
// Told when the layout gives a node a new width or height (or moves it: the setters do not
// tell position and size changes apart). A screen binds one to each child whose size it
// follows.

class Node;

class SizeListener {
public:
    virtual ~SizeListener() = default;
    virtual void width_changed(Node& node, int width) = 0;
    virtual void height_changed(Node& node, int height) = 0;
};
