#pragma once
// The message screen (skin node "FormMessage"): tells the user that the city list is full.

#include "screens/Form.h"

class ButtonWidget;

class FormMessage final : public Form {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormMessage";
    // The message's key in the language file, and its English text when no file defines it.
    static constexpr char16_t TEXT_KEY[] = u"TooManyCities";
    static constexpr char16_t TEXT[] = u"Delete some cities before adding";

    explicit FormMessage(Properties& properties);
    void load_from_skin(Properties& properties) override;
    void open();

private:
    void on_button(ButtonWidget& button) override;

    ButtonWidget* m_back { nullptr };
};
