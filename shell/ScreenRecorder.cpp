/*
 * Stores frames as numbered bitmaps in an archive and draws a marker into them while the pen is
 * down. The pen handlers only record the position and the target size; step() does the drawing and
 * moves the size on by one frame. It draws before it saves, so the marker is part of the stored
 * picture.
 */
#include "shell/ScreenRecorder.h"

#include "render/AlphaBlender.h"
#include "render/Bmp.h"
#include "render/FileByteSource.h"
#include "render/RenderSurface.h"
#include "runtime/File.h"
#include "runtime/Paths.h"

#include <cstdio>

std::unique_ptr<ScreenRecorder> ScreenRecorder::create_if_marked()
{
    String marker_path = temp_path(u"OrlekRecordPicture.bmp");
    if (marker_path.empty())
        return nullptr;
    File file(marker_path, File::Read);
    if (!file.is_open())
        return nullptr;
    FileByteSource source(file);
    auto marker = read_bmp(source);
    if (!marker)
        return nullptr;
    return std::make_unique<ScreenRecorder>(std::move(marker), temp_path(u"%app_name%.zip"));
}

ScreenRecorder::ScreenRecorder(std::unique_ptr<PixelBuffer> marker, const String& archive_path)
    : m_archive(std::make_unique<ZipWriter>(archive_path))
    , m_marker_picture(std::move(marker))
    , m_marker_blender(alpha_blender(0))
{
    // The parameter has been moved from by now, so the picture is read through the member, which
    // must not be null.
    m_base_size = m_marker_picture->height();
    m_grown_size = static_cast<int>(m_marker_picture->height() * 3 * 0.5);
}

String ScreenRecorder::entry_name(int frame_number)
{
    char name[32];
    // An int takes at most 11 characters, so the name with its extension fits the buffer.
    std::snprintf(name, sizeof name, "%05d.bmp", frame_number);
    return widen(name);
}

void ScreenRecorder::advance_marker()
{
    // With a base of 20 and a grown size of 30, a press from 0 runs 4, 8 and so on to 28, snaps to
    // 30, then returns through 26 and 22 to 20.
    int s = m_marker_size;
    if (s != m_marker_target) {
        if (std::abs(m_marker_target - s) < 4)
            m_marker_size = m_marker_target;
        else
            m_marker_size += m_marker_target > s ? 4 : -4;
    }
    if (m_marker_size == m_grown_size)
        m_marker_target = m_base_size;
    if (m_marker_size < 0)
        m_marker_size = 0;
}

void ScreenRecorder::step(PixelBuffer& back_buffer)
{
    if (m_marker_shown) {
        // The marker is drawn at the size it had before this frame's step.
        int s = m_marker_size;
        advance_marker();
        if (s > 0) {
            // The source is the left part of the picture, as wide as it is high: 100 x 20 gives 20
            // x 20. The pitch stays that of the full picture, so each row starts where it should.
            PixelBuffer square(m_marker_picture->row(0), std::min(m_base_size, m_marker_picture->width()), m_base_size,
                m_marker_picture->pitch());
            RenderSurface source = RenderSurface::wrap(square);
            RenderSurface target = RenderSurface::wrap(back_buffer);
            // Half the size is taken off both coordinates to centre the marker on the stylus.
            Point top_left { m_last_stylus_event.x - static_cast<int>(s * 0.5), m_last_stylus_event.y - static_cast<int>(s * 0.5) };
            source.stretch_blit(target, top_left, Size { s, s }, *m_marker_blender);
        }
    }
    m_archive->add_entry(entry_name(m_frame_number));
    // A frame that fails half-way ends its entry early; the next frame starts a new one.
    save_bmp(back_buffer, *m_archive);
    ++m_frame_number;
}

void ScreenRecorder::on_pen_down(const ButtonEvent& event)
{
    m_last_stylus_event = event;
    m_marker_shown = true;
    m_marker_target = m_grown_size;
}

void ScreenRecorder::on_pen_move(int x, int y)
{
    m_last_stylus_event.x = x;
    m_last_stylus_event.y = y;
}

void ScreenRecorder::on_pen_up(int x, int y)
{
    m_last_stylus_event.x = x;
    m_last_stylus_event.y = y;
    m_marker_shown = false;
    m_marker_target = 0;
}
