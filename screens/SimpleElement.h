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
    SimpleElement(const CityDatabase& database, Properties& properties);

    // Shows the name of the match at the row's list position.
    void bind_item(VListWidget& list) override;

    TextWidget& text() const { return *m_text; }

private:
    const CityDatabase& m_database;
    TextWidget* m_text { nullptr };
};
