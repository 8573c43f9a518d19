/*
 * Presents a loading page to assistive technology as a progress bar, without painting anything.
 * The widget stores a label, a value text and an optional progress, and an accessible interface
 * made by the factory reads them back from it on each query. The per-frame element composes those
 * texts from the frame's state and shows or hides itself with the loading status.
 */
#include "app/frames/header/LoadingAccessibility.h"

#include "app/uikit/AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <cmath>

namespace plenix::frames {
namespace {

class LoadingAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LoadingAccessible(LoadingElement* element)
        : QAccessibleWidget(element, QAccessible::ProgressBar)
    {
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the result travels as void*: the value interface is a second
        // base, at another address than the widget base.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        const auto* e = static_cast<const LoadingElement*>(widget());
        switch (t) {
        case QAccessible::Name:
            return e->label();
        case QAccessible::Value:
            return e->valueText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    // One element: what is drawn inside it is not announced on its own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QVariant currentValue() const override
    {
        const auto* e = static_cast<const LoadingElement*>(widget());
        // An invalid QVariant stands for indeterminate progress; otherwise the value lies on the 0
        // to 1 scale given below.
        return e->progress() ? QVariant(*e->progress()) : QVariant();
    }
    // Progress is read-only to assistive technology, so a request to change it does nothing.
    void setCurrentValue(const QVariant&) override { }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }
};

QAccessibleInterface* loadingFactory(const QString&, QObject* object)
{
    // Not dynamic_cast: the engine's own objects come here too, built without type information.
    if (auto* element = qobject_cast<LoadingElement*>(object))
        return new LoadingAccessible(element);
    // Null declines every object that is not a LoadingElement; subclasses without their own
    // Q_OBJECT still match the cast above.
    return nullptr;
}

} // namespace

QString progressPercent(double progress, const QLocale& locale)
{
    // Rounds to the nearest whole percentage: 0.42 gives 42, and 0.996 already gives 100.
    const double whole = std::round(progress * 100);
    return locale.toString(whole, 'f', 0) + locale.percent();
}

LoadingElement::LoadingElement(QWidget* parent)
    : QWidget(parent)
{
    uikit::installAccessibleFactory(loadingFactory);
    // The widget may lie over other content, so clicks pass through it and no background is
    // filled.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LoadingElement::setElement(QString label, QString valueText, std::optional<double> progress)
{
    m_label = std::move(label);
    m_valueText = std::move(valueText);
    m_progress = progress;
    // Comes last because setting the name can notify accessibility clients, which then read the
    // members stored above.
    setAccessibleName(m_label);
}

FrameLoadingAccessibility::FrameLoadingAccessibility(FrameTarget target, QWidget* parent)
    : LoadingElement(parent)
{
    setObjectName(frameIdentifier(QStringLiteral("webpage.loading"), target));
    // Starts hidden, so nothing is announced until update() shows it.
    hide();
}

void FrameLoadingAccessibility::update(bool showsLoadingStatus, std::optional<double> progress,
    const QString& captionTitle)
{
    // A caption of "Docs" at 0.42 gives the label "Loading Docs" and, in English, the value "42%";
    // without progress the value is "Loading".
    setElement(QStringLiteral("Loading ") + captionTitle,
        progress ? progressPercent(*progress) : QStringLiteral("Loading"), progress);
    setVisible(showsLoadingStatus);
}

} // namespace plenix::frames
