#pragma once
// The shell's text entry: the edit nodes focus it, and it opens, refreshes and closes the edit
// box of the window over them (Application::set_edit).

#include "skin/TextEntry.h"

namespace tavlo {

class Application;

class NativeTextEntry final : public TextEntry {
public:
    explicit NativeTextEntry(Application& application)
        : m_application(application)
    {
    }

protected:
    void open(EditWidget& edit) override;
    void update(EditWidget& edit) override;
    void close() override;
    void select_all(EditWidget& edit) override;

private:
    Application& m_application;
};

}
