/*
 * Links what a page shows to the widgets above its view. A script in the application world watches
 * drags, hovering and held links and calls a PickupReports object over a web channel, which turns
 * each call into a named method call on the nearest parent widget that has it. Requests the other
 * way, such as lifting at a point or an edit command, go from the view to its page. Links travel
 * beside the calls as page properties, with a token in the case of a drag. Pickups need
 * plenixReportPickups to run first, since it installs both the channel and the script.
 */
#include "engine/framework/PagePickups.h"

#include "engine/framework/EnginePage.h"

#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QUrl>
#include <QVariantList>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace plenix::engine {

namespace {

// The script reads channel.objects.plenixPickup, so the two names have to change together.
constexpr const char* channelName = "plenixPickup";

// Runs in a world of its own, so the page's scripts cannot reach the channel, and takes only drags
// the user started. An image keeps its bytes through a canvas when the page may read them.
constexpr const char* pickupScript = R"JS(
(function () {
  let pickup = null;
  new QWebChannel(qt.webChannelTransport, function (channel) { pickup = channel.objects.plenixPickup; });
  function lift(target, clientX, clientY) {
    if (!pickup || !target) return false;
    if (target.tagName === 'IMG') {
      const box = target.getBoundingClientRect();
      if (box.width <= 0 || box.height <= 0) return false;
      let png = '';
      try {
        const canvas = document.createElement('canvas');
        canvas.width = target.naturalWidth;
        canvas.height = target.naturalHeight;
        canvas.getContext('2d').drawImage(target, 0, 0);
        png = canvas.toDataURL('image/png');
      } catch (error) { png = ''; }
      pickup.beginImagePickup(target.currentSrc || target.src, (clientX - box.left) / box.width,
        (clientY - box.top) / box.height, box.left, box.top, box.width, box.height, png);
      return true;
    }
    const link = target.closest ? target.closest('a[href]') : null;
    if (!link) return false;
    const box = link.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return false;
    pickup.beginLinkPickup(link.href, (clientX - box.left) / box.width, (clientY - box.top) / box.height);
    return true;
  }
  document.addEventListener('dragstart', function (event) {
    if (event.defaultPrevented || !event.isTrusted) return;
    if (lift(event.target, event.clientX, event.clientY)) event.preventDefault();
  }, true);
  let liftable = false;
  function hover(target) {
    const now = !!(target && (target.tagName === 'IMG' || (target.closest && target.closest('a[href]'))));
    if (pickup && now !== liftable) { liftable = now; pickup.hoverLiftable(now); }
  }
  document.addEventListener('mouseover', function (event) { hover(event.target); }, true);
  document.addEventListener('mouseout', function (event) { if (!event.relatedTarget) hover(null); }, true);
  // A link pressed and held still for the held-pickup time asks for its preview; when the
  // window previews it, the click of the release is the page's no more.
  const holdTime = 500, holdSlop = 4;
  let hold = null, swallowClick = false;
  function endHold() { if (hold) { clearTimeout(hold.timer); hold = null; } }
  document.addEventListener('pointerdown', function (event) {
    endHold();
    swallowClick = false;
    if (!event.isTrusted || event.button !== 0 || !pickup) return;
    const link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!link) return;
    hold = { link: link, x: event.clientX, y: event.clientY, timer: setTimeout(function () {
      const held = hold;
      hold = null;
      if (!held || !held.link.isConnected) return;
      const box = held.link.getBoundingClientRect();
      swallowClick = true;
      pickup.previewLink(held.link.href, box.left, box.top, box.width, box.height, function (previewed) {
        if (!previewed) swallowClick = false;
      });
    }, holdTime) };
  }, true);
  document.addEventListener('pointermove', function (event) {
    if (hold && Math.hypot(event.clientX - hold.x, event.clientY - hold.y) >= holdSlop) endHold();
  }, true);
  document.addEventListener('pointerup', endHold, true);
  document.addEventListener('pointercancel', endHold, true);
  document.addEventListener('click', function (event) {
    if (!swallowClick) return;
    swallowClick = false;
    event.preventDefault();
    event.stopImmediatePropagation();
  }, true);
  // A press held still lifts what lies under it; only this world can call it.
  window.plenixLiftAt = function (x, y) { lift(document.elementFromPoint(x, y), x, y); };
})();
)JS";

} // namespace

