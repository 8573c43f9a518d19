/*
 * Sends requests to a page's view through Qt's meta-object system, because the view is known here
 * only as a QWidget. Each request looks its slot up with takes() and then invokes it directly, so
 * the slot has run when the call returns. A null view or one without the slot is left alone, and
 * the requests that return a bool answer false.
 */
#include "app/host/PageViewRequests.h"

#include "app/host/PageEdge.h"
#include "app/host/PlenixChromiumPage.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace plenix::host::page_view {

namespace {

bool takes(const QWidget* view, const char* signature)
{
    return view && view->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

} // namespace

bool reportPickups(PlenixChromiumPage& adapter, Documents documents)
{
    QWidget* view = adapter.nativeView();
    ChromiumViewportClip* clip = adapter.clip();
    // Both slots are checked before either is used, so a refused view keeps its clip's liftAt as
    // it was.
    if (!clip || !takes(view, "plenixReportPickups(bool)") || !takes(view, "plenixLiftAt(QPointF)"))
        return false;
    QMetaObject::invokeMethod(view, "plenixReportPickups", Qt::DirectConnection,
        Q_ARG(bool, documents == Documents::currentToo));
    // A hold at a point of the view lifts what the page shows there.
    clip->liftAt = [weak = QPointer<QWidget>(view)](QPointF at) {
        if (weak)
            QMetaObject::invokeMethod(weak.data(), "plenixLiftAt", Qt::DirectConnection, Q_ARG(QPointF, at));
    };
    return true;
}

bool reportPDFs(PlenixChromiumPage& adapter)
{
    QWidget* view = adapter.nativeView();
    ChromiumViewportClip* clip = adapter.clip();
    // The report goes up the view's parents: the clip must be one.
    if (!clip || !takes(view, "plenixReportPDFs()") || !clip->isAncestorOf(view))
        return false;
    QMetaObject::invokeMethod(view, "plenixReportPDFs", Qt::DirectConnection);
    return true;
}

void endLinkDrag(ChromiumViewportClip* clip, std::uint64_t token)
{
    // The clip knows its page only weakly; once the page is gone the view is null, which takes()
    // turns down.
    const auto adapter = clip ? clip->owner.lock() : nullptr;
    QWidget* view = adapter ? adapter->nativeView() : nullptr;
    if (takes(view, "plenixEndLinkDrag(quint64)"))
        QMetaObject::invokeMethod(view, "plenixEndLinkDrag", Qt::DirectConnection, Q_ARG(quint64, token));
}

bool editAction(QWidget* view, const QString& name)
{
    bool ran = false;
    return takes(view, "plenixEditAction(QString)")
        && QMetaObject::invokeMethod(view, "plenixEditAction", Qt::DirectConnection, Q_RETURN_ARG(bool, ran),
            Q_ARG(QString, name))
        && ran;
}

} // namespace plenix::host::page_view
