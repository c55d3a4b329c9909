/*
 * Shows the degree and icon flags of WeatherSettings as two pairs of switches and writes a click
 * straight back to them. Each pair is exclusive, because its switches are selected from one flag
 * with opposite values. The add and back buttons close the menu first; add then leads to the
 * search or the message screen, and back may end the program.
 */
#include "screens/FormMenu.h"

#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "skin/MultiNodeWidget.h"
#include "weather/WeatherSettings.h"

FormMenu::FormMenu(Properties& properties)
    : Form(properties)
{
    load_from_skin(properties);
}

FormMenu::~FormMenu()
{
    // The switches outlive this part of the object, as the root goes with the base class, so they
    // must forget the listener here.
    for (MultiNodeWidget* multinode : { m_celsius, m_fahrenheit, m_icon_on, m_icon_off }) {
        if (multinode)
            multinode->set_listener(nullptr);
    }
}

StringView FormMenu::skin_node(bool companion_installed)
{
    return companion_installed ? StringView(SKIN_NODE) : StringView(SIMPLE_SKIN_NODE);
}

bool FormMenu::list_full(size_t entries)
{
    return entries >= WeatherSettings::MAX_ENTRIES;
}

void FormMenu::load_from_skin(Properties& properties)
{
    // Whichever skin node is chosen must hold every child sought below, or find_child throws.
    load_root(properties, skin_node(WeatherSettings::instance().companion_installed()));
    m_add = &bind_button(u"btnAdd");
    m_celsius = &find_child<MultiNodeWidget>(u"btnC");
    m_fahrenheit = &find_child<MultiNodeWidget>(u"btnF");
    m_icon_on = &find_child<MultiNodeWidget>(u"btnIco");
    m_icon_off = &find_child<MultiNodeWidget>(u"btnVal");
    m_back = &bind_button(u"btnBack");
    // The switches show the stored flags before the menu listens to them, so setting them up
    // tells nobody anything.
    show_flags();
    for (MultiNodeWidget* multinode : { m_celsius, m_fahrenheit, m_icon_on, m_icon_off })
        multinode->set_listener(this);
    hide_root();
}

void FormMenu::open()
{
    open_overlay();
}

void FormMenu::show_flags()
{
    const WeatherSettings& settings = WeatherSettings::instance();
    // When degree() is true, the Celsius switch shows child 1 and the Fahrenheit switch child 0.
    m_celsius->select(settings.degree() ? 1 : 0, SelectionCause::Program);
    m_fahrenheit->select(settings.degree() ? 0 : 1, SelectionCause::Program);
    m_icon_on->select(settings.icon() ? 1 : 0, SelectionCause::Program);
    m_icon_off->select(settings.icon() ? 0 : 1, SelectionCause::Program);
}

bool FormMenu::clicked(MultiNodeWidget& multinode, Point)
{
    WeatherSettings& settings = WeatherSettings::instance();
    // Every click on a unit switch sets the unit, also the one already chosen: the pages redraw.
    if (&multinode == m_celsius)
        settings.set_degree(true);
    else if (&multinode == m_fahrenheit)
        settings.set_degree(false);
    else if (&multinode == m_icon_on)
        settings.set_icon(true);
    else if (&multinode == m_icon_off)
        settings.set_icon(false);
    // One flag drives two switches, so both halves of the pair need refreshing after a click.
    show_flags();
    return true;
}

void FormMenu::on_button(ButtonWidget& button)
{
    WeatherSettings& settings = WeatherSettings::instance();
    if (&button == m_add) {
        // The menu asks for its own pop before the event can push the next screen.
        close();
        settings.notify(SettingsEvent::with(list_full(settings.size()) ? &SettingsEvent::too_many_cities : &SettingsEvent::show_search));
    } else if (&button == m_back) {
        close();
        if (settings.empty())
            tavlo::Application::instance().quit();
    }
}
