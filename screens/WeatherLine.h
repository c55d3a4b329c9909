#pragma once
// One forecast day on a weather page: a label ("Today", "Tomorrow" or the short date), the full
// weekday name, the high and the low temperature and the condition picture, built from the skin
// node "WeatherLine". The page owns its lines and places them under its current conditions,
// and keeps their columns in step: one weekday form and one width per temperature column for
// all of its lines.

#include "fetcher/Forecast.h"
#include "skin/Node.h"

class ImageWidget;
class Properties;
class TextWidget;
class WeatherSettings;

class WeatherLine final : public Node {
public:
    static constexpr char16_t SKIN_NODE[] = u"WeatherLine";

    // How much of the day the line spells out, from the most to the least: the full weekday
    // and the label; the weekday abbreviated ("Wed"); the label's date without its year as
    // well; no weekday at all beside "Today" and "Tomorrow"; and the shortest weekday names.
    enum class Form { Full, ShortWeekday, DayAndMonth, WordAlone, ShortestWeekday };

    // Builds the line for `day`; `today` is the calendar day the labels are counted from.
    WeatherLine(Properties& properties, const WeatherSettings& settings, const ForecastDay& day, DateTime today);

    const ForecastDay& day() const { return m_day; }
    TextWidget& day_label() const { return *m_dtext1; }
    TextWidget& weekday() const { return *m_dtext2; }
    TextWidget& high() const { return *m_ttext1; }
    TextWidget& low() const { return *m_ttext2; }
    ImageWidget& picture() const { return *m_wimage; }
    // The picture holder the condition picture was copied from.
    const Node* picture_source() const { return m_picture_source; }

    void show(Form form);
    Form form() const { return m_form; }
    // The width at which every text of the line shows whole.
    int width_needed();
    // Makes the two temperature columns at least `high` and `low` pixels wide.
    void widen_temperatures(int high, int low);

    // "Today", "Tomorrow" or the short date of `day` counted from `today` (times of day ignored);
    // the date as day and month alone when `year` is false.
    static String day_label_text(Properties& properties, DateTime day, DateTime today, bool year = true);

private:
    ForecastDay m_day;
    Form m_form { Form::Full };
    // The label is "Today" or "Tomorrow", not a date.
    bool m_label_is_word { false };
    String m_label;
    String m_label_without_year;
    // The skin's gap between weekday and label.
    int m_label_gap { 0 };
    TextWidget* m_dtext1 { nullptr };
    TextWidget* m_dtext2 { nullptr };
    TextWidget* m_ttext1 { nullptr };
    TextWidget* m_ttext2 { nullptr };
    ImageWidget* m_wimage { nullptr };
    const Node* m_picture_source { nullptr };
};

// The picture holder of a condition code inside `node`: "image" + code for 0 ... 47, else
// "imagebad". Raises tavlo::NodeNotFound when the skin has no such holder.
const ImageWidget& condition_picture_holder(const Node& node, int32_t code);
