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
    TextWidget& message = find_child<TextWidget>(u"message");
    m_back = &bind_button(u"btnBack");
    message.set_text(translate(properties, TEXT_KEY, TEXT));
    hide_root();
}

void FormMessage::open()
{
    open_overlay();
}

void FormMessage::on_button(ButtonWidget& button)
{
    if (&button == m_back)
        close();
}
