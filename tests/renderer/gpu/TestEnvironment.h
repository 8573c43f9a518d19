#pragma once

#include <cstdlib>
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

} // namespace plenix::renderer::test_support
