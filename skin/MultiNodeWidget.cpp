#include "skin/MultiNodeWidget.h"

#include "runtime/LanguageTable.h"
#include "skin/ButtonWidget.h"
#include "skin/Properties.h"
#include "skin/SkinVocabulary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace attribute = skin_vocabulary::attribute;

// Sections: loading and children; selection and the movie; the child buttons.

MultiNodeWidget::~MultiNodeWidget()
{
    // The children outlive this part of the switcher by a moment (the base deletes them):
    // they must not call back into it.
    for (Entry& entry : m_entries) {
        if (entry.button)
            entry.button->set_listener(nullptr);
    }
}

std::optional<double> MultiNodeWidget::parse_delay(StringView text)
{
    std::string narrow;
    for (char16_t unit : text) {
        if (unit > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(unit));
    }
    size_t at = 0;
    if (at < narrow.size() && (narrow[at] == '+' || narrow[at] == '-'))
        ++at;
    // Only digits may follow the sign: from_chars would also take "inf" and "nan", which are
    // no delays.
    if (at >= narrow.size() || !(std::isdigit(static_cast<unsigned char>(narrow[at])) || narrow[at] == '.'))
        return std::nullopt;
    // from_chars takes a minus but no plus, so the sign is applied here.
    double value = 0.0;
    const char* first = narrow.data() + at;
    const char* last = narrow.data() + narrow.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return narrow[0] == '-' ? -value : value;
}

// --- Loading and children. ---------------------------------------------------------------------

void MultiNodeWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    m_text = translate(properties, properties.get_string(record, attribute::text, String()));
    if (auto delay = parse_delay(properties.get_string(record, attribute::delay, String())))
        m_default_delay = *delay;
    m_movie = properties.get_integer(record, attribute::movie, 0) != 0;
    for (Entry& entry : m_entries) {
        if (entry.button)
            entry.button->set_text(m_text);
    }
}

void MultiNodeWidget::add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
    StringView type)
{
    // Only the first child shows after loading.
    if (!m_entries.empty())
        child->set_visible(false);
    Entry entry;
    if (record) {
        if (auto delay = parse_delay(properties.get_string(record, attribute::delay, String())))
            entry.delay = *delay;
    }
    if (type == skin_vocabulary::node_type::button) {
        entry.button = dynamic_cast<ButtonWidget*>(child.get());
        if (entry.button)
            entry.button->set_listener(this);
    }
    index = std::clamp(index, 0, static_cast<int>(m_entries.size()));
    // A child put in front of the shown one moves it one place on; current follows it.
    if (!m_entries.empty() && index <= m_current)
        ++m_current;
    m_entries.insert(m_entries.begin() + index, entry);
    Node::add_child(std::move(child), index, properties, record, type);
}

void MultiNodeWidget::remove_child(Node* child, int)
{
    // Looked up again, so that the entry of this very child goes.
    int index = child_index(child);
    if (index < 0)
        return;
    if (ButtonWidget* button = m_entries[index].button) {
        if (button->listener() == this)
            button->set_listener(nullptr);
    }
    m_entries.erase(m_entries.begin() + index);
    m_current = m_entries.empty() ? 0 : m_current % static_cast<int>(m_entries.size());
    Node::remove_child(child, index);
    show_only_current();
}

void MultiNodeWidget::show_only_current()
{
    const auto& nodes = children();
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->set_visible(static_cast<int>(i) == m_current);
}

// --- Selection and the movie. ------------------------------------------------------------------

void MultiNodeWidget::select(int index, SelectionCause cause)
{
    if (index == m_current || index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    m_current = index;
    show_only_current();
    if (m_listener)
        m_listener->current_changed(*this, cause);
}

void MultiNodeWidget::next(SelectionCause cause)
{
    if (m_entries.empty())
        return;
    select((m_current + 1) % static_cast<int>(m_entries.size()), cause);
}

void MultiNodeWidget::tick(double seconds)
{
    Node::tick(seconds);
    // The movie stands still while the switcher is not on screen.
    if (!m_movie || !drawn() || m_entries.empty())
        return;
    m_elapsed += seconds;
    double delay = m_entries[m_current].delay;
    if (delay == -1.0)
        delay = m_default_delay;
    if (m_elapsed >= delay) {
        m_elapsed -= delay;
        next(SelectionCause::Program);
    }
}

double MultiNodeWidget::idle_tick_period() const
{
    double period = Node::idle_tick_period();
    if (!m_movie || !drawn() || m_entries.empty())
        return period;
    double delay = m_entries[m_current].delay;
    if (delay == -1.0)
        delay = m_default_delay;
    return std::min(period, std::max(delay - m_elapsed, 0.0));
}

// --- The child buttons. ------------------------------------------------------------------------

bool MultiNodeWidget::clicked(ButtonWidget& button, Point point)
{
    if (m_entries.empty() || m_entries[m_current].button != &button)
        return false;
    if (m_listener)
        return m_listener->clicked(*this, point);
    next(SelectionCause::Click);
    return true;
}

void MultiNodeWidget::press_changed(ButtonWidget&, Point point, bool cancelled)
{
    if (m_listener)
        m_listener->press_changed(*this, point, cancelled);
}

void MultiNodeWidget::dragged(ButtonWidget&, Point, Point, Point&)
{
}

void MultiNodeWidget::describe_accessible(AccessibleInfo& info) const
{
    if (m_movie || m_entries.size() != 2)
        return;
    info.role = AccessibleRole::ToggleButton;
    info.name = m_text;
    info.states |= AccessibleFocusable;
    if (m_current == 1)
        info.states |= AccessibleChecked;
}

void MultiNodeWidget::accessible_children(std::vector<AccessibleChild>& children) const
{
    if (!m_movie && m_entries.size() == 2)
        return;
    Node::accessible_children(children);
}
