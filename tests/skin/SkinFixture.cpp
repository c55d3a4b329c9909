#include "tests/skin/SkinFixture.h"

#include "runtime/Log.h"
#include "runtime/Registry.h"
#include "tools/skinc/SkinCompiler.h"

#include <filesystem>

SkinFixture::SkinFixture()
{
    std::filesystem::create_directories(skin_folder());
}

std::vector<uint8_t> SkinFixture::compile_image(const std::string& source)
{
    SkinCompiler compiler(skin_folder());
    std::vector<uint8_t> image;
    bool compiled = compiler.compile_text("test.xml", source, image);
    std::string errors;
    for (const auto& line : compiler.errors())
        errors += line + "\n";
    EXPECT_TRUE(compiled) << errors;
    return image;
}

std::string SkinFixture::compile(const std::string& source, const std::string& name)
{
    std::vector<uint8_t> image = compile_image(source);
    std::string path = skin_folder() + "/" + name;
    TestFolders::write_file(path, std::string(image.begin(), image.end()));
    return path;
}

void SkinFixture::write_bmp(const std::string& name, int width, int height, uint16_t pixel)
{
    write_picture(name, width, height, [pixel](int, int) { return pixel; }, false);
}

void SkinFixture::write_picture(const std::string& name, int width, int height,
    const std::function<uint16_t(int, int)>& pixel, bool top_down)
{
    int stride = (16 * width + 31) / 32 * 4;
    std::string bytes(54 + static_cast<size_t>(stride) * height, '\0');
    auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    // A negative height says the rows are stored top-down.
    put(22, static_cast<uint32_t>(top_down ? -height : height), 4);
    put(26, 1, 2);
    put(28, 16, 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put(54 + static_cast<size_t>(top_down ? y : height - 1 - y) * stride + 2 * x, pixel(x, y), 2);
    }
    TestFolders::write_file(skin_folder() + "/" + name + ".bmp", bytes);
}

DisplayInfo SkinFixture::display(int dpi)
{
    DisplayInfo info;
    info.width = info.usable_width = 240;
    info.height = info.usable_height = 320;
    info.logical_dpi = dpi;
    return info;
}

void SkinFixture::enable_log()
{
    // The log notices a switch only when it is asked for a stream. If an earlier test left
    // logging on and nothing logged since, switching on again here would find the stream still
    // open on that test's file; switching off first makes the stream start in this test's folder.
    reg_set_dword(u"HKEY_CURRENT_USER\\Software\\ORLEK", u"Log", 0);
    get_log() << "";
    reg_set_dword(u"HKEY_CURRENT_USER\\Software\\ORLEK", u"Log", 1);
    get_log() << "";
}

std::string SkinFixture::log_text()
{
    get_log().flush();
    return TestFolders::read_utf16_file(m_folders.temp() + "/Weather.txt");
}

std::string read_test_source(const std::string& name)
{
    return TestFolders::read_file(std::string(WEATHER_TEST_DATA) + "/skin/" + name);
}
