#pragma once

// A named action that a part riding on a widget (as a child object) offers through that widget's
// element for assistive technology; the widget's accessible interface lists and performs the
// actions of its riders after its own.

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace plenix::uikit {

class RiderAccessibilityAction : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString actionName() const = 0;
    virtual void performAction() = 0;

    // The actions of the riders on `widget`, in the order they were made.
    static QStringList names(const QWidget* widget);
    // False when no rider on `widget` offers `name`.
    static bool perform(const QWidget* widget, const QString& name);
};

} // namespace plenix::uikit
