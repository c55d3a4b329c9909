/*
 * Shows one text over the current screen until Back closes it. Both forms of open end in the one
 * that stores the text, so m_text is what the label shows.
 */
#include "screens/FormMessage.h"

#include "runtime/LanguageTable.h"
#include "skin/ButtonWidget.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"

FormMessage::FormMessage(Properties& properties)
    : Form(properties)
{
    load_from_skin(properties);
}

void FormMessage::load_from_skin(Properties& properties)
{
    load_root(properties, SKIN_NODE);
    m_message = &find_child<TextWidget>(u"message");
    m_back = &bind_button(u"btnBack");
    // The usual message in the user's language; open(text) shows another.
    m_usual_text = translate(properties, TEXT_KEY, TEXT);
    // Empty before the first load, when the usual text is taken; a later reload puts the last text
    // shown into the new label.
    if (m_text.empty())
        m_text = m_usual_text;
    m_message->set_text(m_text);
    hide_root();
}

void FormMessage::open()
{
    open(m_usual_text);
}

void FormMessage::open(const String& text)
{
    m_text = text;
    m_message->set_text(m_text);
    open_overlay();
}

void FormMessage::on_button(ButtonWidget& button)
{
    if (&button == m_back)
        close();
}
