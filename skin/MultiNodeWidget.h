#pragma once
// The switcher node (type "multinode"): shows exactly one of its children. The program selects
// one, a click on the shown child button moves on to the next, and with "movie" the children
// follow each other by themselves, each for its own "delay" (or the switcher's) in seconds,
// as a frame animation that runs only while the switcher is on screen.

#include "skin/ButtonListener.h"
#include "skin/MultiNodeListener.h"
#include "skin/Node.h"

#include <optional>
#include <vector>

class ButtonWidget;

class MultiNodeWidget : public Node, private ButtonListener {
public:
    ~MultiNodeWidget() override;

    void load(Properties& properties, const SkinNode* record) override;
    void add_child(std::unique_ptr<Node> child, int index, Properties& properties, const SkinNode* record,
        StringView type) override;
    void remove_child(Node* child, int index) override;
    void tick(double seconds) override;
    double idle_tick_period() const override;
    // A switch of two looks (off, on) is a toggle button, checked while it shows the second;
    // a movie or a switcher of more looks only passes the shown child on.
    void describe_accessible(AccessibleInfo& info) const override;
    void accessible_children(std::vector<AccessibleChild>& children) const override;

    // Shows the child at `index` and hides the others; the listener hears of it when the
    // shown child changed.
    void select(int index, SelectionCause cause);
    // Shows the child after the current one (the first after the last).
    void next(SelectionCause cause);

    int current() const { return m_current; }
    int entry_count() const { return static_cast<int>(m_entries.size()); }
    // The delay of an entry in seconds, -1.0 when it uses the switcher's.
    double entry_delay(int index) const { return m_entries.at(index).delay; }
    bool movie() const { return m_movie; }
    const String& text() const { return m_text; }

    MultiNodeListener* listener() const { return m_listener; }
    void set_listener(MultiNodeListener* listener) { m_listener = listener; }

    // A skin's "delay" text as seconds: a decimal number with optional sign, fraction and
    // exponent, and nothing else; none otherwise.
    static std::optional<double> parse_delay(StringView text);

private:
    struct Entry {
        ButtonWidget* button { nullptr };
        double delay { -1.0 };
    };

    bool clicked(ButtonWidget& button, Point point) override;
    void press_changed(ButtonWidget& button, Point point, bool cancelled) override;
    void dragged(ButtonWidget& button, Point point, Point delta, Point& remainder) override;

    void show_only_current();

    MultiNodeListener* m_listener { nullptr };
    std::vector<Entry> m_entries;
    int m_current { 0 };
    double m_default_delay { 1.0 };
    bool m_movie { false };
    String m_text;
    double m_elapsed { 0.0 };
};
