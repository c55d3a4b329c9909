/*
 * Loading finds the edit, the hint and an optional clear button among the descendants and makes
 * this object the listener of the edit and the button. A text change reported by the edit switches
 * the visibility of the hint and the button and then goes on to the outer listener. A click on the
 * clear button empties the edit.
 */
#include "skin/LabelEditWidget.h"

#include "runtime/LanguageTable.h"
#include "skin/ButtonWidget.h"
#include "skin/NodeExceptions.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

namespace attribute = skin_vocabulary::attribute;

LabelEditWidget::~LabelEditWidget()
{
    // The base destructor deletes the children after this body, so they must stop reporting to
    // this object first.
    unbind();
}

void LabelEditWidget::unbind()
{
    // A listener that someone else has installed since then is left in place.
    if (m_edit && m_edit->listener() == this)
        m_edit->set_listener(nullptr);
    if (m_clear && m_clear->listener() == this)
        m_clear->set_listener(nullptr);
    m_edit = nullptr;
    m_hint = nullptr;
    m_clear = nullptr;
}

void LabelEditWidget::load(Properties& properties, const SkinNode* record)
{
    // A reload builds new children; the old ones are gone or going.
    m_edit = nullptr;
    m_hint = nullptr;
    m_clear = nullptr;
    Node::load(properties, record);
    m_hint_text = translate(properties, properties.get_string(record, attribute::text, String()));

    m_edit = dynamic_cast<EditWidget*>(find(u"#edit"));
    if (!m_edit)
        throw tavlo::NodeNotFound(id(), u"#edit");
    m_edit->set_listener(this);

    m_hint = dynamic_cast<TextWidget*>(find(u"#text"));
    if (!m_hint)
        throw tavlo::NodeNotFound(id(), u"#text");
    m_hint->set_size_listener(nullptr);
    m_hint->set_text(m_hint_text);

    m_clear = dynamic_cast<ButtonWidget*>(find(u"clear"));
    if (m_clear)
        m_clear->set_listener(this);
    update_visibility();
}

// Needs both the edit and the hint, which load guarantees by throwing when either is missing.
void LabelEditWidget::update_visibility()
{
    bool empty = m_edit->text().empty();
    m_hint->set_visible(empty);
    if (m_clear)
        m_clear->set_visible(!empty);
}

void LabelEditWidget::text_changed(EditWidget& edit)
{
    if (&edit != m_edit)
        return;
    update_visibility();
    if (m_listener)
        m_listener->text_changed(edit);
}

bool LabelEditWidget::clicked(ButtonWidget& button, Point)
{
    if (&button == m_clear && m_edit)
        m_edit->set_text(String());
    return true;
}
