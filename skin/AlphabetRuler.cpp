/*
 * Fits a list of letters into a strip as text items and turns a stylus height on that strip back
 * into a letter. Binding finds the nodes, listens to the buttons and measures one item, but
 * creates none; the items come from a rebuild, which new letters or a new height of the first
 * button set off. Each rebuild records which letters its items show, and the stylus lookup reads
 * that record to cover the hidden letters too. Presses and drags of either button end in the same
 * report to the listener.
 */
#include "skin/AlphabetRuler.h"

#include "skin/ButtonWidget.h"
#include "skin/Layout.h"
#include "skin/NodeExceptions.h"
#include "skin/Properties.h"
#include "skin/TextWidget.h"

#include <algorithm>

AlphabetRuler::AlphabetRuler(RulerListener* listener, const String& template_name)
    : m_template_name(template_name)
    , m_listener(listener)
{
}

AlphabetRuler::~AlphabetRuler()
{
    unbind();
}

void AlphabetRuler::unbind()
{
    // The nodes belong to the screen's tree, which may outlive the ruler: it must stop
    // calling a ruler that is gone.
    for (ButtonWidget* button : { m_button, m_button2 }) {
        if (!button)
            continue;
        // Another listener may have taken the button since; only a registration that is still this
        // ruler's is cleared.
        if (button->listener() == this)
            button->set_listener(nullptr);
        if (button->size_listener() == this)
            button->set_size_listener(nullptr);
    }
    m_button = nullptr;
    m_button2 = nullptr;
    m_table = nullptr;
    // Drops only the pointers: the item nodes are owned by the table. The letters stay, so a later
    // bind can show them again.
    m_items.clear();
}

void AlphabetRuler::bind(Node& root, Properties& properties)
{
    unbind();
    // Kept for later rebuilds, which load items from it, so it must live as long as the binding.
    m_properties = &properties;
    m_button = dynamic_cast<ButtonWidget*>(root.find(u"ruler_button"));
    if (!m_button)
        throw tavlo::NodeNotFound(root.id(), u"ruler_button");
    m_button->set_listener(this);
    m_button->set_size_listener(this);
    // No real height equals -1, so the first height reported after binding leads to a rebuild.
    m_button_height = -1;

    m_button2 = dynamic_cast<ButtonWidget*>(root.find(u"ruler_button2"));
    if (m_button2) {
        m_button2->set_listener(this);
        m_button2->set_size_listener(this);
    }

    m_table = root.find(u"ruler_table");
    if (!m_table)
        throw tavlo::NodeNotFound(root.id(), u"ruler_table");
    m_table->set_size_listener(nullptr);

    // A throwaway item, never put in the tree, gives the height and squeeze limit that rebuild
    // counts with.
    std::unique_ptr<TextWidget> sample = make_item();
    sample->horizontal_measure();
    m_item_height = sample->vertical_measure().preferred;
    m_squeeze_percent = sample->squeeze_percent();
}

std::unique_ptr<TextWidget> AlphabetRuler::make_item() const
{
    auto item = std::make_unique<TextWidget>();
    // Without a template the item stays empty and 0 high, and then none is shown.
    if (const SkinNode* record = m_properties->find_skin_node(m_template_name))
        item->load(*m_properties, record);
    return item;
}

void AlphabetRuler::set_letters(const std::vector<String>& letters)
{
    m_letters = letters;
    rebuild();
}

void AlphabetRuler::rebuild()
{
    // Letters set before bind are only stored.
    if (!m_button || !m_table)
        return;
    int available = m_button->size().height - m_table->border_min().y - m_table->border_max().y;
    if (available < 1)
        available = 0;
    const int letters = static_cast<int>(m_letters.size());
    int count = m_item_height >= 1 ? std::min(letters, available / m_item_height) : 0;
    // With 26 letters, 300 available and items 20 high, 15 fit; a squeeze of 65 percent gives a
    // pitch of 13, and 23 fit.
    if (m_item_height >= 1 && count < letters && m_squeeze_percent < 100) {
        const int pitch = std::max(1, m_item_height * m_squeeze_percent / 100);
        count = std::min(letters, available / pitch);
    }
    m_shown = choose_shown(count);

    while (static_cast<int>(m_items.size()) > count) {
        TextWidget* item = m_items.back();
        m_items.pop_back();
        delete item; // takes itself out of the table
    }
    const SkinNode* record = m_properties->find_skin_node(m_template_name);
    while (static_cast<int>(m_items.size()) < count) {
        std::unique_ptr<TextWidget> item = make_item();
        // The raw pointer is noted before the move hands the item to the table.
        m_items.push_back(item.get());
        m_table->add_child(std::move(item), static_cast<int>(m_table->children().size()), *m_properties, record, u"text");
    }
    for (int i = 0; i < count; ++i)
        m_items[i]->set_text(m_letters[static_cast<size_t>(m_shown[i])]);
    // The table is laid out here and now: a rebuild mostly runs inside the vertical layout
    // pass (the button's new height), and the next horizontal pass would not reach into a
    // table whose own rectangle did not change.
    m_table->invalidate_layout();
    set_x_width(*m_table, m_table->position().x, m_table->size().width);
    set_y_height(*m_table, m_table->position().y, m_table->size().height);
}

