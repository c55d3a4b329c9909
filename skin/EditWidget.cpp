/*
 * Keeps a text node in step with the text entry lying over the focused edit. Focus is not stored
 * here but asked of TextEntry each time: a press takes it, and hiding or destroying the node gives
 * it up. Text and layout changes refresh the entry, and the listener hears of each real change.
 */
#include "skin/EditWidget.h"

#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"
#include "skin/TextEntry.h"

namespace attribute = skin_vocabulary::attribute;

EditWidget::~EditWidget()
{
    // The text entry must not keep lying over a node that is gone.
    if (focused())
        TextEntry::current().focus(nullptr);
}

bool EditWidget::focused() const
{
    return TextEntry::current().focused_edit() == this;
}

void EditWidget::load(Properties& properties, const SkinNode* record)
{
    TextWidget::load(properties, record);
    m_background_color = properties.get_color(record, attribute::background_color, Color { 0, 0, 0, 255 });
}

void EditWidget::set_text(const String& text)
{
    if (text == this->text())
        return;
    // Stored before the entry is refreshed and the listener called, so that both find the new text
    // in the node.
    TextWidget::set_text(text);
    if (focused())
        TextEntry::current().refresh();
    if (m_listener)
        m_listener->text_changed(*this);
}

bool EditWidget::on_pointer_button(const ButtonEvent& event)
{
    if (event.pressed && !event.cancelled && !focused())
        TextEntry::current().focus(this);
    return TextWidget::on_pointer_button(event);
}

void EditWidget::on_visible_changed(bool drawn)
{
    TextWidget::on_visible_changed(drawn);
    if (!drawn && focused())
        TextEntry::current().focus(nullptr);
}

void EditWidget::layout_vertical()
{
    TextWidget::layout_vertical();
    if (focused())
        TextEntry::current().refresh();
}

bool EditWidget::on_char(const String& text)
{
    if (!text.empty() && focused()) {
        invalidate_layout();
        if (m_listener)
            m_listener->text_changed(*this);
    }
    // Reported as handled even when the text is empty or this edit is not focused.
    return true;
}

void EditWidget::describe_accessible(AccessibleInfo& info) const
{
    info.role = AccessibleRole::EditableText;
    info.text = text();
    info.caret = static_cast<int>(text().size());
    info.states |= AccessibleEditable | AccessibleFocusable;
    if (focused())
        info.states |= AccessibleFocused;
}
