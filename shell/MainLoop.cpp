// The window's main loop and its frames: in display mode it drains the messages, then steps
// and draws one frame when none waits; after a turn that drew nothing it waits for the next
// event (IdleWait.h), after one that drew it sleeps 10 ms. In window mode (text entry open, or
// no display) it waits for messages and the repaint timer paints the whole window: every 40 ms
// while something changes, at the idle wait's pace otherwise.

#include "shell/GameBase.h"

#include "render/RenderSurface.h"
#include "shell/Application.h"
#include "shell/EditBox.h"
#include "shell/ScreenRecorder.h"
#include "shell/SdlScreen.h"
#include "shell/SdlSession.h"

#include <algorithm>

using namespace platform;

// ---- the main loop ----------------------------------------------------------------------------

double GameBase::time_step(uint32_t last_tick, uint32_t now, double longest)
{
    // Unsigned: a tick count that wrapped still gives the right difference.
    return std::clamp(static_cast<double>(now - last_tick) * 0.001, 0.001, longest);
}

void GameBase::step_after_idle_wait(uint32_t waited_ms)
{
    // The tree asked to be ticked again after the wait: a node timed by its own period (a
    // movie's frames) gets the whole wait, not a busy turn's 0.1 s, or it would run slow. A
    // wait that ran much longer than asked (a machine that slept) is still cut to one busy turn
    // more than the wait.
    m_step_limit = waited_ms * 0.001 + BUSY_STEP_LIMIT;
}

int GameBase::run()
{
    for (;;) {
        if (!m_inactive && m_display) {
            if (peek_message(m_message)) {
                if (m_message.number == WM_QUIT)
                    return static_cast<int>(m_message.wparam);
                translate_message(m_message);
                dispatch_message(m_message);
            } else {
                // A turn that drew nothing waits, unless a held pen may still move something or
                // the recorder takes every frame.
                bool still = !frame() && !m_captured && !m_recorder;
                IdleLoop loop = still ? m_idle_loop : IdleLoop::Sleep;
                double period = m_application.idle_tick_period();
                if (idle_pause(loop, period))
                    start_step_from_wake();
                else if (loop == IdleLoop::Wait)
                    step_after_idle_wait(static_cast<uint32_t>(idle_wait_ms(period)));
            }
        } else {
            if (!get_message(m_message))
                return static_cast<int>(m_message.wparam);
            translate_message(m_message);
            dispatch_message(m_message);
            // Window mode: what a message changed is painted at the busy pace.
            if (!m_display && m_repaint_period != REPAINT_PERIOD_MS && m_application.needs_redraw(RedrawCheck::Changed))
                set_repaint_period(REPAINT_PERIOD_MS);
        }
    }
}

void GameBase::start_step_from_wake()
{
    // Nothing moved while the loop waited, so the input that ended the wait starts what it sets
    // in motion with one step of the busy pace, not with the clamped 0.1 s of the whole wait (a
    // page slide would jump 0.4 of a page in its first frame). Unsigned, as in time_step.
    uint32_t now = m_clock();
    if (now - m_last_tick > static_cast<uint32_t>(IDLE_SLEEP_MS))
        m_last_tick = now - static_cast<uint32_t>(IDLE_SLEEP_MS);
}

double GameBase::next_time_step()
{
    uint32_t now = m_clock();
    double seconds = time_step(m_last_tick, now, m_step_limit);
    m_last_tick = now;
    m_step_limit = BUSY_STEP_LIMIT;
    return seconds;
}

bool GameBase::frame()
{
    double seconds = next_time_step();
    if (m_recorder) {
        seconds = 0.04;
        if (m_display) {
            if (PixelBuffer* back_buffer = m_display->begin_frame())
                m_recorder->step(*back_buffer);
        }
    }
    m_application.tick(seconds);
    if (!m_application.needs_redraw(RedrawCheck::ChangedOrAnimating))
        return false;
    if (!m_display)
        return true;
    PixelBuffer* back_buffer = m_display->begin_frame();
    if (!back_buffer)
        return true; // tried again on the next turn
    RenderSurface surface = RenderSurface::wrap(*back_buffer);
    m_application.render(surface);
    if (m_recorder)
        m_application.set_redraw();
    m_display->present(*back_buffer, Rect { 0, 0, back_buffer->width(), back_buffer->height() });
    return true;
}

void GameBase::set_repaint_period(uint32_t period_ms)
{
    m_repaint_period = period_ms;
    set_timer(m_window, REPAINT_TIMER, period_ms);
}

void GameBase::on_repaint_timer()
{
    // At the idle pace the timer itself is the wait the tree asked for.
    if (m_repaint_period > REPAINT_PERIOD_MS)
        step_after_idle_wait(m_repaint_period);
    m_application.tick(next_time_step());
    if (m_idle_loop == IdleLoop::Sleep || m_recorder || m_captured || m_application.needs_redraw(RedrawCheck::ChangedOrAnimating)) {
        if (m_repaint_period != REPAINT_PERIOD_MS)
            set_repaint_period(REPAINT_PERIOD_MS);
        paint();
        return;
    }
    // Nothing changed: the next tick comes when the screen asks for it.
    uint32_t idle = std::max(static_cast<uint32_t>(idle_wait_ms(m_application.idle_tick_period())), REPAINT_PERIOD_MS);
    if (m_repaint_period != idle)
        set_repaint_period(idle);
}

void GameBase::paint()
{
    if (m_display) {
        // The display draws the next frame whole.
        m_application.set_redraw();
        return;
    }
    DisplayInfo r = screen_rect();
    if (r.usable_width <= 0 || r.usable_height <= 0)
        return;
    if (!m_gdi_buffer || m_gdi_buffer->width() != r.usable_width || m_gdi_buffer->height() != r.usable_height)
        m_gdi_buffer = PixelBuffer::create(r.usable_width, r.usable_height);
    if (!m_gdi_buffer)
        return;
    RenderSurface surface = RenderSurface::wrap(*m_gdi_buffer);
    m_application.render(surface);
    if (m_edit_box) {
        m_edit_box->draw(surface);
        // The input method shows its candidates beside the caret. Telling it is a round trip to
        // the desktop (and to the input method's bus), so it hears only of a caret that moved,
        // not of every 40 ms repaint; SDL itself follows moves of the window.
        Point at = m_edit_box->caret_position();
        Rect caret { at.x, at.y, at.x + 1, at.y + m_edit_box->size().height };
        if (caret != m_text_input_caret) {
            set_text_input_area(caret);
            m_text_input_caret = caret;
        }
    }
    if (m_screen)
        m_screen->present(*m_gdi_buffer);
}
