#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

namespace plenix::sdk {

// Observers of one SDK object. Each hears the name of every observable
// property whose value changed, and of every callback property written.
class ObservationRegistrar {
public:
    using ObserverID = std::uint64_t;
    using Observer = std::function<void(std::string_view property)>;

    ObserverID addObserver(Observer observer)
    {
        const ObserverID id = m_nextID++;
        m_observers.emplace(id, std::move(observer));
        return id;
    }
    void removeObserver(ObserverID id) { m_observers.erase(id); }

    void didChange(std::string_view property) const
    {
        // A copy, so an observer may add or remove observers.
        const auto observers = m_observers;
        for (const auto& [id, observer] : observers)
            observer(property);
    }

    // The compare-then-notify write of an observable property.
    template <class T, class U>
    void write(T& stored, U&& value, std::string_view property) const
    {
        if (stored == value)
            return;
        stored = std::forward<U>(value);
        didChange(property);
    }

private:
    std::map<ObserverID, Observer> m_observers;
    ObserverID m_nextID = 1;
};

// An app callback property of an observable object: every write notifies the
// object's observers, also a write of nothing.
template <class Signature>
class CallbackProperty {
public:
    CallbackProperty(const ObservationRegistrar& registrar, std::string_view name)
        : m_registrar(registrar)
        , m_name(name)
    {
    }
    CallbackProperty(const CallbackProperty&) = delete;

    CallbackProperty& operator=(std::function<Signature> callback)
    {
        m_callback = std::move(callback);
        m_registrar.didChange(m_name);
        return *this;
    }

    explicit operator bool() const { return static_cast<bool>(m_callback); }
    const std::function<Signature>& get() const { return m_callback; }

    template <class... Arguments>
    void operator()(Arguments&&... arguments) const
    {
        // A copy: the callback may replace or unset itself while it runs.
        if (auto callback = m_callback)
            callback(std::forward<Arguments>(arguments)...);
    }

private:
    const ObservationRegistrar& m_registrar;
    std::string_view m_name;
    std::function<Signature> m_callback;
};

} // namespace plenix::sdk
