// The performance overlay's text and colour, and the screen recording's archive.

#include "tests/shell/ShellFixture.h"

#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "render/Bmp.h"
#include "render/FileByteSource.h"
#include "runtime/File.h"
#include "runtime/Registry.h"
#include "shell/GameBase.h"
#include "shell/PerformanceOverlay.h"
#include "shell/ScreenRecorder.h"

#include <minizip/unzip.h>

#include <filesystem>

namespace {

// Checks the performance overlay's figures, colour and drawn box, then the screen recorder's entry
// names, marker and archive. The overlay tests go from plain functions to drawing on a bare
// buffer, where one overlay collects the frame times it is handed. The recording tests need the
// real application, and a marker bitmap has to lie in the temporary folder before it starts, or
// there is no recorder. Each frame of the window then adds one picture to the archive, which is
// read back only after the application is destroyed.
TEST(PerformanceOverlay, TextOfTheFrameTime)
{
    struct Case {
        double average;
        bool animating;
        int64_t pixels;
        const char16_t* text;
    };
    // Pixels are told in whole thousands, cut like the tenths: 76800 gives 76 and 999 gives 0.
    const Case cases[] = {
        { 55.0, true, 76800, u"55.0 ms 76 Kp" },
        { 12.5, true, 76800, u"12.5 ms 76 Kp" },
        { 12.58, true, 999, u"12.5 ms 0 Kp" },    // the tenth is cut, not rounded
        { 12.5, false, 76800, u"[12.5 ms] 76 Kp" }, // the extra frame after the last change
        { 0.0, true, 1000, u"0.0 ms 1 Kp" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PerformanceOverlay::text(c.average, c.animating, c.pixels), c.text) << c.average;
}

// Up to 20 ms the colour is green. Red then climbs from 64 to 255 until 40 ms, and after that
// green falls from 255 to 64 until 60 ms, while blue stays at 64. At 30 ms red is 64 + 191 * 10 /
// 20 = 159, and at 55 ms green is 255 - 191 * 15 / 20 = 111, both cut to whole numbers.
TEST(PerformanceOverlay, ColourGoesFromGreenOverYellowToRed)
{
    struct Case {
        double average;
        Color color;
    };
    const Case cases[] = {
        { 10, { 64, 255, 64, 255 } },
        { 20, { 64, 255, 64, 255 } },
        { 30, { 159, 255, 64, 255 } },
        { 40, { 255, 255, 64, 255 } },
        { 55, { 255, 111, 64, 255 } }, // frame times 100, 150, 210
        { 60, { 255, 64, 64, 255 } },
        { 90, { 255, 64, 64, 255 } },
    };
    for (const Case& c : cases) {
        Color got = PerformanceOverlay::color(c.average);
        EXPECT_EQ(got, c.color) << c.average << ": " << int(got.red) << "," << int(got.green) << "," << int(got.blue);
    }
}

// An average needs the interval between two frame times, so the first call has nothing to print
// and only dims the box of 150 by 20 pixels.
TEST(PerformanceOverlay, OneFrameTimeDimsTheBoxWithoutText)
{
    auto buffer = PixelBuffer::create(200, 40);
    RenderSurface surface = RenderSurface::wrap(*buffer);
    surface.fill_color(Point {}, Size { 200, 40 }, Color { 255, 255, 255, 255 });
    PerformanceOverlay overlay;
    Font font = make_font(FontDescriptor(u"Tahoma", 10, 1));
    overlay.draw(surface, font, 100, true);
    // White is halved channel by channel, 31 to 15, 63 to 31 and 31 to 15, which packs to 0x7BEF.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ(buffer->at(x, y), 0x7BEF) << x << "," << y;
    }
    // The first column to the right of the box and the first row below it must stay white.
    EXPECT_EQ(buffer->at(150, 0), 0xFFFF);
    EXPECT_EQ(buffer->at(0, 20), 0xFFFF);

    // Three frame times, 100, 150 and 210 ms: "55.0 ms" in red towards yellow.
    overlay.draw(surface, font, 150, true);
    // The intervals are 50 and 60 ms, so the average is 55 and the colour (255, 111, 64). In 5-6-5
    // bits that is 31, 27 and 8, within the limits the loop below sets for a glyph pixel.
    overlay.draw(surface, font, 210, true);
    int text_pixels = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 150; ++x) {
            Pixel p = buffer->at(x, y);
            // Glyph pixels are red with some green; the dimmed background is grey.
            if ((p >> 11) > 24 && ((p >> 5) & 0x3F) < 40 && (p & 0x1F) < 14)
                ++text_pixels;
        }
    }
    EXPECT_GT(text_pixels, 20);
    EXPECT_EQ(overlay.frame_times().size(), 3u);
    overlay.draw(surface, font, 260, false);
    EXPECT_TRUE(overlay.frame_times().empty()) << "a frame that was not animating starts a new run";
}