// Starts at the parent, so the view itself is not asked, and walks up to the topmost widget.
// indexOfMethod also finds inherited methods; it compares text, hence the normalising, which turns
// "f(const QString&)" into "f(QString)". Null comes back for a null view, a view without a parent,
// or when no widget has the method.
QObject* answering(const QWidget* view, const char* signature)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    for (QWidget* up = view ? view->parentWidget() : nullptr; up; up = up->parentWidget())
        if (up->metaObject()->indexOfMethod(normalized.constData()) >= 0)
            return up;
    return nullptr;
}

void EnginePageView::plenixReportPickups(bool currentToo)
{
    if (!page())
        return;
    // The pickup script needs the QWebChannel class from this library. If the resource cannot be
    // opened, nothing is installed and m_reporting stays as it was, so a later call can try again.
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly))
        return;
    QWebEngineScript script;
    script.setName(QStringLiteral("plenix-pickup"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(library.readAll()) + QString::fromUtf8(pickupScript));
    // One channel and one stored script serve the page; a second insert would run the script twice
    // in each new document.
    if (!m_reporting) {
        m_reporting = true;
        auto* channel = new QWebChannel(page());
        channel->registerObject(QString::fromLatin1(channelName), new PickupReports(this));
        page()->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
        page()->scripts().insert(script);
    }
    // The stored script acts from the next document on, so the one already shown has to be given
    // the source directly.
    if (currentToo)
        page()->runJavaScript(script.sourceCode(), QWebEngineScript::ApplicationWorld);
}

void EnginePageView::plenixLiftAt(QPointF at)
{
    if (!page())
        return;
    // The script expects the page's own units: at zoom 1.5 a point at x 300 in the view is 200
    // there. The fallback to 1 keeps the division defined.
    const double zoom = zoomFactor() > 0 ? zoomFactor() : 1;
    // window.plenixLiftAt is undefined in a document that has not run the pickup script; the &&
    // makes the call do nothing there.
    page()->runJavaScript(
        QStringLiteral("window.plenixLiftAt && window.plenixLiftAt(%1, %2);").arg(at.x() / zoom).arg(at.y() / zoom),
        QWebEngineScript::ApplicationWorld);
}

void EnginePageView::plenixEndLinkDrag(quint64 token)
{
    if (!page())
        return;
    // A later drag out of the same page keeps its own link.
    const QVariantList dragged = page()->property(EnginePage::draggedLinkProperty).toList();
    // The list holds the token, then the address. When drag 4 ends after drag 5 began, the front
    // is 5 and the property stays.
    if (!dragged.isEmpty() && dragged.front().toULongLong() == token)
        page()->setProperty(EnginePage::draggedLinkProperty, QVariant());
}

bool EnginePageView::plenixEditAction(const QString& name)
{
    static const std::pair<const char*, QWebEnginePage::WebAction> actions[] = {
        {"copy", QWebEnginePage::Copy},
        {"cut", QWebEnginePage::Cut},
        {"paste", QWebEnginePage::Paste},
        {"selectAll", QWebEnginePage::SelectAll},
        {"undo", QWebEnginePage::Undo},
        {"redo", QWebEnginePage::Redo},
        {"pasteAndMatchStyle", QWebEnginePage::PasteAndMatchStyle},
    };
    for (const auto& [text, action] : actions)
        if (name == QLatin1String(text) && page()) {
            page()->triggerAction(action);
            return true;
        }
    return false;
}

PickupReports::PickupReports(EnginePageView* view)
    : QObject(view)
    , m_view(view)
{
}

void PickupReports::hoverLiftable(bool over)
{
    if (auto* target = answering(m_view, "plenixSetOverLiftable(bool)"))
        QMetaObject::invokeMethod(target, "plenixSetOverLiftable", Qt::DirectConnection, Q_ARG(bool, over));
}

