#pragma once
// The city search screen (skin node "FormTotal"): the user types the start of a city's name in
// "editName", and half a second after typing paused the city database is filtered and the
// results fill "listTotal"; the alphabet ruler beside it jumps to the first result of a letter,
// and choosing a result adds that city and opens the city list. The database is read by the
// first filter: half a second after start-up when the search is open by then, else when it
// first opens, so that its results are there as it appears.
//
// On a desktop the keyboard goes straight into the edit while the screen is shown, the mouse
// wheel scrolls the results, and Up, Down and Enter choose among them.

#include "runtime/ActiveObject.h"
#include "screens/Form.h"
#include "skin/AlphabetRuler.h"
#include "skin/EditWidget.h"
#include "skin/RulerListener.h"
#include "skin/VListAdapter.h"
#include "weather/CityDatabase.h"

class ButtonWidget;
class TextWidget;
class VListWidget;

class FormTotal final : public Form, private ActiveTimerClient, private EditListener, private VListAdapter,
                        private RulerListener {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormTotal";
    static constexpr char16_t RULER_TEMPLATE[] = u"AlphabetRulerText";
    // Typing must have paused this long before the search runs, in seconds.
    static constexpr double search_delay = 0.5;
    // Dictionary key of the one row shown instead of results when the city database is damaged.
    static constexpr char16_t DAMAGED_DATABASE_KEY[] = u"CityDatabaseDamaged";

    // Builds the screen and starts the typing delay, so the first search (which reads the
    // database) runs half a second after start-up with the empty text, or, when the search
    // is not open by then, as it first opens.
    explicit FormTotal(Properties& properties);
    ~FormTotal() override;
    void load_from_skin(Properties& properties) override;
    // Runs the first search if it waited for the opening, then shows the results of the last
    // search where the user left them (text, rows and scroll position) and pushes the screen over
    // the main screen; the keyboard then types into the edit, over its whole text, so that a new
    // name replaces the last one.
    void open();
    // A city left the list: the search runs again after the typing delay, so it is found again.
    void restart_filter_timer();

    bool on_char(const String& text) override;
    bool on_wheel(int notches) override;

    const CityDatabase& database() const { return m_database; }
    VListWidget& results() const { return *m_list; }
    EditWidget& edit() const { return *m_edit; }
    const AlphabetRuler& ruler() const { return m_ruler; }
    // The line over the results that says why they are empty or why a city was not added.
    const TextWidget& notice() const { return *m_notice; }
    bool filter_pending() const { return m_timer.is_running(); }

    // Whether the list shows the one row saying that the city database is damaged: the
    // database could not be read whole, and nothing matches.
    bool shows_damaged_database() const { return m_database.damaged() && m_database.matches().empty(); }

    // The search with the edit's text now (what the timer runs when it is due).
    void run_filter();
    // The user chose the result at `position`: the city is added and the city list opens. A
    // city that cannot be added keeps the search open and the notice says why.
    void choose(int position);

    // Language keys of the notice.
    static constexpr char16_t NO_MATCH_KEY[] = u"SearchNoMatch";
    static constexpr char16_t ALREADY_LISTED_KEY[] = u"CityAlreadyListed";
    static constexpr char16_t NOT_ADDED_KEY[] = u"CityNotAdded";

private:
    void on_button(ButtonWidget& button) override;
    void on_timer() override;
    void text_changed(EditWidget& edit) override;
    void item_activated(VListWidget& list, int index) override;
    std::unique_ptr<VListElement> create_element(VListWidget& list, int index) override;
    void on_ruler(AlphabetRuler& ruler, const RulerEvent& event) override;
    // Every "#text" label of the screen shows the letter; the buttons' own labels, which
    // carry the same id, keep their words.
    void show_letter(Node& node, const String& letter);
    // The notice in the user's language (an empty key hides it).
    void show_notice(StringView key);
    // Says that nothing matches when the results are empty, else nothing.
    void show_result_notice();
    // The rows of the list: the matches, or the damaged-database row.
    int row_count() const;

    Properties& m_properties;
    ActiveTimerOwner m_timer;
    VListWidget* m_list { nullptr };
    EditWidget* m_edit { nullptr };
    ButtonWidget* m_back { nullptr };
    TextWidget* m_notice { nullptr };
    CityDatabase m_database;
    AlphabetRuler m_ruler;
    // The typing delay ran out before the database was read and while the search was closed.
    bool m_first_search_waits { false };
};
