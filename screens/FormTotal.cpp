#include "screens/FormTotal.h"

#include "runtime/LanguageTable.h"
#include "screens/SimpleElement.h"
#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "skin/Properties.h"
#include "skin/TextEntry.h"
#include "skin/TextWidget.h"
#include "skin/VListWidget.h"
#include "weather/WeatherSettings.h"

FormTotal::FormTotal(Properties& properties)
    : Form(properties)
    , m_properties(properties)
    , m_timer(this)
    , m_database(WeatherSettings::instance())
    , m_ruler(this, RULER_TEMPLATE)
{
    load_from_skin(properties);
    m_timer.start(search_delay);
}

FormTotal::~FormTotal()
{
    // The timer and the widgets refer to this object, and the base class destroys the widgets
    // later, so each is cut off first.
    m_timer.stop();
    if (m_list)
        m_list->set_adapter(nullptr);
    if (m_edit)
        m_edit->set_listener(nullptr);
}

void FormTotal::load_from_skin(Properties& properties)
{
    load_root(properties, SKIN_NODE);
    m_back = &bind_button(u"btnBack");
    m_list = &find_child<VListWidget>(u"listTotal");
    m_edit = &find_child<EditWidget>(u"editName");
    m_edit->set_listener(this);
    m_notice = &find_child<TextWidget>(u"notice");
    m_ruler.bind(root(), properties);
    m_ruler.set_letters(m_database.letters());
    m_list->set_adapter(this);
    m_list->set_item_count(row_count());
    show_notice(u"");
    hide_root();
}

void FormTotal::open()
{
    if (m_first_search_waits) {
        m_first_search_waits = false;
        run_filter();
    }
    // A new row count scrolls the list back to its top: the count is only set again when the
    // matches changed while the screen was closed.
    if (m_list->item_count() != row_count())
        m_list->set_item_count(row_count());
    open_overlay();
    // On a desktop the keyboard types into the search at once, without a click on the field,
    // and the last search is selected: a new name replaces it, End or a click keeps it.
    TextEntry::current().focus(m_edit);
    TextEntry::current().select_all();
}

int FormTotal::row_count() const
{
    return shows_damaged_database() ? 1 : static_cast<int>(m_database.matches().size());
}

void FormTotal::restart_filter_timer()
{
    // Each change of the text starts the wait afresh, so the filter runs after a pause of
    // search_delay and not per letter.
    m_timer.stop();
    m_timer.start(search_delay);
}

void FormTotal::text_changed(EditWidget&)
{
    // Typing is not sliding: the ruler's big letter goes.
    show_letter(root(), String());
    restart_filter_timer();
}

void FormTotal::on_timer()
{
    m_timer.stop();
    // The first search reads the database. Until the user opens the search nobody sees its
    // results, so it waits for the opening: a user who never searches never pays for the
    // records in memory.
    if (m_database.entries().empty() && !shown()) {
        m_first_search_waits = true;
        return;
    }
    m_first_search_waits = false;
    run_filter();
}

void FormTotal::run_filter()
{
    m_database.filter(m_edit->text());
    m_ruler.set_letters(m_database.letters());
    m_list->set_item_count(row_count());
    show_result_notice();
}

// Codes below 32, such as Enter (13) and Backspace (8), are declined and never reach the text.
bool FormTotal::on_char(const String& text)
{
    // A character that reached the screen while the edit was not focused (the field lost
    // the keyboard): the edit takes the keyboard and the character.
    if (!shown() || text.empty() || text[0] < 32)
        return false;
    TextEntry::current().focus(m_edit);
    m_edit->set_text(m_edit->text() + text);
    return true;
}

bool FormTotal::on_wheel(int notches)
{
    m_list->scroll_by_wheel(notches);
    return true;
}

void FormTotal::item_activated(VListWidget&, int index)
{
    choose(index);
}

void FormTotal::choose(int position)
{
    if (position < 0 || static_cast<size_t>(position) >= m_database.matches().size())
        return;
    const CityDatabase::Entry entry = m_database.match(static_cast<uint32_t>(position));
    WeatherSettings& settings = WeatherSettings::instance();
    if (!settings.add_city(String(entry.first), String(entry.second))) {
        show_notice(settings.lists_code(entry.first) ? ALREADY_LISTED_KEY : NOT_ADDED_KEY);
        return;
    }
    close();
    m_database.remove_match(static_cast<uint32_t>(position));
    m_list->remove_item(position);
    m_ruler.set_letters(m_database.letters());
    show_result_notice();
    settings.notify(SettingsEvent::with(&SettingsEvent::show_city_list));
}

std::unique_ptr<VListElement> FormTotal::create_element(VListWidget&, int index)
{
    if (index < 0 || index >= row_count())
        return nullptr;
    return std::make_unique<SimpleElement>(m_database, m_properties, translate(m_properties, DAMAGED_DATABASE_KEY));
}

void FormTotal::on_ruler(AlphabetRuler&, const RulerEvent& event)
{
    // The big letter shows while the pen is on the ruler; lifting it ends the jump.
    show_letter(root(), event.pen_down ? event.letter : String());
    if (std::optional<uint32_t> position = m_database.first_match_with_letter(event.letter))
        m_list->scroll_to_item(static_cast<int>(*position));
}

void FormTotal::show_letter(Node& node, const String& letter)
{
    // Skips a button with its whole subtree, so captions on buttons keep their own text.
    if (dynamic_cast<ButtonWidget*>(&node))
        return;
    if (node.id() == u"#text") {
        if (auto* text = dynamic_cast<TextWidget*>(&node))
            text->set_text(letter);
    }
    for (Node* child : node.children())
        show_letter(*child, letter);
}

void FormTotal::show_result_notice()
{
    // A damaged database says so in its one row instead.
    show_notice(m_database.matches().empty() && !shows_damaged_database() ? StringView(NO_MATCH_KEY) : StringView());
}

void FormTotal::show_notice(StringView key)
{
    m_notice->set_visible(!key.empty());
    m_notice->set_text(key.empty() ? String() : translate(m_properties, key));
}

void FormTotal::on_button(ButtonWidget& button)
{
    if (&button != m_back)
        return;
    close();
    WeatherSettings& settings = WeatherSettings::instance();
    // There are three outcomes: no entry quits, a real city leads to the city list, and with the
    // promotion alone the screen just closes.
    if (settings.empty())
        tavlo::Application::instance().quit();
    else if (settings.real_city_count() > 0)
        settings.notify(SettingsEvent::with(&SettingsEvent::show_city_list));
}
