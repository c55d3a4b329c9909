/*
 * Keeps the weather pages in storage order and shows them side by side at a fractional scroll
 * position, where 1.25 means a quarter of the way from page 1 to page 2. Keys, pen releases and
 * jumps set a target, tick moves the position toward it, and draw, the dots and the accessible
 * tree all derive from that position. A drag writes position and target together, so nothing
 * slides while the pen leads. The pages are owned here but are not child nodes, so ticking,
 * sizing, drawing and input are passed on to them by hand.
 */
#include "screens/IconPageWidget.h"

#include "platform/Clock.h"
#include "runtime/Log.h"
#include "screens/RequiredNode.h"
#include "skin/Layout.h"
#include "skin/MultiNodeWidget.h"
#include "weather/WeatherSettings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

IconPageWidget::IconPageWidget() = default;

IconPageWidget::~IconPageWidget() = default;

// The base load runs first because the dots "dot0" to "dot9" are then looked up below this node. A
// missing one raises NodeNotFound out of load. The pointers kept in m_dots do not own the nodes.
void IconPageWidget::load(Properties& properties, const SkinNode* record)
{
    Node::load(properties, record);
    for (int i = 0; i < DOT_COUNT; ++i) {
        m_dots[i] = &required_child(*this, u"dot" + widen(std::to_string(i)));
    }
    update_dots();
}

// ---- pages ------------------------------------------------------------------------------------

void IconPageWidget::append_page(std::unique_ptr<WeatherView> page)
{
    page->set_visible(true);
    m_pages.push_back(std::move(page));
    invalidate();
}

void IconPageWidget::add_page(std::unique_ptr<WeatherView> page)
{
    // The pages stand in storage order: the new one goes where its entry went, and those
    // behind it move up by one.
    const size_t storage_index = page->storage_index();
    // Runs before the insertion so that the new page is not bumped itself. With pages 0, 1, 2 and
    // a new page 1, the old ones become 0, 2, 3 and the new one goes in between.
    for (auto& other : m_pages) {
        if (other->storage_index() >= storage_index)
            other->set_storage_index(other->storage_index() + 1);
    }
    page->set_visible(true);
    m_pages.insert(m_pages.begin() + static_cast<ptrdiff_t>(std::min(storage_index, m_pages.size())), std::move(page));
    invalidate();
}

// An index that no page carries leaves everything as it was. Otherwise the indexes above the
// removed one close the gap: removing 1 from 0, 1, 2 leaves 0, 1.
void IconPageWidget::remove_page(size_t storage_index)
{
    auto found = std::find_if(m_pages.begin(), m_pages.end(),
        [&](const auto& page) { return page->storage_index() == storage_index; });
    if (found == m_pages.end())
        return;
    m_pages.erase(found);
    for (auto& page : m_pages) {
        if (page->storage_index() > storage_index)
            page->set_storage_index(page->storage_index() - 1);
    }
    // The settings moved the promotion entry back to second place; the pages follow.
    if (WeatherSettings::instance().removal_swaps_first_two(storage_index)) {
        // Swapping the pages alone would leave the indexes as 1, 0. Exchanging the numbers as well
        // restores 0, 1, so vector order and storage order agree again.
        std::swap(m_pages[0], m_pages[1]);
        size_t first = m_pages[0]->storage_index();
        m_pages[0]->set_storage_index(m_pages[1]->storage_index());
        m_pages[1]->set_storage_index(first);
    }
    clamp_target();
    // The position is capped along with the target, so the strip does not have to slide back from
    // beyond its new last page.
    m_position = std::min(m_position, std::max(0.0, static_cast<double>(m_pages.size()) - 1));
    invalidate();
}

// Rounds down, so at 1.9 page 1 is still current and page 2 takes over only at 2.0. Without pages
// the result is 0, so callers must check for an empty strip before indexing with it.
int IconPageWidget::current_page() const
{
    int last = std::max(0, static_cast<int>(m_pages.size()) - 1);
    return std::clamp(static_cast<int>(std::floor(m_position)), 0, last);
}

