#include "skin/TransitionAnimation.h"

#include "render/AlphaBlender.h"
#include "render/CopyBlender.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Sections: kinds and factory; course (start, reverse, advance); drawing: scaled, slides, flip.

namespace {

struct KindName {
    StringView name;
    TransitionAnimation::Kind kind;
    double speed;
};

// Speed 1.0 runs a transition in 0.2 s, 0.5 in 0.4 s.
constexpr KindName kind_names[] = {
    { skin_vocabulary::animation_word::scale, TransitionAnimation::Kind::Scale, 1.0 },
    { skin_vocabulary::animation_word::pop, TransitionAnimation::Kind::Pop, 0.5 },
    { skin_vocabulary::animation_word::right, TransitionAnimation::Kind::Right, 1.0 },
    { skin_vocabulary::animation_word::bottom, TransitionAnimation::Kind::Bottom, 1.0 },
    { skin_vocabulary::animation_word::left, TransitionAnimation::Kind::Left, 1.0 },
    { skin_vocabulary::animation_word::top, TransitionAnimation::Kind::Top, 1.0 },
    { skin_vocabulary::animation_word::flip, TransitionAnimation::Kind::Flip, 0.5 },
};

}

// --- Kinds and factory. ------------------------------------------------------------------------

TransitionAnimation::TransitionAnimation(Kind kind)
    : m_kind(kind)
    , m_blender(alpha_blender(0))
{
    for (const auto& entry : kind_names) {
        if (entry.kind == kind)
            m_speed = entry.speed;
    }
}

std::unique_ptr<TransitionAnimation> TransitionAnimation::create(StringView name)
{
    for (const auto& entry : kind_names) {
        if (name == entry.name)
            return std::make_unique<TransitionAnimation>(entry.kind);
    }
    return nullptr;
}

std::unique_ptr<VisibilityAnimation> create_transition_animation(StringView name)
{
    return TransitionAnimation::create(name);
}

std::unique_ptr<VisibilityAnimation> TransitionAnimation::copy() const
{
    auto animation = std::make_unique<TransitionAnimation>(m_kind);
    animation->m_speed = m_speed;
    animation->m_blender = m_blender->clone();
    return animation;
}

void TransitionAnimation::set_blender(std::unique_ptr<Blender> blender)
{
    if (blender)
        m_blender = std::move(blender);
}

// --- Course. -----------------------------------------------------------------------------------

void TransitionAnimation::start(RenderSurface* old_picture, int direction, RenderSurface& new_picture)
{
    release_pictures();
    // The pictures are taken over: the surfaces given are left empty.
    m_new.swap(new_picture);
    m_has_old = old_picture != nullptr;
    if (old_picture)
        m_old.swap(*old_picture);
    m_direction = direction;
    m_progress = direction >= 1 ? 0.0 : 1.0;
    if (m_direction == 0)
        release_pictures();
}

void TransitionAnimation::reverse()
{
    m_direction = -m_direction;
}

void TransitionAnimation::advance(double seconds)
{
    m_progress += m_direction * m_speed * 5.0 * seconds;
    if (m_direction > 0 && m_progress >= 1.0) {
        m_progress = 1.0;
        m_direction = 0;
    } else if (m_direction < 0 && m_progress <= 0.0) {
        m_progress = 0.0;
        m_direction = 0;
    }
    if (m_direction == 0)
        release_pictures();
}

void TransitionAnimation::release_pictures()
{
    RenderSurface old_picture;
    RenderSurface new_picture;
    m_old.swap(old_picture);
    m_new.swap(new_picture);
    m_has_old = false;
}

// --- Drawing. ----------------------------------------------------------------------------------

void TransitionAnimation::draw(RenderSurface& target, Point offset)
{
    switch (m_kind) {
    case Kind::Scale:
        draw_scaled(target, offset, m_progress * m_progress);
        break;
    case Kind::Pop:
        draw_scaled(target, offset, pop_factor(m_progress));
        break;
    case Kind::Right:
    case Kind::Bottom:
    case Kind::Left:
    case Kind::Top:
        draw_slide(target, offset);
        break;
    case Kind::Flip:
        draw_flip(target, offset);
        break;
    }
}

double TransitionAnimation::pop_factor(double p)
{
    // An overshoot that settles: 1 - cos(t) / (t + 1) with t = 1.5 pi p starts at 0, passes
    // 1 at a third of the way, peaks about a fifth above 1 and ends at exactly 1.
    double t = 1.5 * std::numbers::pi * p;
    return 1.0 - std::cos(t) / (t + 1.0);
}

void TransitionAnimation::draw_scaled(RenderSurface& target, Point offset, double factor)
{
    if (m_has_old)
        m_old.blit(target, offset, CopyBlender());
    Size size = m_new.size();
    Size scaled { static_cast<int>(size.width * factor), static_cast<int>(size.height * factor) };
    Point at { offset.x + (size.width - scaled.width) / 2, offset.y + (size.height - scaled.height) / 2 };
    m_new.stretch_blit(target, at, scaled, *m_blender);
}

