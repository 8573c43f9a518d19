/*
 * Turns drags, hovers and held presses on a page's images and links into native pickups.
 * Installing puts a web channel and a script into the page's application world; the script watches
 * DOM events and calls the channel object, which checks what it is given, converts page
 * coordinates to view coordinates and hands the result to the viewport clip. Image bytes come from
 * the page's canvas, or from a grab of the view when the page cannot supply them. Links travel as
 * numbered tokens, with the address kept here and as a property on the engine page. A clip or view
 * that is gone makes a call refuse or do nothing.
 */
#include "app/host/PagePickupChannel.h"

#include "app/host/PageEdge.h"
#include "app/host/PagePickup.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/library/records/SavedBookmark.h"

#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace plenix::host {

namespace {

// The script looks the object up as channel.objects.plenixPickup, so the two names must change
// together.
constexpr const char* channelName = "plenixPickup";
// The engine page's property for the link dragged out of it.
constexpr const char* draggedLinkProperty = "plenixDraggedLink";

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

PagePickupChannel::PagePickupChannel(ChromiumViewportClip* clip, QObject* parent) : QObject(parent), m_clip(clip) {}

// Every check that can fail comes before the first change to the page, so a false answer leaves
// the page without channel or script.
bool PagePickupChannel::install(PlenixChromiumPage& adapter, Documents documents)
{
    auto* view = adapter.clip() ? adapter.clip()->findChild<QWebEngineView*>() : nullptr;
    if (!view || !view->page())
        return false;
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // The library is a Qt resource; without it the script has no QWebChannel to construct.
    if (!library.open(QIODevice::ReadOnly))
        return false;
    QWebEnginePage* page = view->page();
    auto* channel = new QWebChannel(page);
    // The page owns the web channel and the web channel owns the pickup object, so both are
    // deleted with the page.
    channel->registerObject(QString::fromLatin1(channelName), new PagePickupChannel(adapter.clip(), channel));
    // The channel, the injected script and the lift call below must name the same world: the
    // transport object and plenixLiftAt exist just there.
    page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    // A hold at a point of the view lifts what the page shows there.
    adapter.clip()->liftAt = [weak = QPointer<QWebEngineView>(view)](QPointF at) {
        if (!weak || !weak->page())
            return;
        // The point comes in view coordinates, while elementFromPoint takes CSS pixels, so it is
        // divided by the zoom: at zoom 1.5, view point (300, 150) becomes (200, 100). A zoom that
        // is not positive counts as 1.
        const double zoom = weak->zoomFactor() > 0 ? weak->zoomFactor() : 1;
        // The first test in the script keeps a document where plenixLiftAt is not defined from
        // raising an error.
        weak->page()->runJavaScript(QStringLiteral("window.plenixLiftAt && window.plenixLiftAt(%1, %2);")
                                        .arg(at.x() / zoom)
                                        .arg(at.y() / zoom),
            QWebEngineScript::ApplicationWorld);
    };
    QWebEngineScript script;
    script.setName(QStringLiteral("plenix-pickup"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Client coordinates inside a subframe are relative to that frame, so the conversions to view
    // coordinates here hold for the main frame.
    script.setRunsOnSubFrames(false);
    // The library source must come first, because the pickup script constructs a QWebChannel in
    // its opening statements.
    script.setSourceCode(QString::fromUtf8(library.readAll()) + QString::fromUtf8(pickupScript));
    page->scripts().insert(script);
    // An inserted script takes effect from the next document on; a page that is already loaded
    // needs this one direct run.
    if (documents == Documents::currentToo)
        page->runJavaScript(script.sourceCode(), QWebEngineScript::ApplicationWorld);
    return true;
}

void PagePickupChannel::hoverLiftable(bool over)
{
    if (m_clip)
        m_clip->overLiftable = over;
}

// The grip is a fraction of the image's box, and the box is in CSS pixels. The script does not
// wait for the answer: by then it has already cancelled the page's own drag, so false means that
// no drag happens at all.
bool PagePickupChannel::beginImagePickup(const QString& source, double gripX, double gripY, double left, double top,
                                         double width, double height, const QString& pngURL)
{
    // The length is tested on the encoded text, before any decoding allocates memory for it.
    if (!m_clip || pngURL.size() > largestImageURL)
        return false;
    PickupPasteboard original;
    original.address = source.toStdString();
    static const QString prefix = QStringLiteral("data:image/png;base64,");
    QImage picture;
    // The script sends an empty string when the canvas refuses to be read. That fails this test,
    // leaves the picture null and leads to the grab below, as does data that does not decode as
    // PNG.
    if (pngURL.startsWith(prefix)) {
        original.data = QByteArray::fromBase64(pngURL.mid(prefix.size()).toLatin1());
        original.type = QStringLiteral("image/png");
        picture.loadFromData(original.data, "PNG");
    }
    if (picture.isNull()) {
        // An image of another origin keeps its bytes from the page: it goes as the page shows it.
        original.data.clear();
        original.type.clear();
        auto* view = m_clip->findChild<QWebEngineView*>();
        const double zoom = view ? view->zoomFactor() : 1;
        // The box is scaled to view pixels and rounded outward, so partly covered pixels are kept:
        // left 10 and width 33 at zoom 1.25 span 12.5 to 53.75, which gives 12 to 54.
        const QRect shown = QRectF(left * zoom, top * zoom, width * zoom, height * zoom).toAlignedRect();
        if (view && !shown.isEmpty())
            picture = view->grab(shown.intersected(view->rect())).toImage();
        if (picture.isNull())
            return false;
        // The grab is encoded again so that the pasteboard carries bytes matching the picture. If
        // encoding fails, the pickup still goes on with the picture and the address, but with
        // empty data and type.
        QBuffer buffer(&original.data);
        buffer.open(QIODevice::WriteOnly);
        if (picture.save(&buffer, "PNG"))
            original.type = QStringLiteral("image/png");
        else
            original.data.clear();
    }
    return m_clip->ostrelBeginImagePickup(picture, QPointF(gripX, gripY), QSizeF(width, height), std::move(original));
}

bool PagePickupChannel::beginLinkPickup(const QString& address, double gripX, double gripY)
{
    // A dropped link opens as a web page frame: the page may not hand over a local file, a
    // script or an inline document in its place.
    if (!m_clip || !library::SavedBookmark::accepts(address.toStdString()))
        return false;
    // A new token for each accepted link lets late calls about an earlier drag be told from the
    // current one.
    const quint64 token = ++m_lastToken;
    m_lastLink = address;
    auto* view = m_clip->findChild<QWebEngineView*>();
    // The engine names the dragged link by its token for the staging page that loads it.
    if (view && view->page())
        view->page()->setProperty(draggedLinkProperty, QVariantList {QVariant::fromValue(token), QUrl(address)});
    // The property is set before this call, so it is already in place for whatever the lift
    // starts; a refused lift takes it back.
    const bool lifted = m_clip->ostrelBeginLinkPickup(token, QPointF(gripX, gripY), address.toStdString());
    if (!lifted)
        endLinkDrag(m_clip, token);
    return lifted;
}

void PagePickupChannel::endLinkDrag(ChromiumViewportClip* clip, quint64 token)
{
    auto* view = clip ? clip->findChild<QWebEngineView*>() : nullptr;
    if (!view || !view->page())
        return;
    // A later drag out of the same page keeps its own link.
    const QVariantList dragged = view->page()->property(draggedLinkProperty).toList();
    // If token 2 ends after token 3 was stored, the numbers differ and the property stays.
    if (!dragged.isEmpty() && dragged.front().toULongLong() == token)
        view->page()->setProperty(draggedLinkProperty, QVariant());
}

// Unlike the lifts, the script uses this answer: false lets the click of the release through to
// the page.
bool PagePickupChannel::previewLink(const QString& address, double left, double top, double width, double height)
{
    if (!m_clip || !m_clip->linkPreview)
        return false;
    auto* view = m_clip->findChild<QWebEngineView*>();
    if (!view || !view->page())
        return false;
    const QUrl link(address);
    if (!link.isValid() || (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https")))
        return false;
    // The engine keeps the offered link for the preview's page to load.
    view->page()->setProperty("plenixOfferedLink", link);
    const double zoom = view->zoomFactor() > 0 ? view->zoomFactor() : 1;
    // The clip takes the link's centre as an offset from the pointer.
    const QPointF centre = QPointF(view->mapTo(m_clip.data(), QPoint(0, 0))) + QPointF(left + width / 2, top + height / 2) * zoom;
    // With the view at the clip's corner and zoom 1.5, a link at (100, 40) sized 80 x 20 has its
    // centre at (210, 75); a pointer at (200, 70) gives the offset (10, 5), and the size goes on
    // as 120 x 30.
    const QPointF offset = centre - QPointF(m_clip->mapFromGlobal(QCursor::pos()));
    return m_clip->ostrelPreviewLinkWithOffset(offset.x(), offset.y(), width * zoom, height * zoom);
}

// One address is kept, so a token from an earlier drag gets an empty string, not the newer link.
QString PagePickupChannel::linkAddress(quint64 token) const { return token == m_lastToken ? m_lastLink : QString(); }

} // namespace plenix::host
