// Nimbor's entry with a shorter idle spell and, optionally, a slow way out:
//   nimbor_under_test <idle ms> <linger ms> [command line...]
// The linger keeps the copy between the end of its loop and the hand-over, holding the mutex,
// as a copy does whose last transfer takes a while to wind down.

#include "fetcher/Nimbor.h"
#include "runtime/String.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class LingeringNimbor final : public Nimbor {
public:
    LingeringNimbor(uint32_t idle_ms, uint32_t linger_ms) : Nimbor(idle_ms), m_linger_ms(linger_ms) { }

protected:
    void serving_ended() override { std::this_thread::sleep_for(std::chrono::milliseconds(m_linger_ms)); }

private:
    uint32_t m_linger_ms;
};

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    auto idle_ms = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    auto linger_ms = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    std::string command_line;
    for (int i = 3; i < argc; ++i) {
        if (i > 3)
            command_line += ' ';
        command_line += argv[i];
    }
    LingeringNimbor nimbor(idle_ms, linger_ms);
    return nimbor.run(from_utf8(command_line));
}
