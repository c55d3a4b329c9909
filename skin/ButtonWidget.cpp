#include "skin/ButtonWidget.h"

#include "runtime/LanguageTable.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

namespace attribute = skin_vocabulary::attribute;

// Sections: loading and look; the pen; the key; press resolution.

// --- Loading and look. -------------------------------------------------------------------------

void ButtonWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_normal = find(u"#normal");
    m_pressed = find(u"#pressed");
    m_disabled = find(u"#disabled");
    // The state children are shown and hidden by the button; nobody follows their size.
    for (Node* child : { m_normal, m_pressed, m_disabled }) {
        if (child)
            child->set_size_listener(nullptr);
    }
    String key = properties.get_string(record, attribute::bind_key, String());
    auto code = key.empty() ? std::nullopt : parse_key_name(key);
    m_bound_key = code ? *code : KeyNone;
    set_text(translate(properties, properties.get_string(record, attribute::text, String())));
    // A button whose label is a picture, or a text of its own look, is read by the language
    // key "Spoken" + its id, else by its id as a key (the soft keys' "btnBack").
    m_spoken_name.clear();
    for (String key : { u"Spoken" + id(), id() }) {
        String spoken = translate(properties, key);
        if (!key.empty() && spoken != key) {
            m_spoken_name = spoken;
            break;
        }
    }
    update_look();
}

void ButtonWidget::set_text(const String& label)
{
    if (label == m_label)
        return;
    m_label = label;
    set_text_of(u"#text", m_label);
}

void ButtonWidget::update_look()
{
    Node* shown = m_normal;
    if (pressed() && m_pressed)
        shown = m_pressed;
    for (Node* child : { m_normal, m_pressed, m_disabled }) {
        if (child && child != shown)
            child->set_visible(false);
    }
    if (shown)
        shown->set_visible(true);
}

Point ButtonWidget::centre() const
{
    return { position().x + size().width / 2, position().y + size().height / 2 };
}

void ButtonWidget::on_visible_changed(bool drawn)
{
    Node::on_visible_changed(drawn);
    // A hidden button gets no more events of its own: neither the pen's release (when its
    // parent still routes it here, the press is over already) nor its key's release, which
    // the parent offers only to visible children. Without this a key press would stay stuck.
    if (!drawn && pressed()) {
        Point point = m_pen_pressed ? m_last_pen_point : centre();
        m_pen_pressed = false;
        m_key_pressed = false;
        resolve_press(true, point, PressSource::Pen, PressEnd::Cancelled);
    }
}

// --- The pen. ----------------------------------------------------------------------------------

bool ButtonWidget::on_pointer_button(const ButtonEvent& event)
{
    bool was = pressed();
    Point point { event.x, event.y };
    m_pen_pressed = event.pressed;
    m_last_pen_point = point;
    if (m_pen_pressed && m_listener) {
        Point remainder;
        m_listener->dragged(*this, point, Point {}, remainder);
    }
    resolve_press(was, point, PressSource::Pen, event.cancelled ? PressEnd::Cancelled : PressEnd::Released);
    return true;
}

void ButtonWidget::on_pointer_move(const MoveEvent& event)
{
    if (!m_pen_pressed)
        return;
    Point point { event.x, event.y };
    Point remainder;
    if (m_listener)
        m_listener->dragged(*this, point, point - m_last_pen_point, remainder);
    m_last_pen_point = point - remainder;
}

// --- The key. ----------------------------------------------------------------------------------

bool ButtonWidget::on_key(const KeyEvent& event)
{
    if (m_bound_key == KeyNone || event.key != m_bound_key)
        return false;
    bool was = pressed();
    m_key_pressed = event.pressed;
    resolve_press(was, centre(), PressSource::Key, PressEnd::Released);
    return true;
}

// --- Press resolution. -------------------------------------------------------------------------

bool ButtonWidget::resolve_press(bool was, Point point, PressSource source, PressEnd end)
{
    const bool cancelled = end == PressEnd::Cancelled;
    bool now = pressed();
    if (now != was) {
        if (m_listener)
            m_listener->press_changed(*this, point, cancelled);
        update_look();
    }
    // A click ends a press: released, not given up, and for the pen inside the button.
    if (!was || now || cancelled)
        return false;
    if (source == PressSource::Pen && !hit_test(point))
        return false;
    return m_listener ? m_listener->clicked(*this, point) : true;
}

void ButtonWidget::describe_accessible(AccessibleInfo& info) const
{
    info.role = AccessibleRole::PushButton;
    info.name = m_label.empty() ? m_spoken_name : m_label;
    info.key = m_bound_key;
    info.states |= AccessibleFocusable;
}
