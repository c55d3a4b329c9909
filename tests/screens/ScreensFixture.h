#pragma once
// What the screens' tests share: the program in folders of the test's own on SDL's dummy video
// driver, with the screens' test skin and an English dictionary in its program folder, a
// request queue of the test's own, and cities written as settings.xml and forecast files.

#include "fetcher/Forecast.h"
#include "render/PixelBuffer.h"
#include "shell/Application.h"
#include "skin/Properties.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TestFolders.h"
#include "weather/WeatherSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FormMain;

class ScreensTest : public ::testing::Test {
protected:
    ScreensTest();
    ~ScreensTest() override;

    // A city with a forecast of `days` days from today, made `age_minutes` ago.
    static City city(const char* name, const char* code, int temp, int condition, int days, int age_minutes = 10);
    // settings.xml with these cities, and a forecast file for each.
    void write_cities(const std::vector<City>& cities);

    // The shipped skin and its pictures in place of the test skin (before start()).
    void use_shipped_skin();
    // The shipped English texts in place of the test dictionary (before start()), for pictures a
    // person reads.
    void use_shipped_language();
    // The application at `width` x `height` (96 dpi: one design pixel is one pixel), the main
    // skin and the dictionary loaded, the settings read, the node types registered.
    void start(int width = 240, int height = 320);
    // Ends what start() and show_main() made, so a test can start again.
    void stop();
    // The main screen on top of the stack, as the splash leaves it.
    FormMain& show_main();
    // Time steps of 40 ms.
    void tick(int steps = 1);
    std::unique_ptr<PixelBuffer> render_frame();

    TestFolders folders;
    std::unique_ptr<tavlo::Application> application;
    std::unique_ptr<Properties> properties;
    std::unique_ptr<WeatherSettings> settings;
    std::unique_ptr<FormMain> main_screen;

private:
    std::string m_queue_name;
    bool m_registered { false };
};