bool PickupReports::beginImagePickup(const QString& source, double gripX, double gripY, double left, double top,
    double width, double height, const QString& pngURL)
{
    constexpr const char* signature = "ostrelBeginImagePickup(QImage,QPointF,QSizeF,QString,QString,QByteArray)";
    QObject* target = answering(m_view, signature);
    // The limit counts characters of the data address, not picture bytes: 50331648 characters of
    // base64 carry at most 36 MiB.
    if (!target || pngURL.size() > largestImageURL)
        return false;
    QString type;
    QByteArray data;
    static const QString prefix = QStringLiteral("data:image/png;base64,");
    QImage picture;
    // Only a base64 PNG address is decoded. An empty text, or bytes that fail to load, leave the
    // picture null and lead to the grab below.
    if (pngURL.startsWith(prefix)) {
        data = QByteArray::fromBase64(pngURL.mid(prefix.size()).toLatin1());
        type = QStringLiteral("image/png");
        picture.loadFromData(data, "PNG");
    }
    if (picture.isNull()) {
        // An image of another origin keeps its bytes from the page: it goes as the page shows it.
        data.clear();
        type.clear();
        const double zoom = m_view->zoomFactor();
        // The box comes in page units and the grab needs view units. With zoom 1.25, left 10 and
        // width 100 span 12.5 to 137.5, and toAlignedRect widens that to whole pixels, 12 to 138.
        const QRect shown = QRectF(left * zoom, top * zoom, width * zoom, height * zoom).toAlignedRect();
        if (!shown.isEmpty())
            picture = m_view->grab(shown.intersected(m_view->rect())).toImage();
        if (picture.isNull())
            return false;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        // If encoding fails, the picture still goes up, with an empty type and no bytes.
        if (picture.save(&buffer, "PNG"))
            type = QStringLiteral("image/png");
        else
            data.clear();
    }
    bool began = false;
    QMetaObject::invokeMethod(target, "ostrelBeginImagePickup", Qt::DirectConnection, Q_RETURN_ARG(bool, began),
        Q_ARG(QImage, picture), Q_ARG(QPointF, QPointF(gripX, gripY)), Q_ARG(QSizeF, QSizeF(width, height)),
        Q_ARG(QString, source), Q_ARG(QString, type), Q_ARG(QByteArray, data));
    return began;
}

bool PickupReports::beginLinkPickup(const QString& address, double gripX, double gripY)
{
    QObject* target = answering(m_view, "ostrelBeginLinkPickup(quint64,QPointF,QString)");
    if (!target || !m_view->page())
        return false;
    // Tokens count up from 1, so each drag has its own and the late end of an earlier one can be
    // told apart. The property is set before the call below, so that it is in place while the
    // receiver handles the drag.
    const quint64 token = ++m_lastToken;
    // The page names the dragged link by its token for the staging page that loads it.
    m_view->page()->setProperty(EnginePage::draggedLinkProperty,
        QVariantList {QVariant::fromValue(token), QUrl(address)});
    bool lifted = false;
    QMetaObject::invokeMethod(target, "ostrelBeginLinkPickup", Qt::DirectConnection, Q_RETURN_ARG(bool, lifted),
        Q_ARG(quint64, token), Q_ARG(QPointF, QPointF(gripX, gripY)), Q_ARG(QString, address));
    // A refused drag takes its property back through the token check, so a drag begun meanwhile
    // keeps its own.
    if (!lifted)
        m_view->plenixEndLinkDrag(token);
    return lifted;
}

bool PickupReports::previewLink(const QString& address, double left, double top, double width, double height)
{
    // The method that shows the preview is looked up first, and plenixPreviewsLinks is then asked
    // on the same widget. A widget that lacks it, or answers false, leaves the click to the page.
    QObject* target = answering(m_view, "ostrelPreviewLinkWithOffset(double,double,double,double)");
    bool previews = false;
    if (!target || !m_view->page()
        || !QMetaObject::invokeMethod(target, "plenixPreviewsLinks", Qt::DirectConnection, Q_RETURN_ARG(bool, previews))
        || !previews)
        return false;
    const QUrl link(address);
    // Links such as mailto or javascript ones are turned down before the property is set.
    if (!link.isValid() || (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https")))
        return false;
    // The page keeps the offered link for the preview's page to load.
    m_view->page()->setProperty(EnginePage::offeredLinkProperty, link);
    const double zoom = m_view->zoomFactor() > 0 ? m_view->zoomFactor() : 1;
    // The app takes the link's centre as an offset from the pointer.
    const QPointF centre =
        QPointF(m_view->mapToGlobal(QPoint(0, 0))) + QPointF(left + width / 2, top + height / 2) * zoom;
    // With the view at (100, 50), zoom 1.5 and a box at (20, 10) of 80 by 20, the centre is (190,
    // 80); a pointer at (180, 85) then gives the offset (10, -5).
    const QPointF offset = centre - QPointF(QCursor::pos());
    bool previewed = false;
    QMetaObject::invokeMethod(target, "ostrelPreviewLinkWithOffset", Qt::DirectConnection,
        Q_RETURN_ARG(bool, previewed), Q_ARG(double, offset.x()), Q_ARG(double, offset.y()), Q_ARG(double, width* zoom),
        Q_ARG(double, height* zoom));
    // The script holds back the click of the release once it has asked; a false answer lets that
    // click through again.
    return previewed;
}

} // namespace plenix::engine
