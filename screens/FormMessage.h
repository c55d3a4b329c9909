#pragma once
// The message screen (skin node "FormMessage"): tells the user that the city list is full, or
// any other one-off notice (the city list could not be saved).

#include "screens/Form.h"

class ButtonWidget;
class TextWidget;

class FormMessage final : public Form {
public:
    static constexpr char16_t SKIN_NODE[] = u"FormMessage";
    // The message's key in the language file, and its English text when no file defines it.
    static constexpr char16_t TEXT_KEY[] = u"TooManyCities";
    static constexpr char16_t TEXT[] = u"Delete some cities before adding";

    explicit FormMessage(Properties& properties);
    void load_from_skin(Properties& properties) override;
    // Shows that the city list is full.
    void open();
    // Shows `text` instead.
    void open(const String& text);
    const String& text() const { return m_text; }

private:
    void on_button(ButtonWidget& button) override;

    TextWidget* m_message { nullptr };
    ButtonWidget* m_back { nullptr };
    String m_usual_text;
    String m_text;
};
