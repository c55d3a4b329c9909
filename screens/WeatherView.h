#pragma once
// One page of the main screen's page strip: for a city, its name, the current temperature and
// condition picture, the time of the last update and up to five forecast lines; for the
// promotion entry, the promotion page with its two buttons. The page keeps its city fresh: it
// asks for a fetch when it is built (reload_weather) and picks the new forecast file up on the
// ticks that follow (life_cycle).

#include "runtime/DateTime.h"
#include "screens/WeatherLine.h"
#include "skin/ButtonListener.h"
#include "skin/Node.h"

#include <cstddef>
#include <memory>
#include <vector>

struct City;
struct FetchFailure;
class ImageWidget;
class Properties;
class TextWidget;
class WeatherSettings;

class WeatherView final : public Node, private ButtonListener {
public:
    static constexpr char16_t SKIN_NODE[] = u"WeatherView";
    static constexpr char16_t PROMOTION_SKIN_NODE[] = u"AdvScreen";
    static constexpr size_t MAX_LINES = 5;
    // How often a page whose city waits for its forecast file looks for it, in seconds.
    static constexpr double FILE_LOOK_PERIOD = 0.1;
    // The promotion page's texts: the language file's keys, and the English texts shown when no
    // file defines them.
    static constexpr char16_t PROMOTION_TITLE_KEY[] = u"PromoTitle";
    static constexpr char16_t PROMOTION_TITLE[] = u"Works best with Tessaly - cutting-edge User Interface!";
    static constexpr char16_t PROMOTION_OFFER_KEY[] = u"PromoOffer";
    static constexpr char16_t PROMOTION_OFFER[] = u"Download free 14-day trial";
    static constexpr char16_t PROMOTION_NOTE_KEY[] = u"PromoNote";
    static constexpr char16_t PROMOTION_NOTE[] = u"Install Tessaly to remove this page";
    // Where the promotion page's buttons lead: web addresses (http or https) that the
    // deployment puts into these strings of the application key. While one is empty or missing
    // its button only logs.
    static constexpr char16_t INSTALLER_ADDRESS_VALUE[] = u"InstallerAddress";
    static constexpr char16_t SITE_ADDRESS_VALUE[] = u"SiteAddress";

    // Builds the page of the entry at `storage_index` and runs its refresh decision
    // (reload_weather of the refresh policy: a fetch request when its data is stale).
    WeatherView(Properties& properties, WeatherSettings& settings, size_t storage_index);
    ~WeatherView() override;

    size_t storage_index() const { return m_storage_index; }
    void set_storage_index(size_t index) { m_storage_index = index; }
    bool is_promotion() const { return m_promotion; }

    // Redraws the page from its city's record (nothing for the promotion page).
    void refresh_view();
    // The per-tick part: picks up a requested forecast file (or the end of a failed try) and
    // sizes the forecast lines.
    void life_cycle(double seconds);
    // What the strip saw when it looked at the clock this tick (once for all its pages): the
    // lines are shown again when the local date `today` (year * 10000 + month * 100 + day) is not
    // the one they were made for, and a clock that jumped (or a machine that resumed) gets the
    // refresh check at once.
    void watch_clock(int32_t today, bool clock_jumped);
    // The local date of `when` as watch_clock takes it.
    static int32_t date_number(DateTime when);
    // The refresh while the program runs: asks for the city again when its forecast is more
    // than an hour old and no request is out (the main screen calls it once a minute).
    void refresh_if_stale();
    // When refresh_if_stale would next ask (seconds_until_stale of the refresh policy).
    double seconds_until_stale() const;

    // Set by refresh_view; the strip clears it once it has marked itself for redraw.
    bool refreshed() const { return m_refreshed; }
    void clear_refreshed() { m_refreshed = false; }

