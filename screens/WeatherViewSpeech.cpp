// What a weather page says to a screen reader: the page in words, with the condition pictures
// named in the user's language.

#include "screens/WeatherView.h"

#include "fetcher/Forecast.h"
#include "runtime/LanguageTable.h"
#include "skin/ImageWidget.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"
#include "weather/WeatherSettings.h"

#include <string>

namespace {

// A translation equal to its key is taken as missing, and the English words stand in, so a screen
// reader never hears a raw key such as "SpokenHigh".
String translated(Properties& properties, StringView key, StringView english)
{
    String text = translate(properties, key);
    return text == key ? String(english) : text;
}

// The separator goes in only between two non-empty parts, so callers can pass texts that may be
// empty without leaving a stray comma at the start or in the middle.
void append_part(String& sentence, StringView part, StringView separator)
{
    if (part.empty())
        return;
    if (!sentence.empty())
        sentence += separator;
    sentence += part;
}

}

String WeatherView::condition_name(Properties& properties, int32_t code)
{
    // Names exist for codes 0 to 47 only; any other code is spoken as not available without a
    // lookup of its own.
    if (code < 0 || code > 47)
        return translated(properties, u"ConditionNotAvailable", u"Not available");
    // Code 5 gives the key "Condition5". If the lookup hands the key back, the name falls back to
    // the same words as a code out of range.
    String key = u"Condition" + widen(std::to_string(code).c_str());
    String name = translate(properties, key);
    return name == key ? translated(properties, u"ConditionNotAvailable", u"Not available") : name;
}

String WeatherView::spoken_temperature(Properties& properties, StringView shown)
{
    // Replaces the first degree sign by a space and the word: "21°" becomes "21 degrees" in
    // English. Text without the sign is returned unchanged.
    size_t sign = shown.find(u'\u00B0');
    if (sign == StringView::npos)
        return String(shown);
    String spoken(shown.substr(0, sign));
    spoken += u' ';
    spoken += translated(properties, u"SpokenDegrees", u"degrees");
    spoken += shown.substr(sign + 1);
    return spoken;
}

String WeatherView::spoken_line(const WeatherLine& line) const
{
    String words;
    append_part(words, line.weekday().text(), u", ");
    append_part(words, condition_name(m_properties, line.day().code), u", ");
    // The number decides whether a temperature is spoken, the shown text how. The check is needed
    // because the word "high" makes the part non-empty, so append_part would not drop it.
    if (line.day().high != NO_TEMPERATURE)
        append_part(words, translated(m_properties, u"SpokenHigh", u"high") + u" " + spoken_temperature(m_properties, line.high().text()), u", ");
    if (line.day().low != NO_TEMPERATURE)
        append_part(words, translated(m_properties, u"SpokenLow", u"low") + u" " + spoken_temperature(m_properties, line.low().text()), u", ");
    return words;
}

String WeatherView::spoken_summary() const
{
    String words;
    append_part(words, m_name_text->text(), u", ");
    // On a promotion page the temperature text is spoken as it stands, and the condition and the
    // forecast lines are left out.
    if (m_promotion) {
        append_part(words, m_temperature_text->text(), u", ");
        append_part(words, m_update_text->text(), u", ");
        return words;
    }
    append_part(words, spoken_temperature(m_properties, m_temperature_text->text()), u", ");
    if (m_storage_index < m_settings.size())
        append_part(words, condition_name(m_properties, m_settings.city(m_storage_index).code), u", ");
    append_part(words, m_update_text->text(), u", ");
    // The semicolon sets the days apart, as the parts within a day are joined by commas.
    for (const auto& line : m_lines)
        append_part(words, spoken_line(*line), u"; ");
    return words;
}

void WeatherView::describe_accessible(AccessibleInfo& info) const
{
    // TreeReader lists a page tab even when it is not drawn. The whole summary is its name, so
    // changed weather changes the name, which announcement_between compares.
    info.role = AccessibleRole::PageTab;
    info.name = spoken_summary();
}

void WeatherView::accessible_children(std::vector<AccessibleChild>& children) const
{
    // The current weather in the order it is read: the city, the temperature, the condition
    // (the picture, in words) and the last update; then whatever else the skin shows on the page,
    // and the forecast lines, one label each.
    for (const Node* text : { static_cast<const Node*>(m_name_text), static_cast<const Node*>(m_temperature_text) })
        children.push_back(AccessibleChild { text, Point {}, 0, {} });
    // The name given here makes TreeReader record the picture as a label with these words.
    if (!m_promotion && m_storage_index < m_settings.size())
        children.push_back(AccessibleChild { m_image, Point {}, 0, condition_name(m_properties, m_settings.city(m_storage_index).code) });
    children.push_back(AccessibleChild { m_update_text, Point {}, 0, {} });
    // Comes after the texts above: TreeReader records a node once, at its first place, so nodes
    // repeated here do not disturb the reading order.
    Node::accessible_children(children);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const WeatherLine& line = *m_lines[i];
        // TreeReader adds the node's own position to the offset. Subtracting it here cancels it
        // out, so the line's bounds start at exactly this point.
        Point at = position() + line_position(i);
        children.push_back(AccessibleChild { &line, at - line.position(), 0, spoken_line(line) });
    }
}
