// One page of the page strip. In order: building the page from the skin (a city's page or the
// promotion page) and the promotion page's buttons; the texts a page shows; keeping the city
// fresh on the ticks (the refresh policy does the deciding); the last-update line and why a
// fetch failed; the forecast lines, fitted and placed under the current conditions; drawing.

#include "screens/WeatherView.h"

#include "runtime/LanguageTable.h"
#include "runtime/Log.h"
#include "runtime/ExecuteFile.h"
#include "runtime/Registry.h"
#include "screens/RequiredNode.h"
#include "skin/ButtonWidget.h"
#include "skin/ImageWidget.h"
#include "skin/Layout.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"
#include "weather/RefreshPolicy.h"
#include "weather/WeatherSettings.h"

#include <algorithm>
#include <limits>

namespace {

// The bottom edge of a descendant relative to `ancestor` (node positions are those of the
// whole tree, not of the parent).
int bottom_in(const Node& node, const Node& ancestor)
{
    // With the node at y 150, 30 tall, and the ancestor at y 100, the result is 80.
    return node.position().y + node.size().height - ancestor.position().y;
}

}

// The kind of page is settled here once; set_storage_index does not change it. The bounds check
// comes first so that city() is asked only for an existing entry. An index past the end builds a
// city page, which refresh_view then leaves as the skin made it.
WeatherView::WeatherView(Properties& properties, WeatherSettings& settings, size_t storage_index)
    : m_properties(properties)
    , m_settings(settings)
    , m_storage_index(storage_index)
    , m_promotion(storage_index < settings.size() && WeatherSettings::is_promotion_entry(settings.city(storage_index)))
{
    load_required_skin_node(*this, properties, m_promotion ? StringView(PROMOTION_SKIN_NODE) : StringView(SKIN_NODE));
    m_temperature_text = &required_child<TextWidget>(*this, u"wtext");
    m_name_text = &required_child<TextWidget>(*this, u"ctext");
    m_update_text = &required_child<TextWidget>(*this, u"mtext");
    m_image = &required_child<ImageWidget>(*this, u"image");
    // Optional, unlike the nodes above: it may be null, and shown_line_count then uses the page's
    // height as the limit.
    m_credit = find(u"credit");
    if (m_promotion) {
        m_download = &required_child<ButtonWidget>(*this, u"btnDwnld");
        m_site = &required_child<ButtonWidget>(*this, u"btnIwin");
        m_download->set_listener(this);
        m_site->set_listener(this);
        // A button that leads nowhere is not offered: the deployment sets the addresses.
        m_download->set_visible(!address_of(INSTALLER_ADDRESS_VALUE).empty());
        m_site->set_visible(!address_of(SITE_ADDRESS_VALUE).empty());
        m_name_text->set_text(translate(properties, PROMOTION_TITLE_KEY, PROMOTION_TITLE));
        m_temperature_text->set_text(translate(properties, PROMOTION_OFFER_KEY, PROMOTION_OFFER));
        m_update_text->set_text(translate(properties, PROMOTION_NOTE_KEY, PROMOTION_NOTE));
    }
    m_name_text->set_visible(true);
    m_temperature_text->set_visible(true);
    // Must be read before reload_weather, whose callback can run refresh_view and overwrite the
    // text with a temperature.
    m_no_temperature_text = m_temperature_text->text();
    reload_weather(m_settings, m_storage_index, [this] { refresh_view(); });
}

WeatherView::~WeatherView() = default;

bool WeatherView::clicked(ButtonWidget& button, Point)
{
    // On a city page both button pointers are null, so neither branch is taken.
    if (&button == m_download)
        open_address(INSTALLER_ADDRESS_VALUE);
    else if (&button == m_site)
        open_address(SITE_ADDRESS_VALUE);
    return true;
}

String WeatherView::address_of(StringView value)
{
    String address;
    reg_get_string(APPLICATION_KEY, String(value), address);
    return address;
}

void WeatherView::open_address(StringView value)
{
    // Read again at each click, so an address changed after the page was built is the one that
    // opens.
    String address = address_of(value);
    if (address.empty()) {
        get_log() << u"WeatherView: no address in " << value << u"\n";
        return;
    }
    // The browser gets web addresses only (execute_file refuses anything else).
    execute_file(u"iexplore.exe", address);
}

String WeatherView::display_name(StringView city)
{
    size_t comma = city.find(u',');
    size_t parenthesis = city.find(u'(');
    // "Paris (Texas), US" has its "(" at 6, before the comma, so 5 characters remain: "Paris". A
    // "(" at the very start gives an empty name; without that case 0 - 1 would wrap round and keep
    // the whole string.
    if (parenthesis != StringView::npos && (comma == StringView::npos || parenthesis < comma))
        return String(city.substr(0, parenthesis == 0 ? 0 : parenthesis - 1));
    if (comma != StringView::npos)
        return String(city.substr(0, comma));
    return String(city);
}

