#pragma once
// The colour node (type "color"): a plain rectangle of one colour, the background of panels.

#include "render/Color.h"
#include "skin/Node.h"

class ColorWidget : public Node {
public:
    void load(Properties& properties, const SkinNode* record) override;
    // Fills the node's rectangle; the alpha byte of the colour is not used.
    void draw(RenderSurface& surface, Point offset) override;

    Color color() const { return m_color; }
    void set_color(Color color);

private:
    Color m_color { 0, 0, 0, 255 };
};
