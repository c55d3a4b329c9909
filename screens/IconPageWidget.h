#pragma once
// The page strip of the main screen (node type "icon_page"): the weather pages side by side,
// one of them centred, with up to ten page dots. The pen drags the strip (with resistance past
// either end) and a flick or a release slides it to a page at four pages per second; pen
// presses go on to the page under the position, so the promotion page's buttons work. The
// left and right keys and the mouse wheel slide to the previous or next page.

#include "screens/WeatherView.h"
#include "skin/Node.h"
#include "skin/PenTracker.h"
#include "weather/SettingsListener.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class IconPageWidget final : public Node, public SettingsListener {
public:
    static constexpr int DOT_COUNT = 10;
    // The speed of a slide, in pages per second.
    static constexpr double SLIDE_SPEED = 4.0;
    // The share of the pen's movement the strip follows past its first or last page.
    static constexpr double END_RESISTANCE = 0.5;

    IconPageWidget();
    ~IconPageWidget() override;

    void load(Properties& properties, const SkinNode* record) override;
    void tick(double seconds) override;
    double idle_tick_period() const override;
    void draw(RenderSurface& surface, Point offset) override;
    // The pages are page tabs, the one under the position selected.
    void describe_accessible(AccessibleInfo& info) const override;
    void accessible_children(std::vector<AccessibleChild>& children) const override;
    void on_pointer_move(const MoveEvent& event) override;
    bool on_pointer_button(const ButtonEvent& event) override;
    bool on_key(const KeyEvent& event) override;
    void on_settings_event(SettingsEvent& event) override;

    // The operations of the main screen.
    void append_page(std::unique_ptr<WeatherView> page);
    // Puts the page of a newly added entry at its storage index (the settings say where a new
    // city goes); the pages from there on move up by one.
    void add_page(std::unique_ptr<WeatherView> page);
    // Deletes the page of a storage index and renumbers the later ones; when the settings swap
    // their first two entries after such a removal, the first two pages change places too, so
    // that the promotion page stays second.
    void remove_page(size_t storage_index);
    // floor(position), clamped to the pages.
    int current_page() const;
    void jump_to_page(int page);
    // Starts a slide by `pages` from the page the strip is moving to (keys and wheel).
    void slide_by(int pages);

    size_t page_count() const { return m_pages.size(); }
    WeatherView& page(size_t index) const { return *m_pages.at(index); }
    double scroll_position() const { return m_position; }
    double target() const { return m_target; }
    Node* dot(int index) const { return m_dots.at(index); }
    // Whether dot `index` shows its selected look.
    bool dot_selected(int index) const;

private:
    // The page a pen event belongs to: floor(position) while the position lies on a page.
    WeatherView* page_under_position() const;
    void update_dots();
    void clamp_target();
    // Whether the wall clock moved by more than the tick count since the last look (a clock
    // that was set, or a machine that slept: the tick count stands still meanwhile).
    bool clock_jumped(DateTime now);

    std::vector<std::unique_ptr<WeatherView>> m_pages;
    std::array<Node*, DOT_COUNT> m_dots {};
    double m_position { 0 };
    double m_target { 0 };
    PenTracker m_drag;
    bool m_pen_down { false };
    Point m_last_pen;
    // The page that took the pen-down, so the release goes to the same page.
    WeatherView* m_pressed_page { nullptr };
    // The wall clock and tick count of the last look at the clock, once a tick for all pages.
    int64_t m_watched_wall { 0 };
    uint32_t m_watched_tick { 0 };
};
