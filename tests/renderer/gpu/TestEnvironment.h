#pragma once

#include <dirent.h>

#include <cstdlib>
#include <thread>
#include <map>
#include <optional>
#include <string>

namespace plenix::renderer::test_support {

// Sets environment variables for one test and restores the previous values.
class Environment {
public:
    ~Environment()
    {
        for (const auto& [name, previous] : m_previous) {
            if (previous)
                setenv(name.c_str(), previous->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value)
    {
        if (!m_previous.contains(name)) {
            const char* old = std::getenv(name.c_str());
            m_previous[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_previous;
};

// Threads of this process, as the kernel lists them.
inline std::size_t threadCount()
{
    std::size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

// A joined thread leaves the task list a moment after join returns.
inline std::size_t settledThreadCount(std::size_t expected)
{
    std::size_t count = threadCount();
    for (int i = 0; i < 100000 && count != expected; ++i) {
        std::this_thread::yield();
        count = threadCount();
    }
    return count;
}

} // namespace plenix::renderer::test_support
