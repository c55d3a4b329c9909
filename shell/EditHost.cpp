// The window's edit box over an edit node: opening text entry switches the window to its
// repainting mode and puts the box over the node, typing goes back into the node, and closing
// it returns to the display and keeps the input panel's preference.

#include "shell/EditHost.h"

#include "runtime/Registry.h"
#include "shell/Application.h"
#include "shell/EditBox.h"
#include "shell/GameBase.h"
#include "skin/EditWidget.h"
#include "skin/Node.h"
#include "skin/TextWidget.h"

using namespace platform;

namespace {

TextWidget* text_node(Node* node)
{
    return dynamic_cast<TextWidget*>(node);
}

}

// ---- text entry -------------------------------------------------------------------------------

void GameBase::set_edit(Node* node, EditBoxUse use)
{
    Node* old = m_edit_node;
    m_edit_node = node;
    if (old && !node) {
        m_edit_box.reset();
        if (!m_window_mode) {
            create_display();
            kill_timer(m_window, REPAINT_TIMER);
        }
        layout_window();
        m_sip_preference = m_input_panel_up ? 1 : 0;
        reg_set_dword(MAKER_KEY, SIP_PREFERENCE_VALUE, m_sip_preference);
        m_input_panel_up = false;
        m_application.set_redraw();
        return;
    }
    if (!old && node) {
        m_display.reset();
        set_repaint_period(REPAINT_PERIOD_MS);
        if (m_sip_preference)
            m_input_panel_up = true;
        if (use == EditBoxUse::Create) {
            TextWidget* text = text_node(node);
            m_edit_box = std::make_unique<EditBox>(text && text->wraps());
            m_edit_box->set_text(EditBox::control_form(text ? StringView(text->text()) : StringView()));
        }
        layout_window();
    }
    if (m_edit_box && node)
        refresh_edit(node != old ? EditNode::New : EditNode::Same);
}

void GameBase::refresh_edit(EditNode edit_node)
{
    m_application.set_redraw();
    Node* node = m_edit_node;
    TextWidget* text = text_node(node);
    // The updates below are not typing: the node must not hear about them.
    m_edit_node = nullptr;
    if (m_edit_box->position() != node->position() || m_edit_box->size() != node->size())
        m_edit_box->move(node->position(), node->size());
    String node_text = text ? text->text() : String();
    if (m_edit_box->text_without_returns() != node_text)
        m_edit_box->set_text(EditBox::control_form(node_text));
    m_edit_node = node;
    if (edit_node == EditNode::New) {
        if (text) {
            // An edit node names the colour behind its text; other text nodes get white.
            auto* edit = dynamic_cast<EditWidget*>(node);
            m_edit_box->set_colors(text->color(), edit ? edit->background_color() : Color { 255, 255, 255, 255 });
            m_edit_box->set_font(text->font());
        }
        int length = static_cast<int>(m_edit_box->text().size());
        m_edit_box->select(length, length);
    }
}

void GameBase::on_edit_changed()
{
    if (!m_edit_node || !m_edit_box)
        return;
    if (TextWidget* text = text_node(m_edit_node))
        text->set_text(m_edit_box->text_without_returns());
}
