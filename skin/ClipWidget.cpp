/*
 * Draws a node and its children under a narrowed clip, then gives the surface its former clip
 * back.
 */
#include "skin/ClipWidget.h"

void ClipWidget::draw(RenderSurface& surface, Point offset)
{
    const Rect saved = surface.clip();
    Rect own { offset.x, offset.y, offset.x + size().width, offset.y + size().height };
    // Intersecting, not replacing, keeps a nested clip inside the outer one.
    Rect clip = intersection(saved, own);
    if (clip.is_empty())
        return;
    surface.set_clip(clip);
    Node::draw(surface, offset);
    surface.set_clip(saved);
}
