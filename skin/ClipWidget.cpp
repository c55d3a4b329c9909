#include "skin/ClipWidget.h"

#include <algorithm>

void ClipWidget::draw(RenderSurface& surface, Point offset)
{
    const Rect saved = surface.clip();
    Rect own { offset.x, offset.y, offset.x + size().width, offset.y + size().height };
    Rect clip { std::max(saved.left, own.left), std::max(saved.top, own.top), std::min(saved.right, own.right),
        std::min(saved.bottom, own.bottom) };
    if (clip.is_empty())
        return;
    surface.set_clip(clip);
    Node::draw(surface, offset);
    surface.set_clip(saved);
}
