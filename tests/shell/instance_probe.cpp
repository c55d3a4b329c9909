// A Weather-like program for the single-instance tests: the first copy writes "ready" and then
// every command line it is handed, one per line, into the file named by its first argument, and
// ends when it is handed "quit". A later copy hands its command line (the other arguments,
// joined by spaces) to the first and exits with 0.

#include "runtime/String.h"
#include "shell/Application.h"
#include "shell/GameBase.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class Listener : public tavlo::ApplicationListener {
public:
    explicit Listener(const std::string& path)
        : m_path(path)
    {
    }
    void write(const std::string& line)
    {
        std::ofstream out(m_path, std::ios::app);
        out << line << "\n";
    }
    void on_command_line(const String& text) override
    {
        write(to_utf8(text));
        if (text == u"quit")
            tavlo::Application::instance().quit();
    }

private:
    std::string m_path;
};

}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string command_line;
    for (int i = 2; i < argc; ++i)
        command_line += (i > 2 ? " " : "") + std::string(argv[i]);
    if (GameBase::show_running_instance_open_bracket(from_utf8(command_line), u"Weather"))
        return 0;
    tavlo::Application application(u"Weather");
    Listener listener(argv[1]);
    application.set_listener(&listener);
    application.use_window(false);
    application.use_display(0);
    listener.write("ready");
    return application.window().run();
}