void IconPageWidget::jump_to_page(int page)
{
    int last = std::max(0, static_cast<int>(m_pages.size()) - 1);
    // Setting both values to the same page leaves tick nothing to slide.
    m_position = m_target = std::clamp(page, 0, last);
    invalidate();
}

void IconPageWidget::slide_by(int pages)
{
    // Counts from the target, not the position, so quick key presses add up: at 1.2 on the way to
    // 2, one more step right aims at 3.
    m_target = std::round(m_target) + pages;
    clamp_target();
    invalidate();
}

void IconPageWidget::clamp_target()
{
    // The count becomes a double before 1 is taken off, so an empty strip gives -1 and then 0
    // instead of wrapping round as size_t would.
    double last = std::max(0.0, static_cast<double>(m_pages.size()) - 1);
    m_target = std::clamp(m_target, 0.0, last);
}

void IconPageWidget::on_settings_event(SettingsEvent& event)
{
    if (event.cities_swapped) {
        const WeatherSettings& settings = WeatherSettings::instance();
        // The event speaks of list positions while pages are known by storage index, so both ends
        // are translated first.
        size_t from = settings.storage_index(static_cast<size_t>(event.swap_from));
        size_t to = settings.storage_index(static_cast<size_t>(event.swap_to));
        auto with_index = [&](size_t storage) {
            return std::find_if(m_pages.begin(), m_pages.end(), [&](const auto& page) { return page->storage_index() == storage; });
        };
        auto a = with_index(from);
        auto b = with_index(to);
        if (a != m_pages.end() && b != m_pages.end()) {
            // After the swap each iterator still marks its old slot but holds the other page.
            // Giving that page the slot's index keeps the vector sorted by storage index. If
            // either page is not found, nothing moves.
            std::iter_swap(a, b);
            (*a)->set_storage_index(from);
            (*b)->set_storage_index(to);
        }
        invalidate();
    }
    if (event.units_changed) {
        for (auto& page : m_pages)
            page->refresh_view();
        invalidate();
    }
}

// ---- time and drawing -------------------------------------------------------------------------

bool IconPageWidget::clock_jumped(DateTime now)
{
    constexpr int64_t JUMP_TICKS = 5 * DateTime::TICKS_PER_SECOND;
    const uint32_t tick = platform::tick_count();
    const bool first = m_watched_wall == 0;
    // Compares how far the wall clock and the tick count have moved, with 10000 wall ticks to one
    // tick count. The subtraction stays in uint32_t before widening, so a counter that wraps from
    // 0xFFFFFFF0 to 0x10 still gives 32.
    const int64_t drift = (now.ticks() - m_watched_wall) - static_cast<int64_t>(tick - m_watched_tick) * 10000;
    // Stored before the verdict, so one jump is reported once and the next look starts from the
    // new time.
    m_watched_wall = now.ticks();
    m_watched_tick = tick;
    if (first || (drift <= JUMP_TICKS && drift >= -JUMP_TICKS))
        return false;
    get_log() << "WeatherView::life_cycle the clock moved by " << static_cast<int32_t>(drift / DateTime::TICKS_PER_SECOND) << " s\n";
    return true;
}

void IconPageWidget::tick(double seconds)
{
    Node::tick(seconds);
    if (m_position != m_target) {
        double step = SLIDE_SPEED * seconds;
        // Landing exactly on the target is what ends the slide, as the test above is for
        // inequality. At 0.05 s the step is 0.2 pages, so 0.9 heading for 1 becomes 1 and does not
        // overshoot.
        if (std::abs(m_target - m_position) <= step)
            m_position = m_target;
        else
            m_position += m_target > m_position ? step : -step;
        get_log() << "make_dirty life_cycle 1\n";
        invalidate();
    }
    // One look at the clock for every page.
    const DateTime now = DateTime::now();
    const bool jumped = clock_jumped(now);
    const int32_t today = WeatherView::date_number(now);
    Size own = size();
    for (auto& page : m_pages) {
        set_x_width(*page, 0, own.width);
        set_y_height(*page, 0, own.height);
        page->life_cycle(seconds);
        page->watch_clock(today, jumped);
        // The refreshed mark is cleared only for a page that is drawn; elsewhere it stays set
        // until the page is.
        if (page->drawn() && page->refreshed()) {
            invalidate();
            page->clear_refreshed();
        }
    }
    update_dots();
}

