#include "runtime/FrameworkApplication.h"

#include "runtime/Log.h"

namespace framework {

Application::Application(const String& name)
    : m_name(name)
    , m_window_class_name(u"MorvaneClass_" + name)
{
    // The Singleton base refuses a second instance before this runs; the framework keeps its
    // own guard all the same.
    if (s_instance)
        fatal_error(u"Application::Application", u"instance != 0");
    s_instance = this;
    m_scheduler = std::make_unique<CActiveScheduler>(m_window_class_name);
}

Application::~Application()
{
    m_scheduler.reset();
    s_instance = nullptr;
}

}