void TransitionAnimation::draw_slide(RenderSurface& target, Point offset)
{
    Size size = m_new.size();
    const Rect saved = target.clip();
    Rect clip = intersection(saved, { offset.x, offset.y, offset.x + size.width, offset.y + size.height });
    if (clip.is_empty())
        return;
    target.set_clip(clip);
    // s is how far the new content still has to travel; the old content leaves ahead of it.
    const double rest = 1.0 - m_progress;
    Point old_at = offset;
    Point new_at = offset;
    switch (m_kind) {
    case Kind::Right: {
        int s = static_cast<int>(rest * size.width);
        old_at.x += s - size.width;
        new_at.x += s;
        break;
    }
    case Kind::Bottom: {
        int s = static_cast<int>(rest * size.height);
        old_at.y += s - size.height;
        new_at.y += s;
        break;
    }
    case Kind::Left: {
        int s = -static_cast<int>(rest * size.width);
        old_at.x += s + size.width;
        new_at.x += s;
        break;
    }
    default: {
        int s = -static_cast<int>(rest * size.height);
        old_at.y += s + size.height;
        new_at.y += s;
        break;
    }
    }
    if (m_has_old)
        m_old.blit(target, old_at, CopyBlender());
    m_new.blit(target, new_at, *m_blender);
    target.set_clip(saved);
}

// The card is the rectangle of the new picture, turned by p x pi about its vertical centre
// line and seen by an eye on the centre's normal at twice the card's width in front of it
// (a central projection: screen offset = position x D / (D + depth)). While it turns, the card
// is pushed back by its nearest edge's depth, so that the edge coming towards the eye never
// grows past the card's rectangle: the receding edge shrinks and the whole card stays inside
// the node. The old face is seen while p < 0.5; the new face afterwards, at angle p x pi - pi,
// which is where the back of the card is and keeps it the right way round. Each destination
// column is traced back to a card column (the projection is inverted exactly for it), so every
// row is one gathered span handed to the blender.
void TransitionAnimation::draw_flip(RenderSurface& target, Point offset)
{
    const Size card = m_new.size();
    if (card.width <= 0 || card.height <= 0)
        return;
    const bool new_face = m_progress >= 0.5;
    const RenderSurface& face = new_face ? m_new : m_old;
    if (!new_face && !m_has_old)
        return;
    const PixelBuffer* source = face.view();
    PixelBuffer* dest = target.view();
    if (!source || !dest || source->width() <= 0 || source->height() <= 0)
        return;
    CopyBlender copy;
    const Blender& face_blender = new_face ? *m_blender : static_cast<const Blender&>(copy);

    const double angle = std::numbers::pi * m_progress - (new_face ? std::numbers::pi : 0.0);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double half_w = card.width / 2.0;
    const double half_h = card.height / 2.0;
    const double eye = 2.0 * card.width;
    const double push = half_w * std::abs(s);

    const Rect clip = intersection(target.clip(), { 0, 0, dest->width(), dest->height() });
    const Rect box = intersection(clip, { offset.x, offset.y, offset.x + card.width, offset.y + card.height });
    if (box.is_empty())
        return;

    // Per destination column: the face column it shows (negative: none), the rows the card
    // covers there, and the face row of each of them as a 16.16 fixed-point line in the row,
    // so that the row loop below only adds, shifts and copies.
    struct Column {
        int face_column { -1 };
        int top { 0 };
        int bottom { 0 };
        int64_t face_row_base { 0 };
        int64_t face_row_step { 0 };
    };
    const int columns = box.width();
    std::vector<Column> plan(columns);
    const double rows_per_card_row = static_cast<double>(source->height()) / card.height;
    for (int i = 0; i < columns; ++i) {
        double u = (box.left + i - offset.x) + 0.5 - half_w;
        double denominator = c * eye - u * s;
        if (denominator <= 0.0)
            continue;
        double x = u * (eye + push) / denominator;
        if (x < -half_w || x >= half_w)
            continue;
        double scale = eye / (eye + x * s + push);
        Column& column = plan[i];
        column.face_column = std::clamp(static_cast<int>((x + half_w) * source->width() / card.width), 0, source->width() - 1);
        // Row r shows card row y = v / scale with v = r + 0.5 - half_h - offset.y, when y lies
        // in [-half_h, half_h).
        double centre = offset.y + half_h - 0.5;
        column.top = std::max(box.top, static_cast<int>(std::ceil(centre - half_h * scale)));
        column.bottom = std::min(box.bottom, static_cast<int>(std::ceil(centre + half_h * scale)));
        double step = rows_per_card_row / scale;
        column.face_row_step = static_cast<int64_t>(step * 65536.0);
        column.face_row_base = static_cast<int64_t>(((half_h - centre / scale) * rows_per_card_row) * 65536.0);
    }

    const int last_row = source->height() - 1;
    std::vector<Pixel> gathered(columns);
    for (int row = box.top; row < box.bottom; ++row) {
        Pixel* dst = dest->row(row) + box.left;
        int run_start = -1;
        auto flush = [&](int end) {
            if (run_start >= 0)
                face_blender.span(dst + run_start, dst + end, gathered.data() + run_start, 0, row);
            run_start = -1;
        };
        for (int i = 0; i < columns; ++i) {
            const Column& column = plan[i];
            if (column.face_column < 0 || row < column.top || row >= column.bottom) {
                flush(i);
                continue;
            }
            int face_row = static_cast<int>((column.face_row_base + row * column.face_row_step) >> 16);
            face_row = face_row < 0 ? 0 : (face_row > last_row ? last_row : face_row);
            gathered[i] = source->at(column.face_column, face_row);
            if (run_start < 0)
                run_start = i;
        }
        flush(columns);
    }
}
