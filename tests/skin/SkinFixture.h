#pragma once
// What the skin tests share: a program folder of their own, skins compiled from sources in
// process by the real compiler, 16-bit BMP pictures written beside them, and the log read back.

#include "skin/Properties.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SkinFixture : public ::testing::Test {
protected:
    SkinFixture();

    // The folder the test skins and pictures go into.
    std::string skin_folder() const { return m_folders.app() + "/skins"; }

    // Compiles `source` into skin_folder()/name; fails the test on a compile error.
    std::string compile(const std::string& source, const std::string& name = "test.skin");
    std::vector<uint8_t> compile_image(const std::string& source);

    // Writes skin_folder()/name.bmp: a 16-bit bottom-up BMP of one colour.
    void write_bmp(const std::string& name, int width, int height, uint16_t pixel = 0x07E0);
    // Writes skin_folder()/name.bmp, a 16-bit BMP (top-down unless told otherwise) whose pixels
    // come from `pixel`(x, y).
    void write_picture(const std::string& name, int width, int height, const std::function<uint16_t(int, int)>& pixel,
        bool top_down = true);

    static DisplayInfo display(int dpi = 96);

    void enable_log();
    // The log so far, as UTF-8.
    std::string log_text();

    TestFolders m_folders;
};

// Reads one of the sources in tests/data/skin.
std::string read_test_source(const std::string& name);
