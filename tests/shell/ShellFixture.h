#pragma once
// What the shell's tests share: an application in folders of the test's own on SDL's dummy
// video driver, and a screen that records what reaches it and paints itself in one colour.

#include "render/Color.h"
#include "shell/Application.h"
#include "skin/Node.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TestFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A screen root that fills itself with its colour and records time steps and input.
class ProbeScreen : public Node {
public:
    explicit ProbeScreen(Color color = { 255, 0, 0, 255 })
        : m_color(color)
    {
    }

    void tick(double seconds) override
    {
        ticks.push_back(seconds);
        Node::tick(seconds);
    }
    void draw(RenderSurface& surface, Point offset) override
    {
        Size area = size();
        if (paint_width >= 0)
            area.width = paint_width;
        surface.fill_color(offset, area, m_color);
        ++draws;
        Node::draw(surface, offset);
    }
    bool on_key(const KeyEvent& event) override
    {
        keys.push_back(event);
        return true;
    }
    void on_pointer_move(const MoveEvent& event) override { moves.push_back(event); }
    bool on_pointer_button(const ButtonEvent& event) override
    {
        buttons.push_back(event);
        return true;
    }
    bool on_char(const String& text) override
    {
        chars += text;
        return true;
    }

    Color color() const { return m_color; }
    // A new colour, drawn at the next frame.
    void set_color(Color color)
    {
        m_color = color;
        invalidate();
    }

    // Paints only this many columns when not negative (an overlay that leaves room beside it).
    int paint_width { -1 };
    int draws { 0 };
    std::vector<double> ticks;
    std::vector<KeyEvent> keys;
    std::vector<MoveEvent> moves;
    std::vector<ButtonEvent> buttons;
    String chars;

private:
    Color m_color;
};

// A listener that records what it hears.
class RecordingListener : public tavlo::ApplicationListener {
public:
    void on_command_line(const String& text) override { command_lines.push_back(text); }
    void on_screen_pushed(Node*) override { ++pushed; }
    void on_screen_popped(Node*, bool) override { ++popped; }
    void on_resolution_changed() override { ++resolution_changes; }

    std::vector<String> command_lines;
    int pushed { 0 };
    int popped { 0 };
    int resolution_changes { 0 };
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;

    // Creates the application (after a test has prepared its folders).
    tavlo::Application& start();
    // Runs the main loop until every message waiting now has been handled.
    void drain();

    // A frame of the screen's size, composed by the application.
    std::unique_ptr<PixelBuffer> render_frame();

    TestFolders folders;
    RecordingListener listener;
    std::unique_ptr<tavlo::Application> application;
};

// The text of the UTF-16 log file, as UTF-8.
std::string read_log(const TestFolders& folders);