// The number is padded to five digits but not cut to them, so the names stay distinct in a long
// recording.
TEST(ScreenRecorder, EntryNames)
{
    EXPECT_EQ(ScreenRecorder::entry_name(0), u"00000.bmp");
    EXPECT_EQ(ScreenRecorder::entry_name(123), u"00123.bmp");
    EXPECT_EQ(ScreenRecorder::entry_name(123456), u"123456.bmp");
}

// The marker picture is 20 pixels wide, so the size climbs to 30 in steps of 4 and then falls back
// to 20. Both ends are clamped: the step from 28 stops at 30, and the step from 22 stops at 20.
// The sizes do not depend on the archive, whose folder does not exist here.
TEST(ScreenRecorder, MarkerGrowsToOneAndAHalfThenSettles)
{
    ScreenRecorder recorder(PixelBuffer::create_cleared(20, 20), u"/nonexistent-folder/x.zip");
    EXPECT_EQ(recorder.grown_size(), 30);
    EXPECT_EQ(recorder.base_size(), 20);
    recorder.on_pen_down(ButtonEvent { 50, 50, 0, true, false });
    std::vector<int> sizes;
    for (int i = 0; i < 14; ++i) {
        recorder.advance_marker();
        sizes.push_back(recorder.marker_size());
    }
    EXPECT_EQ(sizes, (std::vector<int> { 4, 8, 12, 16, 20, 24, 28, 30, 26, 22, 20, 20, 20, 20 }));
    recorder.on_pen_up(60, 60);
    EXPECT_FALSE(recorder.marker_shown());
    EXPECT_EQ(recorder.marker_target(), 0);
    EXPECT_EQ(recorder.marker_size(), 20) << "kept for the next touch";
}

// Adds the marker file and the archive's path to the shell fixture. A test that wants a recording
// calls write_marker before start().
class RecordingTest : public ShellTest {
protected:
    void write_marker(int width, int height, Pixel colour)
    {
        auto marker = PixelBuffer::create(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                marker->at(x, y) = colour;
        }
        File file(from_utf8(folders.temp() + "/OrlekRecordPicture.bmp"), File::Create);
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(file.is_open());
        FileByteSink sink(file);
        ASSERT_TRUE(save_bmp(*marker, sink));
    }
    std::string archive() const { return folders.temp() + "/Weather.zip"; }
};

TEST_F(RecordingTest, WithoutTheMarkerNothingIsRecorded)
{
    start();
    application->use_window(false);
    application->use_display(0);
    EXPECT_EQ(application->window().recorder(), nullptr);
    ProbeScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    application->window().frame();
    // An archive is finished when the application goes, so the file is looked for only afterwards.
    application.reset();
    EXPECT_FALSE(std::filesystem::exists(archive()));
}

