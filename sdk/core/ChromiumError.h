#pragma once

#include <string>
#include <variant>

namespace plenix::sdk {

// The SDK's one error value. Its description is what the user sees where a
// runtime call fails.
class ChromiumError {
public:
    // The framework or one of its functions cannot serve at all.
    struct Unavailable {
        std::string text;
        bool operator==(const Unavailable&) const = default;
    };
    // A refused or failed operation, with the framework's or the SDK's message.
    struct OperationFailed {
        std::string text;
        bool operator==(const OperationFailed&) const = default;
    };
    struct NotReady {
        bool operator==(const NotReady&) const = default;
    };
    // A closed object, or a wait dropped when the runtime stops.
    struct Closed {
        bool operator==(const Closed&) const = default;
    };
    using Case = std::variant<Unavailable, OperationFailed, NotReady, Closed>;

    static ChromiumError unavailable(std::string text) { return ChromiumError(Unavailable {std::move(text)}); }
    static ChromiumError operationFailed(std::string text) { return ChromiumError(OperationFailed {std::move(text)}); }
    static ChromiumError notReady() { return ChromiumError(NotReady {}); }
    static ChromiumError closed() { return ChromiumError(Closed {}); }

    const Case& value() const { return m_value; }
    std::string description() const;

    bool operator==(const ChromiumError&) const = default;

private:
    explicit ChromiumError(Case value)
        : m_value(std::move(value))
    {
    }

    Case m_value;
};

// How a wait that the caller cancelled ends, in place of its own error.
struct CancellationError {
    bool operator==(const CancellationError&) const = default;
};

} // namespace plenix::sdk
