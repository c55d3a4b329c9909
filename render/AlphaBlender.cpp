#include "render/AlphaBlender.h"

#include "render/KeyBlender.h"

int alpha_level(int alpha)
{
    if (alpha < 0)
        return 0;
    if (alpha >= 256)
        return 4;
    // 63 gives 0, 64 gives 1 and 255 still gives 3.
    return alpha / 64;
}

const Blender& alpha_level_blender(int level)
{
    // Level 0 gives every pixel what the key blender gives it, and the key blender has the
    // wide row loops: transitions and level-0 caches draw whole frames through it.
    static const KeyBlender level0;
    static const AlphaLevelBlender<1> level1;
    static const AlphaLevelBlender<2> level2;
    static const AlphaLevelBlender<3> level3;
    static const AlphaLevelBlender<4> level4;
    static const Blender* const levels[5] = { &level0, &level1, &level2, &level3, &level4 };
    return *levels[level < 0 ? 0 : (level > 4 ? 4 : level)];
}

AlphaBlender::AlphaBlender(int level)
    : m_level(level < 0 ? 0 : (level > 4 ? 4 : level))
    , m_target(&alpha_level_blender(m_level))
{
}

void AlphaBlender::span(Pixel* dst, Pixel* dst_end, const Pixel* src, int src_x, int src_y) const
{
    m_target->span(dst, dst_end, src, src_x, src_y);
}

void AlphaBlender::span_scaled(Pixel* dst, Pixel* dst_end, const Pixel* src_row, int fx, int step, int src_y) const
{
    m_target->span_scaled(dst, dst_end, src_row, fx, step, src_y);
}

void AlphaBlender::span_shifted(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int src_y) const
{
    m_target->span_shifted(dst, src_row, start, count, shift, src_y);
}

void AlphaBlender::span_wrapped(Pixel* dst, const Pixel* src_row, int start, int count, int shift, int wrap_from,
    int wrap_to, int src_y) const
{
    m_target->span_wrapped(dst, src_row, start, count, shift, wrap_from, wrap_to, src_y);
}

// The copy has its own forwarder but the same shared target.
std::unique_ptr<Blender> AlphaBlender::clone() const { return std::make_unique<AlphaBlender>(m_level); }

std::unique_ptr<Blender> alpha_blender(int alpha) { return std::make_unique<AlphaBlender>(alpha_level(alpha)); }