TEST_F(RecordingTest, EveryFrameIsStoredAsABmpInTheArchive)
{
    write_marker(20, 20, 0x07E0 | SOLID_BIT); // solid green
    start();
    application->use_window(false);
    application->use_display(0);
    GameBase& window = application->window();
    ASSERT_NE(window.recorder(), nullptr);
    ProbeScreen screen(Color { 0, 0, 255, 255 });
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    window.frame(); // stores the frame before (black), then draws the screen
    // The low word is x and the high word is y, so the pen goes down at (200, 100) and stays down
    // for the frames that follow.
    platform::send_message(window.window(), platform::WM_LBUTTONDOWN, 1, (100 << 16) | 200);
    window.frame(); // stores the blue screen; the marker is still of size 0
    window.frame(); // stores the screen with a 4-pixel marker
    window.frame(); // with an 8-pixel marker at (200, 100)
    // Each call stores the picture before its own, so the one drawn last does not get into the
    // archive.
    EXPECT_EQ(window.recorder()->frame_number(), 4);
    application.reset(); // closes the archive

    unzFile zip = unzOpen64(archive().c_str());
    ASSERT_NE(zip, nullptr);
    char comment[64] = {};
    unzGetGlobalComment(zip, comment, sizeof comment);
    EXPECT_STREQ(comment, "no comment");
    std::vector<std::string> names;
    std::vector<std::unique_ptr<PixelBuffer>> frames;
    // Walks the entries in the order of the archive, which must be the order of the frames. The
    // end of the list is a status other than UNZ_OK and ends the loop.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info;
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        names.push_back(name);
        EXPECT_EQ(info.compression_method, 8u) << "deflated";
        ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        // The buffer has the unpacked size the archive states, and one read must fill it exactly.
        std::string bytes(info.uncompressed_size, '\0');
        ASSERT_EQ(unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
        unzCloseCurrentFile(zip);
        MemoryByteSource source(bytes);
        frames.push_back(read_bmp(source));
        ASSERT_NE(frames.back(), nullptr) << name << " is a BMP";
        EXPECT_EQ(frames.back()->size(), (Size { 480, 640 }));
    }
    unzClose(zip);
    EXPECT_EQ(names, (std::vector<std::string> { "00000.bmp", "00001.bmp", "00002.bmp", "00003.bmp" }));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]->at(240, 320), 0x0000);
    EXPECT_EQ(frames[1]->at(240, 320), 0x001F);
    EXPECT_EQ(frames[1]->at(200, 100), 0x001F) << "no marker at size 0";
    EXPECT_EQ(frames[2]->at(200, 100), 0x07E0 | SOLID_BIT) << "the 4-pixel marker";
    EXPECT_EQ(frames[2]->at(205, 100), 0x001F);
    // Eight pixels centred on (200, 100) cover 196 to 203 across and 96 to 103 down, so (203, 103)
    // is the last corner inside and (204, 104) is already outside.
    EXPECT_EQ(frames[3]->at(203, 103), 0x07E0 | SOLID_BIT) << "the 8-pixel marker";
    EXPECT_EQ(frames[3]->at(204, 104), 0x001F);
}

TEST_F(RecordingTest, RecordingFixesTheTimeStepAndScalesStylusTimes)
{
    write_marker(10, 10, 0x001F);
    start();
    application->use_window(false);
    application->use_display(0);
    ProbeScreen screen;
    application->push_screen(&screen, ScreenLayer::Full, ScreenChange::Instant);
    application->window().frame();
    application->window().frame();
    ASSERT_EQ(screen.ticks.size(), 2u);
    // While recording, each tick is 0.04 s, or 25 frames to the second, however long the frame
    // really took.
    EXPECT_DOUBLE_EQ(screen.ticks[0], 0.04);
    EXPECT_DOUBLE_EQ(screen.ticks[1], 0.04);

    // The event gets its time between these two readings, so its scaled time must lie between
    // theirs. With the factor 0.16, 250 ms of real time count as 40 ms, the length of one recorded
    // step.
    uint32_t before = platform::tick_count();
    platform::post_message(application->window().window(), platform::WM_LBUTTONDOWN, 1, (7 << 16) | 5);
    uint32_t after = platform::tick_count();
    drain();
    ASSERT_EQ(screen.buttons.size(), 1u);
    EXPECT_GE(screen.buttons[0].time, static_cast<int>(before * 0.16));
    EXPECT_LE(screen.buttons[0].time, static_cast<int>(after * 0.16));
}

}
