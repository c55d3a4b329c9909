/*
 * Fills one list row from the city settings and passes presses on its buttons to the owning
 * FormItems. The owner keeps whether a confirmation is open for an index, so bind_item can restore
 * the whole row from its current index, and a press only animates what the owner answers.
 */
#include "screens/CityListElement.h"

#include "screens/FormItems.h"
#include "screens/RequiredNode.h"
#include "skin/ButtonWidget.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"
#include "weather/WeatherSettings.h"

CityListElement::CityListElement(FormItems& owner, Properties& properties)
    : m_owner(owner)
{
    // Comes first, because the lookups below search the children this load gives the row.
    load_required_skin_node(*this, properties, SKIN_NODE);
    m_text = &required_child<TextWidget>(*this, u"text");
    m_delete = &required_child<ButtonWidget>(*this, u"btnDel");
    m_confirm = &required_child<ButtonWidget>(*this, u"btnDelF");
    m_move = &required_child<ButtonWidget>(*this, u"btnMove");
    for (ButtonWidget* button : { m_delete, m_confirm, m_move })
        button->set_listener(this);
    m_confirm->set_visible(false);
}

void CityListElement::bind_item(VListWidget&)
{
    const int index = item_index();
    String name;
    WeatherSettings& settings = WeatherSettings::instance();
    // The row index is bounded by the real city count, then mapped to a storage index. An index
    // outside that range leaves the name empty, which hides the row's parts.
    if (index >= 0 && static_cast<size_t>(index) < settings.real_city_count())
        name = settings.city(settings.storage_index(static_cast<size_t>(index))).city;
    const bool shown = !name.empty();
    for (Node* node : { static_cast<Node*>(m_text), static_cast<Node*>(m_delete), static_cast<Node*>(m_confirm),
             static_cast<Node*>(m_move) })
        node->set_visible(shown);
    if (!shown)
        return;
    // Has to follow the loop, which has just shown the confirmation along with the other parts.
    m_confirm->set_visible(m_owner.confirmation_shown(index));
    m_text->set_text(name);
}

void CityListElement::hide_confirmation()
{
    m_confirm->set_visible_animated(false);
    invalidate_layout();
}

bool CityListElement::clicked(ButtonWidget& button, Point)
{
    const int index = item_index();
    if (index < 0)
        return true;
    if (&button == m_delete) {
        bool confirm = m_owner.toggle_confirmation(index);
        m_confirm->set_visible_animated(confirm);
        invalidate_layout();
    } else if (&button == m_confirm) {
        m_owner.confirm_delete(index);
    }
    // The handle does nothing by itself: the list drags the row from a pen-down on it.
    return true;
}