String WeatherView::last_update_text(Properties& properties, DateTime request_date, DateTime now)
{
    // A date that is not available is 1601, centuries back.
    int32_t request_year = request_date.is_available() ? request_date.to_fields().year : 1601;
    // Only the year numbers are compared: in 2024 a date in 2022 still shows, while 31 December
    // 2021 already counts as no update.
    if (now.to_fields().year - request_year < 3)
        return translate(properties, u"LastUpdate", u"Last update: ") + request_date.format_day_month(true)
            + u", " + request_date.format_time(platform::TimeForm::HoursMinutes);
    return translate(properties, u"NoUpdate", u"No update");
}

void WeatherView::refresh_view()
{
    if (m_promotion || m_storage_index >= m_settings.size())
        return;
    const City& city = m_settings.city(m_storage_index);
    get_log() << "WeatherView::refresh_view() " << city.city << "\n";

    m_lines.clear();
    // One moment serves the labels, the update line and m_shown_date, so they agree even when
    // midnight passes during the refresh.
    DateTime now = DateTime::now();
    for (size_t i = 0; i < city.days.size() && i < MAX_LINES; ++i)
        m_lines.push_back(std::make_unique<WeatherLine>(m_properties, m_settings, city.days[i], now));
    // Comes before size_lines, so that the lines are fitted with their final column widths.
    align_temperatures();
    // The page's width has usually not changed, so without this reset size_lines would skip
    // fitting the new lines.
    m_fitted_width = -1;

    m_name_text->set_text(display_name(city.city));
    // A forecast without the current temperature (days only) shows the skin's own text, not
    // the temperature of the forecast before it.
    m_temperature_text->set_text(city.temp != NO_TEMPERATURE ? m_settings.format_temperature(city.temp) : m_no_temperature_text);
    const ImageWidget& holder = condition_picture_holder(*this, city.code);
    m_image->set_picture(holder.picture());
    m_picture_source = &holder;
    show_update_line(city, now);
    m_shown_date = date_number(now);

    m_refreshed = true;
    size_lines();
    invalidate();
    get_log() << "WeatherView::refresh_view() request_date=" << city.request_date.to_text() << " stop \n";
    get_log() << "WeatherView::refresh_view() " << city.city << " stop \n";
}

void WeatherView::life_cycle(double seconds)
{
    // Calls the base class by name: a plain tick() would come straight back here.
    Node::tick(seconds);
    if (!m_promotion)
        pick_up_requested_forecast(m_settings, m_storage_index, [this] { refresh_view(); });
    // Run on each tick, so a page that was resized gets its lines fitted and sized without a
    // separate notice.
    size_lines();
}

void WeatherView::refresh_if_stale()
{
    // The leading :: reaches the refresh policy's function, which the member of the same name
    // would otherwise hide.
    if (!m_promotion)
        ::refresh_if_stale(m_settings, m_storage_index, [this] { refresh_view(); });
}

double WeatherView::seconds_until_stale() const
{
    // The promotion page has no forecast to go stale, hence infinity.
    return m_promotion ? std::numeric_limits<double>::infinity() : ::seconds_until_stale(m_settings, m_storage_index);
}

int32_t WeatherView::date_number(DateTime when)
{
    CalendarFields fields = when.to_fields();
    // 9 March 2024 becomes 20240309; a real date is never 0, which leaves 0 free to mean that no
    // lines were made yet.
    return fields.year * 10000 + fields.month * 100 + fields.day;
}

void WeatherView::watch_clock(int32_t today, bool clock_jumped)
{
    if (m_promotion)
        return;
    if (clock_jumped)
        refresh_if_stale();
    // A new date rebuilds the lines from the stored record, which moves "Today" and "Tomorrow" on;
    // it does not itself ask for a fetch. refresh_view then stores the new date, so this does not
    // repeat on the next look.
    if (m_shown_date != 0 && today != m_shown_date) {
        get_log() << "WeatherView::life_cycle the date is now " << today << "\n";
        refresh_view();
    }
}

String WeatherView::failure_text(Properties& properties, const FetchFailure& failure)
{
    switch (failure.reason) {
    case FetchFailureReason::NoConnection:
        return translate(properties, u"FailedNoConnection", u"Update failed: no connection");
    case FetchFailureReason::ServerError:
        // A status of 0 means there is no number to show, and the phrase stands alone.
        return translate(properties, u"FailedServerError", u"Update failed: server error")
            + (failure.status != 0 ? u" " + widen(std::to_string(failure.status)) : String());
    case FetchFailureReason::TimedOut:
        return translate(properties, u"FailedTimedOut", u"Update failed: no answer");
    case FetchFailureReason::NotAFeed:
        return translate(properties, u"FailedNotAFeed", u"Update failed: not a forecast");
    case FetchFailureReason::NoSuchCity:
        return translate(properties, u"FailedNoSuchCity", u"Update failed: unknown city");
    }
    // Reached only by a value outside the cases above.
    return String();
}

