#pragma once
// Pictures compared with the golden images in tests/golden/<folder>/<name>.png. A picture that
// differs is written beside its golden image as <name>_err.png, to be looked at; with
// WEATHER_UPDATE_GOLDEN=1 in the environment the picture becomes the golden image instead.

#include "render/PixelBuffer.h"

#include <string>

// Empty when the picture matches its golden image (or was written as the new one); otherwise
// what differs and where to look.
std::string golden_image_mismatch(const std::string& folder, const std::string& name, const PixelBuffer& picture);

// The same check as a test failure (the test goes on).
void check_golden(const std::string& folder, const std::string& name, const PixelBuffer& picture);
