#pragma once
// The labelled edit (type "label_edit"): an edit ("#edit") with a hint ("#text") shown while
// the edit is empty and an optional clear button ("clear") shown while it is not. Its own
// listener hears of every change of the edit's text.

#include "skin/ButtonListener.h"
#include "skin/EditWidget.h"
#include "skin/Node.h"

class ButtonWidget;

class LabelEditWidget : public Node, private EditListener, private ButtonListener {
public:
    ~LabelEditWidget() override;

    // Raises tavlo::NodeNotFound (with this node's id) when "#edit" or "#text" is missing.
    void load(Properties& properties, const SkinNode* record) override;

    EditWidget* edit() const { return m_edit; }
    TextWidget* hint() const { return m_hint; }
    ButtonWidget* clear_button() const { return m_clear; }

    EditListener* listener() const { return m_listener; }
    void set_listener(EditListener* listener) { m_listener = listener; }

private:
    void text_changed(EditWidget& edit) override;
    bool clicked(ButtonWidget& button, Point point) override;
    void press_changed(ButtonWidget&, Point, bool) override {}
    void dragged(ButtonWidget&, Point, Point, Point&) override {}

    void update_visibility();
    void unbind();

    EditWidget* m_edit { nullptr };
    TextWidget* m_hint { nullptr };
    ButtonWidget* m_clear { nullptr };
    String m_hint_text;
    EditListener* m_listener { nullptr };
};
