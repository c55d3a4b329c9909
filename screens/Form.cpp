/*
 * Ties a screen to the application's stack and hands it the input its nodes leave over. The form
 * owns the root node, while the application is given only a raw pointer to it; that pointer
 * identifies the screen when it is pushed, popped or looked up. Keys, characters and wheel turns
 * arrive at the root and end in the form's virtual handlers.
 */
#include "screens/Form.h"

#include "runtime/Log.h"
#include "shell/Application.h"
#include "skin/ButtonWidget.h"
#include "skin/Properties.h"

bool FormRoot::on_key(const KeyEvent& event)
{
    // The short circuit asks the screen only when Node::on_key returns false, so a key is never
    // handled twice.
    return Node::on_key(event) || m_form.on_key(event);
}

bool FormRoot::on_char(const String& text)
{
    return Node::on_char(text) || m_form.on_char(text);
}

bool FormRoot::on_wheel(int notches)
{
    return m_form.on_wheel(notches);
}

Form::Form(Properties& properties)
    : SkinListener(properties)
    , m_root(std::make_unique<FormRoot>(*this))
{
}

// m_root is freed after this body, so the pop has to come first.
Form::~Form()
{
    // The screen may still be on the stack when the program ends.
    if (tavlo::Application::exists())
        tavlo::Application::instance().pop_screen(m_root.get(), ScreenChange::Instant);
}

void Form::on_resolution()
{
    tavlo::Application& application = tavlo::Application::instance();
    application.use_display(application.screen_rect().orientation);
    get_log() << "task resolution\n";
}

void Form::open_overlay()
{
    tavlo::Application::instance().push_screen(m_root.get(), ScreenLayer::Overlay, ScreenChange::Animated);
}

void Form::close()
{
    tavlo::Application::instance().pop_screen(m_root.get(), ScreenChange::Animated);
}

bool Form::shown() const
{
    if (!tavlo::Application::exists())
        return false;
    for (const auto& entry : tavlo::Application::instance().screens()) {
        if (entry.screen == m_root.get())
            return true;
    }
    return false;
}

void Form::load_root(Properties& properties, StringView name)
{
    load_required_skin_node(*m_root, properties, name);
}

ButtonWidget& Form::bind_button(StringView name)
{
    ButtonWidget& button = find_child<ButtonWidget>(name);
    button.set_listener(this);
    return button;
}

bool Form::clicked(ButtonWidget& button, Point)
{
    // The click counts as taken even when on_button ignores the button.
    on_button(button);
    return true;
}
