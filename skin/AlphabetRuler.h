#pragma once
// The alphabet ruler: a strip beside a long list in which the user slides the stylus to jump by
// initial letter. It is no node type of its own but a controller that a screen owns: it binds
// the screen's "ruler_button" (which takes the stylus), an optional "ruler_button2" and the
// vertical table "ruler_table", fills the table with one text node per letter from a template
// of the skin, and reports the letter under the stylus to its listener. When more letters are
// given than fit, the items first move closer together, down to the template's
// "squeeze_percent" of their height (capitals need about two thirds of a line); if they still do
// not fit, a selection is shown: the letters every keyboard has (ASCII) before the others, each
// kind evenly thinned, so that a Latin ruler keeps A to Z whole while there is room for them.
// Sliding still reaches every letter: each item's band stands for its letter and the hidden
// ones up to the next item's.

#include "skin/ButtonListener.h"
#include "skin/RulerListener.h"
#include "skin/SizeListener.h"

#include <memory>
#include <optional>
#include <vector>

class ButtonWidget;
class Node;
class Properties;
class TextWidget;

class AlphabetRuler : private ButtonListener, private SizeListener {
public:
    AlphabetRuler(RulerListener* listener, const String& template_name);
    // Lets go of the buttons, which must still exist: a screen declares its ruler after its
    // tree, so that the ruler goes first. For the same reason a second bind must come before
    // the tree bound first is deleted.
    ~AlphabetRuler() override;
    AlphabetRuler(const AlphabetRuler&) = delete;
    AlphabetRuler& operator=(const AlphabetRuler&) = delete;

    // Binds the nodes of the screen's tree under `root` and measures the letter template.
    // Raises tavlo::NodeNotFound (with the root's id) when "ruler_button" or "ruler_table" is
    // missing.
    void bind(Node& root, Properties& properties);
    // Replaces the letters and rebuilds the items.
    void set_letters(const std::vector<String>& letters);

    // The letter under a stylus position y (in the coordinates of the table's position), as
    // its index in the letter list; nothing when there is no letter to show.
    std::optional<int> letter_at(int y) const;

    const std::vector<String>& letters() const { return m_letters; }
    const std::vector<TextWidget*>& items() const { return m_items; }
    // The place in letters() of each item's letter.
    const std::vector<int>& shown_letters() const { return m_shown; }
    int item_height() const { return m_item_height; }
    ButtonWidget* ruler_button() const { return m_button; }
    ButtonWidget* second_button() const { return m_button2; }
    Node* table() const { return m_table; }

private:
    bool clicked(ButtonWidget& button, Point point) override;
    void press_changed(ButtonWidget& button, Point point, bool cancelled) override;
    void dragged(ButtonWidget& button, Point point, Point delta, Point& remainder) override;
    void width_changed(Node& node, int width) override;
    void height_changed(Node& node, int height) override;

    void rebuild();
    // Which letters `count` items show, as places in the letter list, in order.
    std::vector<int> choose_shown(int count) const;
    std::unique_ptr<TextWidget> make_item() const;
    void report(const ButtonWidget& button, Point point, bool pen_down);
    void unbind();

    String m_template_name;
    int m_item_height { 0 };
    // The smallest pitch of the items, in percent of their height (100: never closer).
    int m_squeeze_percent { 100 };
    Properties* m_properties { nullptr };
    RulerListener* m_listener { nullptr };
    ButtonWidget* m_button { nullptr };
    ButtonWidget* m_button2 { nullptr };
    Node* m_table { nullptr };
    std::vector<TextWidget*> m_items;
    std::vector<String> m_letters;
    std::vector<int> m_shown;
    int m_button_height { -1 };
};