// The strip may sleep only as long as its most impatient page allows, so the shortest period wins.
double IconPageWidget::idle_tick_period() const
{
    // The pages are ticked by the strip, not as children.
    double period = Node::idle_tick_period();
    for (const auto& page : m_pages)
        period = std::min(period, page->idle_tick_period());
    return period;
}

bool IconPageWidget::dot_selected(int index) const
{
    Node* dot = m_dots.at(index);
    if (auto* switcher = dynamic_cast<MultiNodeWidget*>(dot))
        return switcher->current() == 1;
    Node* selected = dot ? dot->find(u"#selected") : nullptr;
    return selected && selected->visible();
}

// Safe to call before load, since null dots are skipped. Looks and visibility are set only where
// they differ from what is wanted, because tick calls this each time.
void IconPageWidget::update_dots()
{
    int selected = current_page();
    for (int i = 0; i < DOT_COUNT; ++i) {
        Node* dot = m_dots[i];
        if (!dot)
            continue;
        bool shown = i < static_cast<int>(m_pages.size());
        if (dot->visible() != shown)
            dot->set_visible(shown);
        // A dot is a switcher of two looks (0 at rest, 1 selected), or a node whose child
        // "#selected" shows over its resting look.
        bool on = i == selected;
        if (auto* switcher = dynamic_cast<MultiNodeWidget*>(dot)) {
            if (switcher->entry_count() >= 2 && switcher->current() != (on ? 1 : 0))
                switcher->select(on ? 1 : 0, SelectionCause::Program);
        } else if (Node* look = dot->find(u"#selected")) {
            if (look->visible() != on)
                look->set_visible(on);
        }
    }
}

void IconPageWidget::draw(RenderSurface& surface, Point offset)
{
    Size own = size();
    const Rect& clip = surface.clip();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        WeatherView& page = *m_pages[i];
        Size page_size = page.size();
        // At width 480 and position 1.25, page 1 starts at -120 and page 2 at 360. The page is
        // then centred in its slot, and one wholly outside the clip is skipped.
        int x = static_cast<int>(std::trunc((static_cast<double>(i) - m_position) * own.width));
        Point at = offset + Point { x + (own.width - page_size.width) / 2, (own.height - page_size.height) / 2 };
        Rect area { at.x, at.y, at.x + page_size.width, at.y + page_size.height };
        Rect visible = intersection(area, clip);
        if (visible.left >= visible.right || visible.top >= visible.bottom)
            continue;
        Node::draw_node(page, surface, at);
    }
    // The dots and anything else of the strip's own lie over the pages.
    Node::draw(surface, offset);
}

void IconPageWidget::describe_accessible(AccessibleInfo& info) const
{
    info.role = AccessibleRole::PageTabList;
}

void IconPageWidget::accessible_children(std::vector<AccessibleChild>& children) const
{
    // Where draw puts each page: the page's own tree is laid out at the strip's origin.
    Size own = size();
    int current = current_page();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const WeatherView& page = *m_pages[i];
        // Must stay the same formula as in draw, or the reported places drift from the painted
        // ones.
        int x = static_cast<int>(std::trunc((static_cast<double>(i) - m_position) * own.width));
        Point at = position() + Point { x + (own.width - page.size().width) / 2, (own.height - page.size().height) / 2 };
        uint32_t states = AccessibleSelectable | (static_cast<int>(i) == current ? AccessibleSelected : 0u);
        children.push_back(AccessibleChild { &page, at - page.position(), states, {} });
    }
}

// ---- the pen and the keys ---------------------------------------------------------------------

