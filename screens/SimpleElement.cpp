#include "screens/SimpleElement.h"

#include "screens/RequiredNode.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"
#include "weather/CityDatabase.h"

#include <algorithm>
#include <utility>

SimpleElement::SimpleElement(const CityDatabase& database, Properties& properties, String damaged_notice)
    : m_database(database)
    , m_damaged_notice(std::move(damaged_notice))
{
    load_required_skin_node(*this, properties, SKIN_NODE);
    m_text = &required_child<TextWidget>(*this, u"text");
}

void SimpleElement::bind_item(VListWidget&)
{
    const int position = item_index();
    m_text->set_visible(true);
    if (position >= 0 && static_cast<size_t>(position) < m_database.matches().size()) {
        // A city found by another of its names shows that name right beside its own, where a
        // narrow row does not cut it off, so the user sees why it is listed:
        // "Munich (München), Bavaria, Germany".
        const auto at = static_cast<uint32_t>(position);
        String text(m_database.match(at).second);
        StringView other = m_database.matched_other_name(at);
        if (!other.empty())
            text.insert(std::min(text.find(u','), text.size()), u" (" + String(other) + u")");
        m_text->set_text(text);
    } else
        m_text->set_text(m_database.damaged() ? m_damaged_notice : String());
}
