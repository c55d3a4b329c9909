#pragma once
// One forecast day on a weather page: a label ("Today", "Tomorrow" or the short date), the full
// weekday name, the high and the low temperature and the condition picture, built from the skin
// node "WeatherLine". The page owns its lines and places them under its current conditions.

#include "fetcher/Forecast.h"
#include "skin/Node.h"

class ImageWidget;
class Properties;
class TextWidget;
class WeatherSettings;

class WeatherLine final : public Node {
public:
    static constexpr char16_t SKIN_NODE[] = u"WeatherLine";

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

    // "Today", "Tomorrow" or the short date of `day` counted from `today` (times of day ignored).
    static String day_label_text(Properties& properties, DateTime day, DateTime today);

private:
    ForecastDay m_day;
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
