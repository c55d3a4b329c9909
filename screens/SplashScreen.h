#pragma once
// The splash screen and the program's deferred start-up. The splash is built from the node
// "Splash" of the small splash skin and pushed as an overlay; once it has finished appearing
// (the application's dim level has come down to 128), its tick loads the language dictionary,
// the main skin, the settings and the main screen behind it, pushes the main screen and takes
// itself off the stack. It owns what it loaded, and destroys it in reverse order.

#include "skin/Node.h"
#include "skin/Properties.h"
#include "skin/SkinListener.h"

#include <memory>

class FormMain;
class WeatherSettings;

class SplashScreen final : public Node, public SkinListener {
public:
    static constexpr char16_t APPLICATION_NAME[] = u"Weather";
    static constexpr char16_t SPLASH_SKIN[] = u"%app_path%/skins/bin/splash.skin";
    static constexpr char16_t MAIN_SKIN[] = u"%app_path%/skins/bin/default.skin";
    static constexpr char16_t SKIN_NODE[] = u"Splash";
    static constexpr char16_t NO_LANGUAGES[] = u"No languages, please reinstall\n"
                                               u"\u041d\u0435 \u043d\u0430\u0439\u0434\u0435\u043d\u044b "
                                               u"\u044f\u0437\u044b\u043a\u043e\u0432\u044b\u0435 "
                                               u"\u0444\u0430\u0439\u043b\u044b, \u043d\u0443\u0436\u043d\u0430 "
                                               u"\u043f\u0435\u0440\u0435\u0443\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430\n";
    static constexpr char16_t NO_SKINS_KEY[] = u"NoSkins";
    // The dim level at which the splash has finished appearing.
    static constexpr int GO_AHEAD_LEVEL = 128;

    // Builds the splash from "Splash" (tavlo::NodeNotFoundInSkin without it) and shows it.
    explicit SplashScreen(Properties& splash_properties);
    ~SplashScreen() override;

    void tick(double seconds) override;
    void on_reload_skin(Properties& properties) override;

    WeatherSettings* settings() const { return m_settings.get(); }
    FormMain* main_screen() const { return m_main.get(); }
    Properties& main_properties() { return m_main_properties; }

private:
    // The start-up behind the splash; runs once.
    void start_up();
    // Takes the splash away, shows `text` in a message box and ends the program.
    void give_up(const String& text);

    Properties m_main_properties;
    std::unique_ptr<WeatherSettings> m_settings;
    std::unique_ptr<FormMain> m_main;
    bool m_started { false };
};

// The "NoSkins" text of `dictionary`; without one (or when it has not been loaded yet), of the
// dictionary loaded for it now (the built-in two-line text when no language file loads either).
String no_skins_text(const LanguageTable* dictionary);

// One numbered start-up line of the log: the tick count, then `text` (which starts with a space).
void log_start_up_step(const char* text);

// A plain OK box with the caption "Weather" over the program's window, and the text on
// standard error (where no desktop can show the box).
void show_message_box(const String& text);
