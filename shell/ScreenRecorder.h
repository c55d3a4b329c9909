#pragma once
// The screen recording: while it runs, every displayed frame is stored as a BMP entry of a
// ZIP archive, with a marker picture drawn where the stylus touches. It is switched on by the
// marker picture "OrlekRecordPicture.bmp" (16-bit) in the temp folder when the program starts;
// the archive is "<program name>.zip" beside it.

#include "render/Blender.h"
#include "render/PixelBuffer.h"
#include "runtime/String.h"
#include "shell/ZipWriter.h"
#include "skin/KeyCode.h"

#include <memory>

class ScreenRecorder {
public:
    // The recorder when the marker picture exists and is a 16-bit BMP; none otherwise.
    static std::unique_ptr<ScreenRecorder> create_if_marked();

    ScreenRecorder(std::unique_ptr<PixelBuffer> marker, const String& archive_path);

    // "00000.bmp", "00001.bmp", ...: five digits at least.
    static String entry_name(int frame_number);

    // Draws the marker onto the previous frame (still in the back buffer) and stores it.
    void step(PixelBuffer& back_buffer);

    void on_pen_down(const ButtonEvent& event);
    void on_pen_move(int x, int y);
    void on_pen_up(int x, int y);

    int frame_number() const { return m_frame_number; }
    int marker_size() const { return m_marker_size; }
    int marker_target() const { return m_marker_target; }
    bool marker_shown() const { return m_marker_shown; }
    int grown_size() const { return m_grown_size; }
    int base_size() const { return m_base_size; }
    ZipWriter& archive() { return *m_archive; }

    // The marker's growth of one frame (tests follow it frame by frame): moves the size 4
    // pixels toward the target (snapping when closer), then turns a full-grown marker back
    // toward its natural size.
    void advance_marker();

private:
    std::unique_ptr<ZipWriter> m_archive;
    int m_frame_number { 0 };
    ButtonEvent m_last_stylus_event;
    bool m_marker_shown { false };
    int m_marker_size { 0 };
    int m_marker_target { 0 };
    std::unique_ptr<PixelBuffer> m_marker_picture;
    int m_grown_size { 0 };
    int m_base_size { 0 };
    std::unique_ptr<Blender> m_marker_blender;
};
