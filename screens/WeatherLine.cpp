/*
 * Turns one forecast day into a row of skin widgets. The constructor loads the skin node, finds
 * its texts and picture in it, and fills them, keeping the label both with and without its year.
 * Later show() only rewords the row, and WeatherView alternates it with width_needed() until it
 * finds a form that fits. WeatherView calls widen_temperatures() on new rows before that
 * measuring.
 */
#include "screens/WeatherLine.h"

#include "runtime/LanguageTable.h"
#include "runtime/String.h"
#include "screens/RequiredNode.h"
#include "skin/ImageWidget.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"
#include "weather/WeatherSettings.h"

#include <string>
#include <utility>

namespace {

// Midnight of the local calendar day of `time`.
int64_t day_number(DateTime time)
{
    // Clearing the time first makes the result depend on the date alone: 23:50 and 00:10 the next
    // day differ by 1, not 0.
    CalendarFields fields = time.to_fields();
    fields.hour = 0;
    fields.minute = 0;
    fields.seconds = 0;
    return DateTime::from_fields(fields).ticks() / (24 * DateTime::TICKS_PER_HOUR);
}

}

const ImageWidget& condition_picture_holder(const Node& node, int32_t code)
{
    // The check comes before the name is built, so code 47 asks for "image47" while 48 and -1 both
    // ask for "imagebad".
    if (code < 0 || code > 47)
        return required_child<ImageWidget>(node, u"imagebad");
    return required_child<ImageWidget>(node, u"image" + widen(std::to_string(code)));
}

String WeatherLine::day_label_text(Properties& properties, DateTime day, DateTime today, bool year)
{
    // Only 0 and 1 have words; a day already past gives a negative difference and shows as a date.
    int64_t difference = day_number(day) - day_number(today);
    if (difference == 0)
        return translate(properties, u"Today", u"Today");
    if (difference == 1)
        return translate(properties, u"Tomorrow", u"Tomorrow");
    return year ? day.format_date(false) : day.format_numeric_day_month();
}

WeatherLine::WeatherLine(Properties& properties, const WeatherSettings& settings, const ForecastDay& day, DateTime today)
    : m_day(day)
{
    load_required_skin_node(*this, properties, SKIN_NODE);
    m_dtext1 = &required_child<TextWidget>(*this, u"dtext1");
    m_dtext2 = &required_child<TextWidget>(*this, u"dtext2");
    m_ttext1 = &required_child<TextWidget>(*this, u"ttext1");
    m_ttext2 = &required_child<TextWidget>(*this, u"ttext2");
    m_wimage = &required_child<ImageWidget>(*this, u"wimage");
    for (TextWidget* text : { m_dtext1, m_dtext2, m_ttext1, m_ttext2 })
        text->set_visible(true);

    m_label = day_label_text(properties, day.date, today);
    m_label_without_year = day_label_text(properties, day.date, today, false);
    int64_t difference = day_number(day.date) - day_number(today);
    m_label_is_word = difference == 0 || difference == 1;
    m_dtext1->set_text(m_label);
    // Kept because show() sets this border to 0 while the weekday is hidden and needs the skin's
    // value to restore it.
    m_label_gap = m_dtext1->border_min().x;
    m_dtext2->set_text(day_name(day.date.day_of_week(), true));
    // Without a temperature the text from the skin stays.
    if (day.high != NO_TEMPERATURE)
        m_ttext1->set_text(settings.format_temperature(day.high));
    if (day.low != NO_TEMPERATURE)
        m_ttext2->set_text(settings.format_temperature(day.low));
    const ImageWidget& holder = condition_picture_holder(*this, day.code);
    m_wimage->set_picture(holder.picture());
    m_picture_source = &holder;
}

void WeatherLine::show(Form form)
{
    m_form = form;
    int weekday = m_day.date.day_of_week();
    m_dtext2->set_text(form == Form::ShortestWeekday ? shortest_day_name(weekday) : day_name(weekday, form == Form::Full));
    m_dtext1->set_text(form >= Form::DayAndMonth ? m_label_without_year : m_label);
    // This relies on the order of Form: ShortestWeekday comes after WordAlone, so it hides the
    // weekday beside "Today" as well.
    bool shown = !(form >= Form::WordAlone && m_label_is_word);
    if (m_dtext2->visible() != shown) {
        m_dtext2->set_visible(shown);
        // The table gives a hidden child no room: the label moves to the line's start, without
        // the gap that parts it from the weekday.
        Point border = m_dtext1->border_min();
        m_dtext1->set_borders(Point { shown ? m_label_gap : 0, border.y }, m_dtext1->border_max());
        m_dtext2->invalidate_layout();
    }
}

int WeatherLine::width_needed()
{
    return horizontal_measure().preferred;
}

void WeatherLine::widen_temperatures(int high, int low)
{
    for (auto [text, width] : { std::pair { m_ttext1, high }, std::pair { m_ttext2, low } }) {
        Point design = text->design_size();
        // Columns only grow: a design width of 40 stays 40 when 36 is asked for.
        if (design.x >= width)
            continue;
        text->set_design_size(Point { width, design.y });
        text->invalidate_layout();
    }
}