WeatherView* IconPageWidget::page_under_position() const
{
    if (m_position < 0 || m_position >= static_cast<double>(m_pages.size()))
        return nullptr;
    return m_pages[static_cast<size_t>(std::floor(m_position))].get();
}

bool IconPageWidget::on_pointer_button(const ButtonEvent& event)
{
    // The pages lie at (0, 0): they hear the pen relative to the strip.
    ButtonEvent relative = event;
    relative.x -= position().x;
    relative.y -= position().y;
    if (event.pressed && !event.cancelled) {
        m_drag.start(Point { event.x, event.y });
        m_pen_down = true;
        m_last_pen = Point { event.x, event.y };
        // Remembered so that the release reaches the page that saw the press, even if the strip
        // has moved in between.
        m_pressed_page = page_under_position();
        if (m_pressed_page)
            m_pressed_page->on_pointer_button(relative);
        return true;
    }
    m_drag.add(event.x, event.y, event.time);
    if (m_pressed_page) {
        m_pressed_page->on_pointer_button(relative);
        m_pressed_page = nullptr;
    }
    if (!m_pen_down)
        return true;
    m_pen_down = false;
    bool dragged = m_drag.dragging();
    // A plain tap on a resting strip ends here. A tap during a slide goes on and aims the strip at
    // a page again.
    if (!dragged && m_position == m_target)
        return true;
    double width = std::max(1, size().width);
    double vx = m_drag.velocity_x();
    double flicks = std::floor(std::abs(vx) / width);
    // A velocity below one strip width settles on the nearest page; a faster one goes on in its
    // direction. At width 480 and position 1.3, -400 returns to page 1 and -600 goes on to page 2.
    if (event.cancelled || flicks == 0)
        m_target = std::floor(m_position + 0.5);
    else
        m_target = vx < 0 ? std::ceil(m_position) : std::floor(m_position);
    clamp_target();
    invalidate();
    return true;
}

void IconPageWidget::on_pointer_move(const MoveEvent& event)
{
    if (!m_pen_down)
        return;
    bool was_dragging = m_drag.dragging();
    m_drag.add(event.x, event.y, event.time);
    int dx = event.x - m_last_pen.x;
    // Updated even before the movement counts as a drag, so the strip starts from the latest step
    // and does not leap by the whole distance since the press.
    m_last_pen = Point { event.x, event.y };
    if (!m_drag.dragging()) {
        if (m_pressed_page) {
            MoveEvent relative = event;
            relative.x -= position().x;
            relative.y -= position().y;
            m_pressed_page->on_pointer_move(relative);
        }
        return;
    }
    if (!was_dragging && m_pressed_page) {
        // A drag is not a press: the page's button under the pen lets go without a click.
        ButtonEvent cancel { event.x - position().x, event.y - position().y, event.time, false, true };
        m_pressed_page->on_pointer_button(cancel);
        // Cleared so that the later release does not reach the page a second time.
        m_pressed_page = nullptr;
    }
    double width = std::max(1, size().width);
    double last = std::max(0.0, static_cast<double>(m_pages.size()) - 1);
    double follow = (m_position < 0 || m_position > last) ? END_RESISTANCE : 1.0;
    // Moving the pen left raises the position: at width 480, dx of -48 adds 0.1 page, or 0.05 when
    // the strip is already past an end.
    m_position -= dx * follow / width;
    // Keeps tick from sliding the strip away from under the pen.
    m_target = m_position;
    invalidate();
}

bool IconPageWidget::on_key(const KeyEvent& event)
{
    if (Node::on_key(event))
        return true;
    // The page on show hears the keys first, so the keys bound to the promotion page's
    // buttons work as their key caps say.
    if (!m_pages.empty() && m_pages[current_page()]->on_key(event))
        return true;
    if (!event.pressed || (event.key != KeyLeft && event.key != KeyRight))
        return false;
    // The key counts as handled even at the first or last page, where clamping leaves the target
    // in place.
    slide_by(event.key == KeyLeft ? -1 : 1);
    return true;
}