void WeatherView::show_update_line(const City& city, DateTime now)
{
    String usual = last_update_text(m_properties, city.request_date, now);
    // Both are emptied first: after a successful fetch an empty reason tells fit_update_line to
    // leave the usual text alone when the width changes.
    m_update_reason.clear();
    m_update_both.clear();
    if (!city.fetch_failure) {
        m_update_text->set_text(usual);
        return;
    }
    // The "NoUpdate" phrase stands for having no forecast time worth showing. In that case
    // m_update_both stays empty and only the reason can be shown.
    m_update_reason = failure_text(m_properties, *city.fetch_failure);
    // With a forecast on the page its time stays in front, as long as the line fits.
    if (usual != translate(m_properties, u"NoUpdate", u"No update"))
        m_update_both = usual + u" \u00B7 " + m_update_reason;
    fit_update_line(size().width);
}

void WeatherView::fit_update_line(int width)
{
    if (m_update_reason.empty())
        return;
    // The text has to be set before it can be measured; if it proves too wide, the last line
    // replaces it with the reason. A page without a width yet also gets the reason alone.
    if (!m_update_both.empty() && width > 0) {
        m_update_text->set_text(m_update_both);
        if (m_update_text->horizontal_measure().preferred <= width)
            return;
    }
    m_update_text->set_text(m_update_reason);
}

double WeatherView::idle_tick_period() const
{
    double period = Node::idle_tick_period();
    // Only ever shortens the period: a base period below FILE_LOOK_PERIOD is kept.
    if (!m_promotion && waits_for_requested_forecast(m_settings, m_storage_index))
        period = std::min(period, FILE_LOOK_PERIOD);
    return period;
}

void WeatherView::size_lines()
{
    // Each line is as wide as the page and at least a twentieth of its height tall.
    int width = size().width;
    int least_height = size().height / 20;
    // Fitting measures every line in up to five forms, so it runs only when the width changes or
    // the lines are new. While the width is still 0 m_fitted_width stays as it is, and a later
    // tick does the fitting.
    if (width != m_fitted_width && width > 0) {
        fit_lines(width);
        fit_update_line(width);
    }
    for (auto& line : m_lines) {
        // All lines are set at 0, 0; draw moves each one by its line_position.
        set_x_width(*line, 0, width);
        set_y_height(*line, 0, std::max(line->design_size().y, least_height));
    }
}

// Two passes, since the widest text is known only after all lines are measured: highs needing 30,
// 42 and 36 pixels give a column of at least 42 in every line.
void WeatherView::align_temperatures()
{
    int high = 0;
    int low = 0;
    for (auto& line : m_lines) {
        high = std::max(high, line->high().horizontal_measure().preferred);
        low = std::max(low, line->low().horizontal_measure().preferred);
    }
    for (auto& line : m_lines)
        line->widen_temperatures(high, low);
}

void WeatherView::fit_lines(int width)
{
    using Form = WeatherLine::Form;
    // Stored before the search, so a width at which no form fits is not tried again on every tick.
    m_fitted_width = width;
    for (Form form : { Form::Full, Form::ShortWeekday, Form::DayAndMonth, Form::WordAlone, Form::ShortestWeekday }) {
        bool fits = true;
        for (auto& line : m_lines) {
            // Every line gets the form even after one has proved too wide; stopping early would
            // leave the lines in different forms. When no form fits, the last one tried stays.
            line->show(form);
            fits = fits && line->width_needed() <= width;
        }
        if (fits)
            return;
    }
}

Point WeatherView::line_position(size_t index) const
{
    // The lines start 2 pixels below the lowest of the name, the temperature and the picture.
    int top = std::max({ bottom_in(*m_name_text, *this), bottom_in(*m_temperature_text, *this), bottom_in(*m_image, *this) }) + 2;
    const WeatherLine& line = *m_lines.at(index);
    return Point { (size().width - line.size().width) / 2, top + static_cast<int>(index) * line.size().height };
}

size_t WeatherView::shown_line_count() const
{
    // Needed before line_position(0) and front(), which both require a line.
    if (m_lines.empty())
        return 0;
    // Node positions count from the whole tree, so the page's own y is taken off to compare with
    // line_position.
    const int limit = m_credit ? m_credit->position().y - position().y : size().height;
    const int top = line_position(0).y;
    const int height = m_lines.front()->size().height;
    size_t count = 0;
    // With top 120, height 30 and limit 200 the bottoms are 150, 180 and 210, so two lines are
    // shown. A line ending exactly on the limit still counts.
    while (count < m_lines.size() && top + static_cast<int>(count + 1) * height <= limit)
        ++count;
    return count;
}

void WeatherView::draw(RenderSurface& surface, Point offset)
{
    // The page's own nodes are drawn first, so the lines come on top of them.
    Node::draw(surface, offset);
    // A line that would run into the credit (and the bottom bar beneath it) is left out whole.
    const size_t shown = shown_line_count();
    for (size_t i = 0; i < shown; ++i)
        Node::draw_node(*m_lines[i], surface, offset + line_position(i));
}
