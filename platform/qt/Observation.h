#pragma once

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

namespace plenix::platform {

// Models that views observe are QObjects whose change signals stand for observation. Setters
// assign through setObserved so observers hear of real changes only:
//     void setStatus(QString status) { setObserved(this, m_status, std::move(status), &Session::statusChanged); }
// The signal takes no argument or the new value.
template <typename Object, typename Field, typename Value, typename... SignalArgs>
bool setObserved(Object* object, Field& field, Value&& value, void (Object::*changed)(SignalArgs...))
{
    static_assert(sizeof...(SignalArgs) <= 1, "a change signal carries at most the new value");
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    if constexpr (sizeof...(SignalArgs) == 0)
        (object->*changed)();
    else
        (object->*changed)(field);
    return true;
}

// Calls `update` now and after every `changed` of `model`, for as long as `context` lives:
// a view shows the current value first, then follows it.
template <typename Model, typename Signal, typename Update>
QMetaObject::Connection observe(const Model* model, Signal changed, const QObject* context, Update update)
{
    update();
    return QObject::connect(model, changed, context, [update]() mutable { update(); });
}

} // namespace plenix::platform
