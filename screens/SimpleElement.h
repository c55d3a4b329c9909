#pragma once
// One row of the search results (skin node "SimpleElement"): the name of the city found.

#include "skin/VListAdapter.h"
#include "weather/SettingsListener.h"

class CityDatabase;
class Properties;
class TextWidget;

class SimpleElement final : public VListElement, public SettingsListener {
public:
    static constexpr char16_t SKIN_NODE[] = u"SimpleElement";

    // Loads the row from the skin; raises NodeNotFoundInSkin or NodeNotFound when the skin lacks it.
    // `damaged_notice` is what a row without a match shows while the database is damaged.
    SimpleElement(const CityDatabase& database, Properties& properties, String damaged_notice = String());

    // Shows the name of the match at the row's list position; a row past the matches shows
    // the damaged notice when the database is damaged, else nothing.
    void bind_item(VListWidget& list) override;

    TextWidget& text() const { return *m_text; }

private:
    const CityDatabase& m_database;
    TextWidget* m_text { nullptr };
    String m_damaged_notice;
};
