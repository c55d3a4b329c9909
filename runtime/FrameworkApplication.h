#pragma once
// The framework's application object: one per process. It names the application's window
// class ("MorvaneClass_" + name) and creates and owns the process's active-object scheduler,
// whose hidden window class is "CActive" + that class name. The fetcher uses it as it is; the
// user interface's window object builds on it. (On the device it also started COM for the
// XML parser; nothing here needs that.)

#include "runtime/ActiveObject.h"
#include "runtime/Singleton.h"
#include "runtime/String.h"

#include <memory>

namespace framework {

class Application : public Singleton<Application> {
public:
    explicit Application(const String& name);
    // Destroys the scheduler, which must have no active object left. Virtual: the user
    // interface's window object derives from this one.
    virtual ~Application();

    const String& name() const { return m_name; }
    const String& window_class_name() const { return m_window_class_name; }
    CActiveScheduler& scheduler() { return *m_scheduler; }

private:
    static inline Application* s_instance { nullptr };

    String m_name;
    String m_window_class_name;
    std::unique_ptr<CActiveScheduler> m_scheduler;
};

}
