/*
 * Compares a picture with its stored PNG pixel by pixel and reports the result as text, empty for
 * success. The environment is asked first, because in update mode the picture is written as the
 * new golden image and nothing is compared. Otherwise each kind of mismatch leaves the picture
 * beside the golden one, and a match removes such a leftover. check_golden() turns a non-empty
 * text into a non-fatal test failure.
 */
#include "tests/support/GoldenImage.h"

#include "render/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::string golden_image_mismatch(const std::string& folder_name, const std::string& name, const PixelBuffer& picture)
{
    const std::string folder = std::string(WEATHER_TEST_GOLDEN) + "/" + folder_name;
    const std::string golden = folder + "/" + name + ".png";
    const std::string mismatch = folder + "/" + name + "_err.png";
    std::error_code ignored;
    const char* update = std::getenv("WEATHER_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(folder, ignored);
        std::filesystem::remove(mismatch, ignored);
        return write_png(golden, picture) ? "" : "cannot write " + golden;
    }
    auto expected = read_png_565(golden);
    if (!expected) {
        write_png(mismatch, picture);
        return "no golden image " + golden + " (WEATHER_UPDATE_GOLDEN=1 makes it; look at it first)";
    }
    // Sizes must agree before the loops, which use the picture's coordinates on both images.
    if (expected->size() != picture.size()) {
        write_png(mismatch, picture);
        return name + " has another size than " + golden + "; see " + mismatch;
    }
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            differing += expected->at(x, y) != picture.at(x, y);
    }
    if (differing == 0) {
        std::filesystem::remove(mismatch, ignored);
        return "";
    }
    write_png(mismatch, picture);
    return std::to_string(differing) + " pixels of " + name + " differ from " + golden + "; see " + mismatch;
}

void check_golden(const std::string& folder, const std::string& name, const PixelBuffer& picture)
{
    std::string mismatch = golden_image_mismatch(folder, name, picture);
    if (!mismatch.empty())
        ADD_FAILURE() << mismatch;
}
