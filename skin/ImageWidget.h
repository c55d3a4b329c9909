#pragma once
// The picture node (type "image"): a piece of a skin picture drawn as a nine-part frame over
// the node's rectangle, copied, alpha-blended at a level, or masked pixel by pixel by a second
// picture of the same size.

#include "render/Blender.h"
#include "render/SkinPicture.h"
#include "skin/Node.h"

#include <memory>

class ImageWidget : public Node {
public:
    void load(Properties& properties, const SkinNode* record) override;
    void draw(RenderSurface& surface, Point offset) override;
    // With grow, the source piece's size is the least the node needs on each axis.
    void measure_horizontal(Measure& measure) override;
    void measure_vertical(Measure& measure) override;

    // Shows another picture. A growing node is measured and laid out again (its size follows
    // the picture); any other is only drawn again.
    void set_picture(const SkinPicture& picture);

    const SkinPicture& picture() const { return m_source; }
    const SkinPicture& mask() const { return m_mask; }
    // How the picture is put onto the target; none means a plain copy.
    const Blender* blender() const { return m_blender.get(); }
    bool grow() const { return m_grow; }

private:
    SkinPicture m_source;
    SkinPicture m_mask;
    std::unique_ptr<Blender> m_blender;
    bool m_grow { false };
};
