#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QWebEngineView>

namespace plenix::engine {

// The nearest parent of the view that answers `signature`: the engine sends what the page reports
// up the view's parents, and the first that answers takes it.
QObject* answering(const QWidget* view, const char* signature);

// A page's view. The app reaches it only as the widget the C interface hands out, so it asks for
// pickups and edit commands by name; the page reports back by name up the view's parents.
class EnginePageView final : public QWebEngineView {
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    // From now on the page's documents report drags begun on images and links, the pointer over
    // them and links held for a preview; with `currentToo` the document shown now does as well.
    Q_INVOKABLE void plenixReportPickups(bool currentToo);
    // Lifts what the page shows at a point of this view.
    Q_INVOKABLE void plenixLiftAt(QPointF at);
    // The link dragged out of the page is no longer named by `token`.
    Q_INVOKABLE void plenixEndLinkDrag(quint64 token);
    // Runs one of the page's edit commands: "copy", "cut", "paste", "selectAll", "undo", "redo",
    // "pasteAndMatchStyle"; false for any other name.
    Q_INVOKABLE bool plenixEditAction(const QString& name);
    // From now on a PDF the page shows is reported up the view's parents with an open, nameless
    // copy of its bytes (see PagePDFs.h).
    Q_INVOKABLE void plenixReportPDFs();

private:
    bool m_reporting = false;
    bool m_reportingPDFs = false;
};

// The page's side of pickups: a script in its own world watches drags begin on images and links
// and reports them over a web channel to this object, which sends them up the view's parents.
// The page only reports; the app lifts nothing the user did not press on.
class PickupReports final : public QObject {
    Q_OBJECT
public:
    explicit PickupReports(EnginePageView* view);

    // The largest image the page may hand over with a pickup.
    static constexpr qsizetype largestImageURL = 48 * 1024 * 1024;

    // The pointer went onto or off an image or a link of the page.
    Q_INVOKABLE void hoverLiftable(bool over);
    // The image's box in the page's view, and its bytes as a PNG data address when the page may
    // read them. Each answers whether the pickup began.
    Q_INVOKABLE bool beginImagePickup(const QString& source, double gripX, double gripY, double left, double top,
        double width, double height, const QString& pngURL);
    Q_INVOKABLE bool beginLinkPickup(const QString& address, double gripX, double gripY);
    // A link held for its preview, with its box in the page's view; true when the app previews it.
    Q_INVOKABLE bool previewLink(const QString& address, double left, double top, double width, double height);

private:
    EnginePageView* m_view;
    quint64 m_lastToken = 0;
};

} // namespace plenix::engine