std::vector<int> AlphabetRuler::choose_shown(int count) const
{
    const int letters = static_cast<int>(m_letters.size());
    std::vector<int> all(static_cast<size_t>(letters));
    std::vector<int> ascii;
    std::vector<int> rest;
    for (int i = 0; i < letters; ++i) {
        all[static_cast<size_t>(i)] = i;
        (!m_letters[i].empty() && m_letters[i][0] < 0x80 ? ascii : rest).push_back(i);
    }
    std::vector<int> shown;
    // `wanted` evenly spaced places of `from`: element (j * size) / wanted for each j.
    auto thin = [&](const std::vector<int>& from, int wanted) {
        // 3 places out of 5 are elements 0, 1 and 3. They are distinct and ascending as long as
        // `wanted` does not exceed the size.
        for (int j = 0; j < wanted; ++j)
            shown.push_back(from[static_cast<size_t>(j) * from.size() / static_cast<size_t>(wanted)]);
    };
    if (count >= letters || ascii.empty() || rest.empty()) {
        thin(all, std::min(count, letters));
    } else if (count <= static_cast<int>(ascii.size())) {
        thin(ascii, count);
    } else {
        thin(ascii, static_cast<int>(ascii.size()));
        thin(rest, count - static_cast<int>(ascii.size()));
        // Back into list order, which letter_at relies on: each shown place must be below the
        // next.
        std::sort(shown.begin(), shown.end());
    }
    return shown;
}

std::optional<int> AlphabetRuler::letter_at(int y) const
{
    // Past this check the height and the item count are at least 1, so the divisions below are
    // defined.
    if (m_items.empty() || !m_table || m_table->size().height < 1 || m_letters.empty())
        return std::nullopt;
    const long long letters = static_cast<long long>(m_letters.size());
    const long long height = m_table->size().height;
    const long long count = static_cast<long long>(m_shown.size());
    const long long at = y - m_table->position().y;
    if (at < 0)
        return 0;
    if (at >= height)
        return static_cast<int>(letters - 1);
    // The item's band, and in it the hidden letters up to the next item's, so that sliding
    // reaches them all.
    const long long band = std::min(at * count / height, count - 1);
    const long long top = band * height / count;
    const long long bottom = (band + 1) * height / count;
    // With 10 letters shown as 0, 2, 5, 7 on a height of 100, y 65 falls in band 2 (50 to 75),
    // which covers letters 5 and 6; 5 + 15 * 2 / 25 gives 6.
    const long long first = m_shown[static_cast<size_t>(band)];
    const long long next = band + 1 < count ? m_shown[static_cast<size_t>(band + 1)] : letters;
    long long index = first + (at - top) * (next - first) / std::max(1LL, bottom - top);
    // Rounding can put `at` on the band's bottom, which would give the next item's letter; the
    // clamp keeps it in this band.
    return static_cast<int>(std::clamp(index, first, next - 1));
}

void AlphabetRuler::report(const ButtonWidget& button, Point point, bool pen_down)
{
    std::optional<int> index = letter_at(point.y);
    if (!index || !m_listener)
        return;
    RulerEvent event;
    event.index = *index;
    event.letter = m_letters[static_cast<size_t>(*index)];
    event.button_pressed = button.pressed();
    event.pen_down = pen_down;
    m_listener->on_ruler(*this, event);
}

bool AlphabetRuler::clicked(ButtonWidget&, Point)
{
    // The letter was already reported by the press and the drags, so the click is just taken as
    // handled.
    return true;
}

void AlphabetRuler::press_changed(ButtonWidget& button, Point point, bool cancelled)
{
    // A key press comes here too, with the button's centre as its point, and so reports the letter
    // at that height.
    report(button, point, button.pressed() && !cancelled);
}

void AlphabetRuler::dragged(ButtonWidget& button, Point point, Point, Point&)
{
    // The remainder stays zero: the letter follows from the absolute point, not from the movement.
    report(button, point, true);
}

void AlphabetRuler::width_changed(Node&, int)
{
}

void AlphabetRuler::height_changed(Node& node, int height)
{
    // The second button's height plays no part, and an unchanged height needs no rebuild.
    if (&node != m_button || height == m_button_height)
        return;
    m_button_height = height;
    rebuild();
}
