/*
 * Remembers the unfinished input-method text of a text widget and can throw it away on request. A
 * recorder object, owned by the editor, watches its input-method events and stores the latest
 * preedit. The free functions start from the window's focus widget and look the recorder up among
 * its children by name. An editor must therefore be tracked before a composition begins, or both
 * queries answer false.
 */
#include "app/uikit/ChromeFieldComposition.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace plenix::uikit {

namespace {

constexpr const char* recorderName = "plenixFieldComposition";

class CompositionRecorder : public QObject {
public:
    explicit CompositionRecorder(QWidget* editor)
        : QObject(editor)
        , m_editor(editor)
    {
        setObjectName(QLatin1String(recorderName));
        editor->installEventFilter(this);
    }

    bool composing() const { return !m_preedit.isEmpty(); }

    void cancel()
    {
        m_preedit.clear();
        // The empty event takes the preedit out of the widget without committing it.
        QInputMethodEvent empty;
        // Sent before the discarding flag is set: the filter would otherwise swallow this event
        // too, and the composed text would stay in the widget.
        QCoreApplication::sendEvent(m_editor, &empty);
        // Some input methods answer a reset by committing what they held: while the input
        // method forgets, what it sends is dropped.
        m_discarding = true;
        QGuiApplication::inputMethod()->reset();
        m_discarding = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_editor || event->type() != QEvent::InputMethod)
            return false;
        // Answering true keeps the event from the editor, so text committed during the reset never
        // reaches it.
        if (m_discarding)
            return true;
        // An event carries the whole preedit, not a change to it, so the latest one replaces the
        // record: "ni" followed by "nih" leaves "nih". An empty preedit means the composition has
        // ended.
        m_preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
        return false;
    }

private:
    QWidget* m_editor;
    QString m_preedit;
    bool m_discarding = false;
};

CompositionRecorder* recorderOf(QWidget* editor)
{
    // Direct children only, so the recorder of an editor nested inside this widget is not taken
    // for its own.
    return editor->findChild<CompositionRecorder*>(QLatin1String(recorderName), Qt::FindDirectChildrenOnly);
}

bool isTextEditor(const QWidget* widget)
{
    return qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

} // namespace

void trackFieldComposition(QWidget* editor)
{
    if (editor == nullptr || recorderOf(editor) != nullptr)
        return;
    new CompositionRecorder(editor);
}

bool fieldComposing(QWidget* window)
{
    if (window == nullptr)
        return false;
    // Any widget of the window will do as the argument, since the search starts at its top-level
    // window.
    QWidget* responder = window->window()->focusWidget();
    if (responder == nullptr || (qobject_cast<QLineEdit*>(responder) == nullptr && !isTextEditor(responder)))
        return false;
    const CompositionRecorder* recorder = recorderOf(responder);
    return recorder != nullptr && recorder->composing();
}

bool cancelFieldComposition(QWidget* window, bool includingTextEditor)
{
    if (window == nullptr)
        return false;
    QWidget* responder = window->window()->focusWidget();
    if (responder == nullptr)
        return false;
    const bool field = qobject_cast<QLineEdit*>(responder) != nullptr;
    const bool editor = isTextEditor(responder);
    if (!field && !editor)
        return false;
    if (editor && !includingTextEditor)
        return false;
    CompositionRecorder* recorder = recorderOf(responder);
    if (recorder == nullptr || !recorder->composing())
        return false;
    recorder->cancel();
    return true;
}

} // namespace plenix::uikit