    void tick(double seconds) override { life_cycle(seconds); }
    // While the city waits for its forecast file, the file is looked for every tenth of a second.
    double idle_tick_period() const override;
    void draw(RenderSurface& surface, Point offset) override;
    // To a screen reader the page is one page tab named by what it shows in words (the
    // condition pictures too): "London, +16 degrees, Cloudy, Last update: ...; Thursday, Cloudy,
    // high 16, low 9; ...". Its children are the texts, the condition and one label per line.
    // (WeatherViewSpeech.cpp)
    void describe_accessible(AccessibleInfo& info) const override;
    void accessible_children(std::vector<AccessibleChild>& children) const override;
    String spoken_summary() const;
    // The words of a condition code in the user's language ("Not available" outside 0 ... 47).
    static String condition_name(Properties& properties, int32_t code);
    // A shown temperature ("+16°") as it is read: "+16 degrees"; unchanged without a degree sign.
    static String spoken_temperature(Properties& properties, StringView shown);

    // The page's texts (skin nodes "ctext", "wtext" and "mtext"): the city's name, its
    // temperature and the last-update line; on the promotion page its title, offer and note.
    TextWidget& name_text() const { return *m_name_text; }
    TextWidget& temperature_text() const { return *m_temperature_text; }
    TextWidget& update_text() const { return *m_update_text; }
    ImageWidget& image() const { return *m_image; }
    const Node* picture_source() const { return m_picture_source; }
    const std::vector<std::unique_ptr<WeatherLine>>& lines() const { return m_lines; }
    // Where line i is drawn, relative to the page.
    Point line_position(size_t index) const;
    // How many of the lines are drawn: those that show whole above the credit (or the page's
    // bottom when the skin has no "credit"), in their order.
    size_t shown_line_count() const;

    // The city name a page shows: up to the first ",", or up to the character before a "("
    // that comes first, else the whole name.
    static String display_name(StringView city);
    // "Last update: " + day and month + ", " + time of day, or "No update" when the request date
    // lies three or more calendar years back (or is not available); the language file's
    // "LastUpdate" and "NoUpdate" translate the two phrases, and the date and time are those of
    // the language's locale ("Letzte Aktualisierung: 04. Januar, 10:25").
    static String last_update_text(Properties& properties, DateTime request_date, DateTime now);
    // Why the last try failed, in the user's language ("Update failed: server error 502").
    static String failure_text(Properties& properties, const FetchFailure& failure);

private:
    // One forecast line in words: "Thursday, Cloudy, high 16, low 9".
    String spoken_line(const WeatherLine& line) const;
    bool clicked(ButtonWidget& button, Point point) override;
    void press_changed(ButtonWidget&, Point, bool) override { }
    void dragged(ButtonWidget&, Point, Point, Point&) override { }
    void size_lines();
    // The last-update line: its usual text, or after a failed try the reason, behind the time
    // of the forecast still shown when the whole line fits the page.
    void show_update_line(const City& city, DateTime now);
    // The longer form when it fits `width`, else the reason alone (nothing without a failure).
    void fit_update_line(int width);
    // One width per temperature column, the widest of the lines.
    void align_temperatures();
    // The fullest form of the lines in which every line shows whole at this width, the same
    // for every line (the shortest when none fits).
    void fit_lines(int width);
    // Opens the address in the registry string `value` in the browser, or logs that it is not set.
    static void open_address(StringView value);
    // The registry string `value` under the application key ("" when it is not set).
    static String address_of(StringView value);

    Properties& m_properties;
    WeatherSettings& m_settings;
    size_t m_storage_index;
    bool m_promotion { false };
    TextWidget* m_name_text { nullptr };
    TextWidget* m_temperature_text { nullptr };
    TextWidget* m_update_text { nullptr };
    ImageWidget* m_image { nullptr };
    ButtonWidget* m_download { nullptr };
    ButtonWidget* m_site { nullptr };
    const Node* m_picture_source { nullptr };
    std::vector<std::unique_ptr<WeatherLine>> m_lines;
    // The data credit under the lines, when the skin has one.
    Node* m_credit { nullptr };
    // The page width the weekday form was chosen for; -1 for new lines.
    int m_fitted_width { -1 };
    bool m_refreshed { false };
    // What the skin shows where the temperature goes, for a city without one.
    String m_no_temperature_text;
    // The local date the lines were made for (year * 10000 + month * 100 + day).
    int32_t m_shown_date { 0 };
    // After a failed try: the reason, and the usual text with the reason behind it (empty
    // without a forecast to show).
    String m_update_reason;
    String m_update_both;
};
