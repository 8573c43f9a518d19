/*
 * Joins one engine page to the frame that shows it on the board. The engine's callbacks, installed
 * by bindPage, lead to didCommit, didCommitWithinDocument and syncState, which compare the page
 * with what was last reported and send the differences through report(). Icon decodes, history
 * reads and previews finish later; revision counters and cancel flags keep results of an earlier
 * state from being published. The page's view sits inside a clip and an edge widget, which
 * presentIn, hide and leaveOverviewViewport place, detach or park. Public calls belong on the main
 * thread.
 */
#include "app/host/PlenixChromiumPage.h"
#include "app/capture/CapturePermission.h"
#include "app/commandbar/WebAddress.h"
#include "app/host/HostLog.h"
#include "app/host/PageViewRequests.h"

#include "app/host/RegularWindowHost.h"
#include "app/host/RegularWindowParts.h"
#include "app/library/records/SiteIcons.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumPage.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace plenix::host {
namespace {

// Progress as the shortest text that reads back as the same double ("0.5", "1").
std::string progressText(double value)
{
    // The shortest text that restores a double takes at most 24 characters, so 32 always suffice
    // and the error code needs no check.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

bool parsesAsURL(const std::string& text)
{
    // Strict mode refuses malformed text instead of repairing it. A bare host name such as
    // "example.com" parses as a relative path without a scheme, so it does not count as an address
    // here.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

int effectivePort(const QUrl& url)
{
    // An explicit port wins; otherwise https gives 443 and any other scheme 80. sameOrigin calls
    // this only after it has settled that both schemes are the same one of http and https.
    return url.port(url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// Whether a caption moving from `previous` to `next` stays on the same web origin, so the icon
// shown so far may stay until the new one arrives.
bool sameOrigin(const std::optional<std::string>& previous, const std::string& next)
{
    if (!previous)
        return false;
    const QUrl from(QString::fromStdString(*previous));
    const QUrl to(QString::fromStdString(next));
    const QString scheme = to.scheme().toLower();
    // Documents of other schemes, such as file or data, have no web origin to share, so an icon is
    // not carried over between them.
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return false;
    if (from.host().isEmpty() || to.host().isEmpty() || from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (from.scheme().compare(to.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    // An http address naming port 80 and one naming no port are the same origin; one naming 8080
    // is another.
    return effectivePort(from) == effectivePort(to);
}

sdk::ChromiumPage::Point point(QPointF at)
{
    return {at.x(), at.y()};
}

// Icon decodes: detached work of low priority that only computes values.
class UtilityTasks final : public platform::Executor {
public:
    void post(platform::Task task) override
    {
        // The pool takes a std::function, which must be copyable. Holding the task through a
        // shared pointer makes the lambda copyable whatever the task itself allows.
        auto shared = std::make_shared<platform::Task>(std::move(task));
        QThreadPool::globalInstance()->start([shared] { (*shared)(); }, QThread::LowPriority);
    }
    bool isCurrent() const override { return false; }
};

platform::Executor& utilityTasks()
{
    // Never deleted, so work still being posted while the program's static objects are destroyed
    // finds the executor alive.
    static UtilityTasks* tasks = new UtilityTasks;
    return *tasks;
}

// Watches the application's presses and keys for the one that rejoins a page to its devices.
class RejoinInputMonitor final : public QObject {
public:
    explicit RejoinInputMonitor(std::weak_ptr<PlenixChromiumPage> adapter)
        : m_adapter(std::move(adapter))
    {
        // A filter on the application object sees events before their targets do, whichever widget
        // they are for. Destroying the monitor removes it.
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            // rejoinInput may end the monitor and so delete this object; nothing after the call
            // may touch a member.
            if (const auto adapter = m_adapter.lock())
                adapter->rejoinInput(target, event);
        }
        // The press or key goes on to its target in either case; the monitor only watches.
        return false;
    }

private:
    std::weak_ptr<PlenixChromiumPage> m_adapter;
};

// Runs `updated` on each update of the window it watches.
class WindowUpdates final : public QObject {
public:
    WindowUpdates(QWidget* window, std::function<void()> updated)
        : m_updated(std::move(updated))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter runs before the window handles the event, so `updated` sees the state from
        // before this update is painted.
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) {
            // The handler may end this watch: run a copy.
            auto updated = m_updated;
            updated();
        }
        return false;
    }

private:
    std::function<void()> m_updated;
};

constexpr std::uint32_t largestPreviewSide = 512;
// Limits the encoded bytes, before any decoding is tried.
constexpr std::size_t largestIconPNG = 1'048'576;
// Tells the frame that a history step or a leave it waited for will not happen.
constexpr const char* traversalCanceled = R"({"kind":"webTraversalCanceled"})";
// A raster stores each side in one byte, which this limit respects.
constexpr int largestIconSide = 128;
// The engine's history entries kept in one snapshot, and how many of them lead up to the current one.
constexpr std::int64_t historyWindow = 128;
// With 64 entries before the current one, a window of 128 leaves room for the current entry and up
// to 63 after it.
constexpr std::int64_t historyLead = 64;

// Forwards the bridge's calls to an adapter that the window host shares.
class EmbeddedAdapter final : public native::PlenixEmbeddedPage {
public:
    // embedded() creates this wrapper only for an adapter that exists, so the calls below use the
    // pointer unchecked. The strong reference keeps the adapter alive as long as the bridge holds
    // the wrapper.
    explicit EmbeddedAdapter(std::shared_ptr<PlenixChromiumPage> adapter)
        : m_adapter(std::move(adapter))
    {
    }
    const std::shared_ptr<PlenixChromiumPage>& adapter() const { return m_adapter; }

    void copyPreview(
        std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)> done) override
    {
        m_adapter->copyPreview(std::move(done));
    }
    void readScroll(std::function<void(QPointF, bool)> done) override { m_adapter->readScroll(std::move(done)); }
    void restoreScroll(QPointF offset) override { m_adapter->restoreScroll(offset); }
    void setPlenixProtected(bool on) override { m_adapter->setPlenixProtected(on); }
    bool setFrozen(bool frozen) override { return m_adapter->setFrozen(frozen); }
    double beginPinchAt(QPointF at) override { return m_adapter->beginPinchAt(at); }
    void magnifyBy(double delta, QPointF at, std::function<void(double)> settled) override
    {
        m_adapter->magnifyBy(delta, at, std::move(settled));
    }
    void endPinchAt(QPointF at) override { m_adapter->endPinchAt(at); }
    void stop() override { m_adapter->stop(); }
    void bindPage(std::uint64_t pageID, bool adopted, native::EmbeddedPageCallbacks callbacks) override
    {
        m_adapter->bindPage(pageID, adopted, std::move(callbacks));
    }
    void resignFrameActions() override { m_adapter->resignFrameActions(); }
    void reload() override { m_adapter->reload(); }
    void visitHistoryEntry(std::int32_t entry) override { m_adapter->visitHistoryEntry(entry); }
    void originalPDFCommand(const std::string& command, const std::string& token, const std::string& value) override
    {
        m_adapter->originalPDFCommand(command, token, value);
    }
    void setWaitingColor(const QColor& colour) override { m_adapter->setWaitingColor(colour); }
    void setLogicalPageSize(QSizeF size) override { m_adapter->setLogicalPageSize(size); }
    void presentIn(QWidget* host, QRectF viewport, QRectF clip, double radius, bool extend) override
    {
        m_adapter->presentIn(host, viewport, clip, radius, extend);
    }
    void hide() override { m_adapter->hide(); }
    void leaveOverviewViewport() override { m_adapter->leaveOverviewViewport(); }
    void loadAddress(const std::string& address) override { m_adapter->loadAddress(address); }
    void focus() override { m_adapter->focus(); }
    void close() override { m_adapter->close(); }
    bool matchingPixels() const override { return m_adapter->matchingPixels(); }
    native::EmbeddedPageActivity activity() const override { return m_adapter->activity(); }
    std::optional<std::string> displayTitle() const override { return m_adapter->displayTitle(); }
    std::optional<std::string> displayAddress() const override { return m_adapter->displayAddress(); }
    std::optional<std::string> displayCaptionAddress() const override { return m_adapter->displayCaptionAddress(); }
    bool faviconWaiting() const override { return m_adapter->faviconWaiting(); }
    QImage displayFavicon() const override { return m_adapter->displayFavicon(); }
    std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const override
    {
        return m_adapter->displayFaviconRaster();
    }
    std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const override
    {
        return m_adapter->displayBookmarkRaster();
    }
    std::uint64_t siteIconSelection() const override { return m_adapter->siteIconSelection(); }
    bool bookmarkIconResolved() const override { return m_adapter->bookmarkIconResolved(); }
    QWidget* presentationView() const override { return m_adapter->presentationView(); }

private:
    std::shared_ptr<PlenixChromiumPage> m_adapter;
};

} // namespace

// ------------------------------------------------------------------------------ addresses and icons

namespace {

// Pictures that name another colour space are drawn into sRGB, as rasters are defined.
QImage inSRGB(const QImage& image)
{
    // A picture that names no colour space is taken to be sRGB already and returned as it is.
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return image;
    return image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
}

} // namespace

// Turns an encoded icon into a raster: one byte of width, one of height, then four bytes per
// pixel, row by row without gaps. The largest is 128 by 128, or 2 + 65,536 bytes. Empty, oversized
// or unreadable input gives none.
std::optional<std::vector<std::uint8_t>> decodeFavicon(const std::vector<std::uint8_t>& png)
{
    if (png.empty() || png.size() > largestIconPNG)
        return std::nullopt;
    QByteArray bytes(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    // Scaling is set on the reader, before decoding, so that a large picture is not first returned
    // at full size. 256 by 64 becomes 128 by 32; 1000 by 2 would become 128 by 0, which expandedTo
    // lifts to 128 by 1.
    if (natural.isValid() && (natural.width() > largestIconSide || natural.height() > largestIconSide))
        reader.setScaledSize(
            natural.scaled(largestIconSide, largestIconSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage decoded = reader.read();
    // Checked again because a format may not tell its size before decoding, in which case no
    // scaling was set. A side above the limit must not reach the one-byte header.
    if (decoded.isNull() || decoded.width() < 1 || decoded.height() < 1 || decoded.width() > largestIconSide
        || decoded.height() > largestIconSide)
        return std::nullopt;
    // Byte order R, G, B, A on every machine, alpha premultiplied, in sRGB: the icon raster's pixels.
    const QImage pixels = inSRGB(decoded).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const std::size_t width = static_cast<std::size_t>(pixels.width());
    const std::size_t height = static_cast<std::size_t>(pixels.height());
    std::vector<std::uint8_t> raster(2 + width * height * 4);
    raster[0] = static_cast<std::uint8_t>(width);
    raster[1] = static_cast<std::uint8_t>(height);
    for (std::size_t row = 0; row < height; ++row)
        std::memcpy(raster.data() + 2 + row * width * 4, pixels.constScanLine(static_cast<int>(row)), width * 4);
    // The raster type has the last word on the layout, so this returns nothing that faviconImage
    // would later refuse.
    auto checked = library::FaviconRaster::create(std::move(raster));
    if (!checked)
        return std::nullopt;
    return checked->data();
}

// The way back from decodeFavicon's raster to a picture. Bytes the raster type refuses give a null
// image. Rows are copied one at a time because the image decides its own line length.
QImage faviconImage(const std::vector<std::uint8_t>& raster)
{
    const auto checked = library::FaviconRaster::create(std::span<const std::uint8_t>(raster));
    if (!checked)
        return {};
    const int width = static_cast<int>(checked->width());
    const int height = static_cast<int>(checked->height());
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    const auto pixels = checked->pixels();
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), pixels.data() + static_cast<std::size_t>(row) * width * 4,
            static_cast<std::size_t>(width) * 4);
    return image;
}

// Finds the press or release that happened at `time`, in seconds, and uses it up: both samples are
// cleared on a match, so one click answers one download. A failed match leaves them for a later
// call. Zero, negative and NaN times match nothing.
std::optional<QPointF> DownloadClick::take(double time)
{
    if (!(time > 0))
        return std::nullopt;
    // Samples come from whole milliseconds, so a time of 12.345 matches the sample taken at 12345
    // ms, while one at 12346 ms is about a thousand tolerances away. The margin only absorbs
    // rounding.
    constexpr double tolerance = 1.1e-6;
    std::optional<QPointF> point;
    // The release is tried first, as the later half of a click; the press answers when the time
    // names that instead.
    if (up && std::abs(up->time - time) < tolerance)
        point = up->point;
    else if (down && std::abs(down->time - time) < tolerance)
        point = down->point;
    if (point) {
        down.reset();
        up.reset();
    }
    return point;
}

// Unlike an icon, a preview above 512 on either side is refused, not scaled down. What passes is
// at most 512 * 512 * 4 = 1,048,576 bytes of packed rows, premultiplied and in sRGB.
std::optional<PreviewPixels> decodePreview(const std::vector<std::uint8_t>& png)
{
    const QImage decoded = QImage::fromData(png.data(), static_cast<int>(png.size()));
    if (decoded.isNull() || decoded.width() < 1 || decoded.height() < 1
        || decoded.width() > static_cast<int>(largestPreviewSide)
        || decoded.height() > static_cast<int>(largestPreviewSide))
        return std::nullopt;
    const QImage pixels = inSRGB(decoded).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    PreviewPixels out;
    out.width = static_cast<std::uint32_t>(pixels.width());
    out.height = static_cast<std::uint32_t>(pixels.height());
    const std::size_t row = std::size_t(out.width) * 4;
    out.bytes.resize(row * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.bytes.data() + row * y, pixels.constScanLine(static_cast<int>(y)), row);
    return out;
}

// ------------------------------------------------------------------------------ reservation

std::expected<std::unique_ptr<SharedPageReservation>, std::string>
SharedPageReservation::make(const std::shared_ptr<SharedPageBudget>& budget, bool preview)
{
    // A slot is taken from the budget before the reservation exists, so a caller that receives an
    // object always holds a slot, and one that receives an error holds nothing to give back.
    if (!budget)
        return std::unexpected(std::string("The page budget is closed."));
    auto slot = budget->reserve(preview);
    if (!slot)
        return std::unexpected(slot.error());
    return std::unique_ptr<SharedPageReservation>(new SharedPageReservation(budget, *slot, preview));
}

// Changes the kind of the slot without giving it up, so the page cannot lose its place in between.
// It works once and in one direction: false for a slot that is not a preview's, has been released,
// or is refused by the budget, and then nothing has changed.
bool SharedPageReservation::keepAsPrivatePage()
{
    if (!m_preview || m_slot == 0)
        return false;
    const auto budget = m_budget.lock();
    if (!budget || !budget->keepPrivatePreview(m_slot))
        return false;
    m_preview = false;
    return true;
}

void SharedPageReservation::release()
{
    // Slot 0 means there is nothing to give back. Exchanging it first makes a second release do
    // nothing, even one that arrives while the budget is still handling the first.
    const auto slot = std::exchange(m_slot, 0);
    if (slot == 0)
        return;
    if (const auto budget = m_budget.lock()) {
        // The budget has separate ways back for the two kinds. After keepAsPrivatePage the slot
        // must go back as a private page's, which is why that call clears m_preview.
        if (m_preview)
            budget->releasePreview(slot);
        else
            budget->releasePrivatePage(slot);
    }
}

// ------------------------------------------------------------------------------ creation

std::shared_ptr<PlenixChromiumPage> PlenixChromiumPage::create(PagePointer page, PlenixPageParts parts, bool preview,
    std::unique_ptr<SharedPageReservation> sharedSlot)
{
    PLENIX_ASSERT_MAIN_THREAD();
    std::shared_ptr<PlenixChromiumPage> adapter(
        new PlenixChromiumPage(std::move(page), std::move(parts), preview, std::move(sharedSlot)));
    // The clip and the callbacks need a weak pointer to the adapter, which exists only once a
    // shared pointer owns it. That is why this wiring is done here and not in the constructor.
    adapter->m_clip->owner = adapter;
    const std::weak_ptr<PlenixChromiumPage> weak = adapter;
    adapter->m_clip->loadedPDF = [weak](const std::string& address, const std::string& original, std::uint32_t length,
                                     ChromiumViewportClip::PDFReader read) {
        if (const auto self = weak.lock())
            self->loadedPDF(address, original, length, std::move(read));
    };
    // Regular pages report pickups out of them; link previews lift nothing until they are kept.
    if (!preview)
        page_view::reportPickups(*adapter);
    // Works only because the constructor has already put the page's view inside the clip:
    // reportPDFs refuses a view that is not below it. Previews take part too. A page whose view
    // does not take the request simply reports no PDFs, since the result is not looked at.
    page_view::reportPDFs(*adapter);
    return adapter;
}

// Nests the widgets as clip, horizontal edge, page view. The clip cuts the page to the frame and
// extends it downwards, the edge extends it to the right; presentIn sizes both. Nothing is shown
// or bound yet.
PlenixChromiumPage::PlenixChromiumPage(PagePointer page, PlenixPageParts parts, bool preview,
    std::unique_ptr<SharedPageReservation> sharedSlot)
    : m_page(std::move(page))
    , m_parts(std::move(parts))
    , m_sharedSlot(std::move(sharedSlot))
{
    m_clip = new ChromiumViewportClip;
    m_clip->setQuickLookPreview(preview);
    m_horizontalEdge = new ChromiumPageEdge(m_clip);
    for (QWidget* view : {static_cast<QWidget*>(m_clip), static_cast<QWidget*>(m_horizontalEdge)}) {
        // The page inside is the accessible element, not its carriers.
        view->setAccessibleName({});
        view->setFocusPolicy(Qt::NoFocus);
    }
    m_clip->setContent(m_horizontalEdge);
    // A page without a view leaves the edge empty and m_nativeView null, which the presentation
    // methods allow for.
    if (m_page && m_page->nativeView()) {
        m_nativeView = static_cast<QWidget*>(m_page->nativeView());
        m_nativeView->setParent(m_horizontalEdge);
        m_horizontalEdge->setContent(m_nativeView);
    }
}

PlenixChromiumPage::~PlenixChromiumPage()
{
    // The engine owns the page's view: take it out before the clip and its children go.
    if (m_nativeView && m_horizontalEdge && m_nativeView->parentWidget() == m_horizontalEdge) {
        m_nativeView->hide();
        m_nativeView->setParent(nullptr);
    }
    // The adapter owns the clip even while a host widget is its parent, so it is deleted here and
    // not left to the host.
    delete m_clip.data();
}

std::unique_ptr<native::PlenixEmbeddedPage> PlenixChromiumPage::embedded(std::shared_ptr<PlenixChromiumPage> adapter)
{
    if (!adapter)
        return nullptr;
    return std::make_unique<EmbeddedAdapter>(std::move(adapter));
}

// Only wrappers made by embedded() carry an adapter; any other implementation of the bridge's
// interface gives null.
std::shared_ptr<PlenixChromiumPage> PlenixChromiumPage::adapterOf(const native::PlenixEmbeddedPage& embedded)
{
    const auto* wrapper = dynamic_cast<const EmbeddedAdapter*>(&embedded);
    return wrapper ? wrapper->adapter() : nullptr;
}

bool PlenixChromiumPage::preview() const
{
    return m_clip && m_clip->isQuickLookPreview();
}

QWidget* PlenixChromiumPage::nativeView() const
{
    return m_nativeView.data();
}

void PlenixChromiumPage::report(PageEventKind kind, const std::string& value)
{
    // Before bindPage there is no receiver and the event is lost, though the flags that mark it as
    // reported may already be set. bindPage therefore clears some of them for a preview it keeps.
    if (m_event)
        m_event(static_cast<std::int64_t>(kind), value);
}

bool PlenixChromiumPage::committedMatchesPage() const
{
    // False before the first commit and whenever the engine's address differs from the one last
    // handled as committed. Titles, icons and load reports wait for this, so that they are not
    // credited to the wrong address.
    return m_committed && *m_committed == m_page->urlString();
}

// ------------------------------------------------------------------------------ binding

void PlenixChromiumPage::bindPage(std::uint64_t pageID, bool adopted, native::EmbeddedPageCallbacks callbacks)
{
    // Takes over the callbacks and connects the engine's events to this adapter. For a page that
    // already exists (`adopted`) it then reports what happened before anyone listened.
    PLENIX_ASSERT_MAIN_THREAD();
    m_confirmLeave = std::move(callbacks.confirmLeave);
    m_cancelLeave = std::move(callbacks.cancelLeave);
    m_pageID = pageID;
    m_adopted = adopted;
    m_event = std::move(callbacks.event);

    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    m_page->onActivate = std::move(callbacks.activated);
    // Holds the closing work directly as well, so that a close arriving after the adapter is gone
    // still releases the slot and informs the window. downloadSourceClosed is copied at this
    // point: a handler assigned after bindPage is not the one called. The page is held weakly
    // because it owns this callback itself.
    m_page->onClose = [weak, weakPage = std::weak_ptr<sdk::ChromiumPage>(m_page), sourceClosed = downloadSourceClosed,
                          slot = m_sharedSlot, closed = std::move(callbacks.closed)] {
        if (const auto self = weak.lock()) {
            self->pageClosed(sourceClosed, slot, closed);
            return;
        }
        if (sourceClosed)
            sourceClosed(weakPage.lock());
        if (slot)
            slot->release();
        if (closed)
            closed();
    };
    m_page->onCloseCancelled = std::move(callbacks.cancelled);
    m_page->onPrimaryMainFrameCommitted = [weak](const std::string& url) {
        if (const auto self = weak.lock())
            self->didCommit(url);
    };
    m_page->onSameDocumentCommitted = [weak](const std::string& url, std::int32_t entry) {
        if (const auto self = weak.lock())
            self->didCommitWithinDocument(url, entry);
    };
    m_page->onChange = [weak] {
        if (const auto self = weak.lock())
            self->syncState();
    };

    if (!adopted)
        return;
    // From here on the slot counts as a private page's, and its release must go the same way.
    if (m_sharedSlot && m_sharedSlot->preview())
        m_sharedSlot->keepAsPrivatePage();
    if (m_clip && m_clip->isQuickLookPreview() && m_committed) {
        // A link preview kept as a frame: its document is reported again as the frame's own.
        m_clip->setQuickLookPreview(false);
        // From now on it is a page of the board, its shown document included.
        page_view::reportPickups(*this, page_view::Documents::currentToo);
        // Ends the preview's presentation and detaches the clip, so that the next presentIn shows
        // the page afresh in its frame.
        hide();
        // With these flags cleared, the syncState at the end reports the document, its load and
        // its title once more, as if they were new. m_committed stays, because the document itself
        // is not loaded again.
        m_reportedDocument = false;
        m_reportedLoad = false;
        m_reportedVisitTitle.reset();
        m_loading = false;
        const std::string address = *m_committed;
        report(PageEventKind::navigationStarted, address);
        report(PageEventKind::loadStarted, address);
        // A caption that belongs to another address than the committed one is held back; syncState
        // publishes the right one when the document is ready.
        if (m_captionURL == m_committed && m_displayTitle) {
            report(PageEventKind::captionPublished, *m_displayTitle);
            publishFaviconIfReady(address);
        }
        // Possible only now: publishHistory does nothing while the clip still counts as a preview.
        publishHistory();
    }
    syncState();
}

void PlenixChromiumPage::pageClosed(const std::function<void(const PagePointer&)>& sourceClosed,
    const std::shared_ptr<SharedPageReservation>& slot, const std::function<void()>& closed)
{
    // Keep the page for the handlers below: the runtime may drop it as it reports the close.
    const PagePointer page = m_page;
    if (sourceClosed)
        sourceClosed(page);
    if (slot)
        slot->release();
    m_stoppingCapture = false;
    // No devices means the end of the sharing session, whatever the closing page would still
    // report.
    syncDeviceSharing(std::nullopt);
    endRejoinMonitor();
    if (m_parts.linkDestination)
        m_parts.linkDestination->dismiss(*this);
    invalidateDroppedLinks();
    if (m_clip)
        m_clip->cancelImagePickup();
    resignFrameActions();
    cancelOriginalPDF();
    cancelHistoryRead();
    cancelFaviconRead();
    // Called last, when the session is over, the offers are withdrawn and the pending reads are
    // cancelled.
    if (closed)
        closed();
}

// ------------------------------------------------------------------------------ synchronisation

void PlenixChromiumPage::syncState()
{
    // Brings the app up to date with the engine's page; it runs on each change the engine
    // announces. Each block compares the page with what was last reported, so repeated calls add
    // no events apart from progress. The order matters: a discarded page returns before loading is
    // looked at, and a crashed one before titles, icons and load reports.
    PLENIX_ASSERT_MAIN_THREAD();
    sdk::ChromiumPage& page = *m_page;
    if (m_parts.capturePermission)
        m_parts.capturePermission->checkRecoveryDocument(m_page);

    // The bridge may have lifted protection while the page still has work it must not lose.
    if (m_protectedFromDiscard == false && page.isLive()
        && (page.isLoading() || page.isAudible() || page.hasPendingPrompt() || page.isCapturingMicrophone()
            || page.isCapturingCamera() || page.isCapturingDisplay() || page.pendingLinkCount() != 0)) {
        m_protectedFromDiscard = true;
        page.setPlenixProtected(true);
    }

    checkRetryDocument();

    syncDeviceSharing(capturedDevices());

    if (page.isCrashed()) {
        if (downloadSourceChanged)
            downloadSourceChanged(m_page);
        endRejoinMonitor();
    }

    reportHoveredLink();

    // An element chosen for blocking belongs to the document that was shown, so a load or a crash
    // ends the choice.
    if (page.isLoading() || page.isCrashed())
        resetBlockerForThisPage();
    if (m_parts.capturePermission && page.isCrashed())
        m_parts.capturePermission->invalidate(m_page);

    if (page.lastEmptyLink() != m_lastEmptyLink) {
        m_lastEmptyLink = page.lastEmptyLink();
        report(PageEventKind::linkNotice, noPageNotice);
    }

    if (page.isDiscarded()) {
        if (m_discarded)
            return;
        // The flag lets this run once per discard; the next commit clears it. Forgetting the
        // committed address stops titles and loads from being reported for a document that is
        // gone, and the new history revision outdates snapshots and previews still under way.
        m_discarded = true;
        m_loading = false;
        m_reportedDocument = false;
        m_reportedLoad = false;
        m_committed.reset();
        ++m_historyRevision;
        cancelHistoryRead();
        report(PageEventKind::discarded);
        return;
    }

    if (page.linkRefusals() != m_linkRefusals) {
        m_linkRefusals = page.linkRefusals();
        report(PageEventKind::linkNotice, tooManyLinksNotice);
    }

    // m_loading records whether the app shows a load, not whether the engine is loading. A load
    // without loading UI leaves it false and causes no event; one whose UI disappears halfway
    // counts as stopped, although the engine is still busy.
    const bool loadingChanged =
        (!page.isLoading() && m_loading) || (page.isLoading() && page.showsLoadingUI() != m_loading);
    if (loadingChanged) {
        bool stopped = true;
        if (page.isLoading()) {
            m_loading = page.showsLoadingUI();
            if (m_loading) {
                stopped = false;
                if (!failureReported())
                    report(PageEventKind::loading);
            }
        } else {
            m_loading = false;
        }
        // The first "loaded" of a document comes from reportLoad, after its address has been
        // reported. This one covers later loads in the same document, hence the test of
        // m_reportedLoad.
        if (stopped && m_reportedLoad && !failureReported() && !page.navigationFailure() && !page.isCrashed())
            report(PageEventKind::loaded);
    }

    if (m_loading && !failureReported())
        report(PageEventKind::progress, progressText(page.estimatedProgress()));

    if (page.isCrashed()) {
        if (m_reportedCrash)
            return;
        // Reported once per crash; the flag falls as soon as the page is seen alive again. The
        // return keeps the dead page's last title and load state from being reported as current.
        m_reportedCrash = true;
        invalidateDroppedLinks();
        if (m_clip)
            m_clip->cancelImagePickup();
        cancelOriginalPDF();
        report(PageEventKind::renderProcessTerminated, crashNotice);
        return;
    }
    m_reportedCrash = false;

    // A page opened by another page may have committed before anybody listened.
    if (m_adopted && !m_discarded && !m_committed && !failureReported() && !page.navigationFailure()
        && !page.securityErrorPage() && (page.primaryDOMReady() || page.isDocumentReady()) && !page.urlString().empty()
        && parsesAsURL(page.urlString()))
        didCommit(page.urlString());

    // A title is trusted only when the document is ready and its address is the committed one. In
    // between, the engine may still hold the previous document's title.
    if (committedMatchesPage() && !(page.isLoading() && page.showsLoadingUI()) && !failureReported()
        && !page.navigationFailure() && page.isDocumentReady()) {
        const std::string committed = *m_committed;
        // Each commit and each change of address clears m_reportedVisitTitle, so a visit gets its
        // title reported even when it reads the same as the last one's. An empty title is never
        // reported as a title, but the caption falls back to the address.
        if (!page.title().empty() && m_reportedVisitTitle != page.title()) {
            m_reportedVisitTitle = page.title();
            report(PageEventKind::titleReceived, page.title());
        }
        const std::string caption = page.title().empty() ? committed : page.title();
        if (!(m_captionURL == committed && m_displayTitle == caption)) {
            if (m_captionURL != committed) {
                // Between pages of one origin the old icon stays until the new one arrives, which
                // avoids a flash of no icon. Elsewhere it would show the wrong site's.
                if (!sameOrigin(m_captionURL, committed)) {
                    m_displayFaviconRaster.reset();
                    m_displayFavicon = QImage();
                }
                // A full commit cleared the selection, so an icon is still to come. A change
                // within the document keeps its selection, and there is nothing to wait for.
                if (!m_selection)
                    m_faviconWaiting = true;
                m_captionURL = committed;
            }
            m_displayTitle = caption;
            // The sharing list shows the page by its caption, so a running session is renamed
            // along with it.
            if (m_captureSession) {
                if (m_parts.capturePermission)
                    m_parts.capturePermission->sharing().retitled(m_captureSession, caption);
                else
                    m_captureSession->title = caption;
            }
            report(PageEventKind::captionPublished, caption);
        }
        updateFavicon();
    }

    reportLoad();
}

// Reports the outcome of the current load, each step once per document: document available, then
// address, load finished and loaded, in that order. didCommit clears the flags. A failure takes
// precedence and is reported once per navigation.
void PlenixChromiumPage::reportLoad()
{
    sdk::ChromiumPage& page = *m_page;
    if (const auto& failure = page.navigationFailure()) {
        if (m_reportedFailure == failure->navigationID)
            return;
        m_reportedFailure = failure->navigationID;
        // A page opened by another page may fail before it commits anything, and the app then does
        // not know its address; it is told first, so that the failure has one to belong to.
        if (m_adopted && !m_committed)
            report(PageEventKind::addressRequested, failure->url);
        report(PageEventKind::loadFailed, failure->message);
        return;
    }
    if (failureReported() || m_reportedCrash || !committedMatchesPage())
        return;
    // A page that is no longer loading counts as available even if the engine never announced its
    // document as ready.
    if (!m_reportedDocument && (page.primaryDOMReady() || page.isDocumentReady() || !page.isLoading())) {
        m_reportedDocument = true;
        report(PageEventKind::documentAvailable);
    }
    if (!m_reportedDocument)
        return;
    // A load that shows no loading UI does not hold the report back.
    if (!m_reportedLoad && (!page.isLoading() || !page.showsLoadingUI())) {
        m_reportedLoad = true;
        const std::string committed = *m_committed;
        report(PageEventKind::addressChanged, committed);
        report(PageEventKind::loadFinished, committed);
        report(PageEventKind::loaded);
        publishHistory();
    }
}

void PlenixChromiumPage::didCommit(const std::string& url)
{
    // Starts the records for a new document: whatever belonged to the old one is cancelled or
    // forgotten before the new address is reported. The icon on display is left alone, because
    // syncState decides by origin whether it may stay.
    PLENIX_ASSERT_MAIN_THREAD();
    if (downloadSourceChanged)
        downloadSourceChanged(m_page);
    if (m_parts.capturePermission)
        m_parts.capturePermission->checkRecoveryDocument(m_page);
    checkRetryDocument();
    // The blank document a new page starts with must not stand in for the address it awaits.
    if (m_awaitingInitialWebCommit && url == "about:blank")
        return;

    // Reached by the first real commit, after which a blank document counts like any other.
    m_awaitingInitialWebCommit = false;
    m_discarded = false;
    invalidateDroppedLinks();
    if (m_clip)
        m_clip->cancelImagePickup();
    if (m_parts.linkDestination)
        m_parts.linkDestination->dismiss(*this);
    cancelOriginalPDF();
    m_lastHistory.reset();
    resetBlockerForThisPage();

    // The two counters differ: m_documentRevision grows only with a new document and guards
    // download clicks, while m_historyRevision also grows with changes inside the document and
    // with discards, and guards history snapshots and previews.
    ++m_documentRevision;
    ++m_historyRevision;
    m_downloadInput = {};
    m_committed = url;
    m_committedEntryID.reset();
    // An icon decode still running sees the new number and starts over with what the page shows by
    // then, or ends if that is nothing.
    ++m_faviconRevision;
    m_faviconPNG.reset();
    m_bookmarkIconPNG.reset();
    m_publishedBookmarkPNG.reset();
    m_publishedFaviconPNG.reset();
    m_displayBookmarkRaster.reset();
    m_selection.reset();
    m_publishedSelection.reset();
    m_reportedDocument = false;
    m_reportedVisitTitle.reset();
    m_reportedLoad = false;
    m_reportedFailure.reset();

    report(PageEventKind::navigationStarted, url);
    report(PageEventKind::loadStarted, url);
    // If a history read is already running this returns at once; that read notices the new
    // revision and repeats itself.
    publishHistory();
}

void PlenixChromiumPage::didCommitWithinDocument(const std::string& url, std::int32_t entryID)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Without a committed document there is nothing to change within, so the report is treated as
    // a full commit.
    if (!m_committed) {
        didCommit(url);
        return;
    }
    // Drops a repeated report: the same entry with the same address changes nothing. Entry 3
    // reported twice counts once, while going back to entry 2 counts even if both have one
    // address. Entry 0 always counts, since it cannot be compared.
    const bool counts = entryID == 0 || !m_committedEntryID || *m_committedEntryID != entryID || *m_committed != url;
    if (!counts)
        return;
    const std::string previous = *m_committed;
    m_lastHistory.reset();
    ++m_historyRevision;
    m_committed = url;
    m_committedEntryID = entryID;
    report(PageEventKind::committedWithinDocument, url);
    // A new entry with an unchanged address only refreshes the history. A new address is a visit
    // of its own: it needs its title reported again, and it takes over the icon already decoded,
    // as the document is the same.
    if (url != previous) {
        m_reportedVisitTitle.reset();
        report(PageEventKind::addressChanged, url);
        publishFaviconIfReady(url);
    }
    publishHistory();
}

// ------------------------------------------------------------------------------ icons

void PlenixChromiumPage::updateFavicon()
{
    // Follows two things separately: which icons the page has chosen, and their bytes. A new
    // choice is announced at once, the picture only after decoding.
    const IconSelection now {m_page->siteIconSelection(), m_page->pageIconResolved(), m_page->bookmarkIconResolved()};
    const bool selectionChanged = m_selection != now;
    if (selectionChanged) {
        m_selection = now;
        ++m_faviconRevision;
        if (m_committed)
            report(PageEventKind::iconChanged, *m_committed);
    }
    // With bytes present, a call that finds the same choice and the same pictures stops here. A
    // new choice with the same pictures still goes through startFaviconRead, because the published
    // choice is updated at its end.
    if (const auto& png = m_page->faviconPNG()) {
        if (!selectionChanged && png == m_faviconPNG && m_page->bookmarkIconPNG() == m_bookmarkIconPNG)
            return;
        m_faviconPNG = png;
        m_bookmarkIconPNG = m_page->bookmarkIconPNG();
        ++m_faviconRevision;
        // One decode runs at a time. A running one sees the raised revision when it returns and
        // starts again with the newest bytes.
        if (!m_faviconRead)
            startFaviconRead();
        return;
    }
    if (!m_faviconWaiting && !m_faviconPNG && !m_displayFaviconRaster)
        return;
    // No bytes yet does not mean no icon: until the engine says that there is none, the icon shown
    // so far stays.
    if (m_page->plenixStatus().favicon_unavailable == 0)
        return;
    // The raised revision also keeps a decode still under way from bringing the removed icon back.
    ++m_faviconRevision;
    m_faviconPNG.reset();
    m_bookmarkIconPNG.reset();
    m_publishedFaviconPNG.reset();
    m_publishedBookmarkPNG.reset();
    m_displayBookmarkRaster.reset();
    m_publishedSelection.reset();
    m_faviconWaiting = false;
    m_displayFavicon = QImage();
    m_displayFaviconRaster.reset();
    report(PageEventKind::iconChanged, std::string());
}

// Decodes the current icons on the worker executor and publishes them on the main one.
// m_faviconRead holds the cancel flag of the running decode and so also tells that one is running;
// it must be reset wherever the chain ends, or no later icon would be decoded.
void PlenixChromiumPage::startFaviconRead()
{
    auto cancelled = std::make_shared<bool>(false);
    m_faviconRead = cancelled;
    // Reached when a decode restarts after a commit has cleared the bytes: there is nothing left
    // to read.
    if (!m_faviconPNG) {
        m_faviconRead.reset();
        return;
    }
    const std::uint64_t revision = m_faviconRevision;
    const std::vector<std::uint8_t> png = *m_faviconPNG;
    const auto bookmark = m_bookmarkIconPNG;
    const auto selection = m_selection;
    // Only pictures that differ from the published ones are decoded. When neither differs the
    // round trip still runs, to publish the new selection.
    const bool pageChanged = m_faviconPNG != m_publishedFaviconPNG;
    const bool bookmarkChanged = m_bookmarkIconPNG != m_publishedBookmarkPNG;
    platform::Executor& decodes = m_parts.decodeQueue ? *m_parts.decodeQueue : utilityTasks();
    platform::Executor* main = m_parts.mainQueue ? m_parts.mainQueue : &platform::MainQueue::executor();
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    // The worker gets copies of all it needs and touches no member of the page. The weak pointer
    // and the cancel flag are looked at only back on the main executor.
    decodes.post([weak, cancelled, revision, png, bookmark, selection, pageChanged, bookmarkChanged, main] {
        auto pageRaster = pageChanged ? decodeFavicon(png) : std::nullopt;
        auto bookmarkRaster = bookmarkChanged && bookmark ? decodeFavicon(*bookmark) : std::nullopt;
        main->post([weak, cancelled, revision, png, bookmark, selection, pageChanged, bookmarkChanged,
                       pageRaster = std::move(pageRaster), bookmarkRaster = std::move(bookmarkRaster)] {
            const auto self = weak.lock();
            if (!self || *cancelled)
                return;
            // Icons changed while decoding: decode what the page shows now.
            if (self->m_faviconRevision != revision) {
                self->startFaviconRead();
                return;
            }
            self->m_faviconRead.reset();
            // A discarded page has no address to publish an icon for.
            if (!self->m_committed)
                return;
            // The bytes are noted as published even if they could not be decoded, so a broken
            // picture is not tried again for each selection. The display is then empty and
            // faviconReady is not sent.
            if (pageChanged) {
                self->m_publishedFaviconPNG = png;
                self->m_faviconWaiting = false;
                self->m_displayFaviconRaster = pageRaster;
                self->m_displayFavicon = pageRaster ? faviconImage(*pageRaster) : QImage();
            }
            if (bookmarkChanged) {
                self->m_publishedBookmarkPNG = bookmark;
                self->m_displayBookmarkRaster = bookmark ? bookmarkRaster : std::nullopt;
            }
            const std::string address = *self->m_committed;
            self->report(PageEventKind::iconChanged, address);
            // Set after the rasters, because publishFaviconIfReady takes this selection as proof
            // that the pictures on display belong to it.
            self->m_publishedSelection = selection;
            self->publishFaviconIfReady(address);
        });
    });
}

void PlenixChromiumPage::cancelFaviconRead()
{
    // The running lambda shares this flag and returns when it finds it set. Dropping the member's
    // pointer lets a new read begin without waiting for the old one.
    if (m_faviconRead)
        *m_faviconRead = true;
    m_faviconRead.reset();
}

void PlenixChromiumPage::publishFaviconIfReady(const std::string& address)
{
    // Sends the icon only when the picture on display belongs to the page's present choice. A
    // choice that changed during the decode waits for the next round.
    if (!m_publishedSelection || !m_selection || *m_publishedSelection != *m_selection)
        return;
    if (!m_publishedSelection->pageResolved || !m_displayFaviconRaster)
        return;
    // An icon with a separate bookmark picture is held back until that one is decoded too, so both
    // go out together.
    if (m_bookmarkIconPNG && !m_displayBookmarkRaster)
        return;
    report(PageEventKind::faviconReady, address);
}

// ------------------------------------------------------------------------------ history

// Entry ids are the runtime's own: QtWebEngine gives its back/forward items no identity, so the
// engine numbers them by their place in its list, first entry 1. Every change of the list comes
// with a commit or a same-document change, which makes the published snapshot stale, so a visit
// always names an entry of the list the app was last shown; the runtime's ids carry a tag of the
// list they were read from, so it refuses one read from a list that has changed since.
void PlenixChromiumPage::publishHistory()
{
    // Previews keep their history to themselves until they become frames. A running read already
    // covers later changes, and an unchanged revision has nothing new to say.
    if (preview() || m_historyRead || m_publishedHistoryRevision == m_historyRevision)
        return;
    auto cancelled = std::make_shared<bool>(false);
    m_historyRead = cancelled;
    readHistory(cancelled);
}

void PlenixChromiumPage::readHistory(const std::shared_ptr<bool>& cancelled)
{
    const std::uint64_t revision = m_historyRevision;
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    // The read may answer after the page has changed, so the revision from before it is compared
    // with the one at its return. The same cancel flag passes through all repetitions, which lets
    // one cancelHistoryRead stop the whole chain.
    m_page->navigationHistory(
        [weak, cancelled, revision](std::expected<sdk::ChromiumNavigationHistory, sdk::ChromiumError> history) {
        const auto self = weak.lock();
        if (!self || *cancelled)
            return;
        // The page moved on during the read: read again, also after a failed read.
        if (self->m_historyRevision != revision) {
            self->readHistory(cancelled);
            return;
        }
        self->m_historyRead.reset();
        // A failed read leaves the published revision as it was, so the next call of
        // publishHistory tries again.
        if (!history)
            return;
        const auto* current = history->currentEntry();
        const std::optional<std::string> currentAddress = current ? std::optional(current->url) : std::nullopt;
        // The engine's list is ahead of or behind the commits seen here. Publishing it would pair
        // an address with the wrong entry, so the snapshot waits for the next publication.
        if (currentAddress != self->m_committed)
            return;
        self->reconcile(*history, std::nullopt);
        self->m_publishedHistoryRevision = revision;
    });
}

void PlenixChromiumPage::cancelHistoryRead()
{
    if (m_historyRead)
        *m_historyRead = true;
    m_historyRead.reset();
}

// Takes a history as the current one and sends the app a window of it. The entries kept in
// m_entries are exactly those sent, so a visit can only go to an entry the app was shown.
void PlenixChromiumPage::reconcile(const sdk::ChromiumNavigationHistory& history,
    const std::optional<std::string>& acquiredPDF)
{
    m_lastHistory = history;
    const auto* current = history.currentEntry();
    m_committedEntryID = current ? std::optional(current->id) : std::nullopt;

    const auto count = static_cast<std::int64_t>(history.entries.size());
    // Of 200 entries with the current one at 150, the start is min(72, 86) = 72, and all of the
    // last 128 are sent. With the current one at 70 it is min(72, 6) = 6, leaving 64 before it. A
    // short list gives a negative number, raised to 0.
    const std::int64_t start =
        std::max<std::int64_t>(0, std::min(count - historyWindow, history.currentIndex - historyLead));
    const std::int64_t end = std::min(count, start + historyWindow);
    m_entries.clear();
    nlohmann::json entries = nlohmann::json::array();
    for (std::int64_t i = start; i < end; ++i) {
        const auto& entry = history.entries[static_cast<std::size_t>(i)];
        // A repeated id keeps its first entry: a visit goes where the app's list showed it first.
        m_entries.emplace(entry.id, entry);
        entries.push_back({{"id", entry.id}, {"url", entry.url}, {"title", entry.title}});
    }
    // The index counts from the start of the window: entry 150 in a window starting at 72 is sent
    // as 78.
    nlohmann::json snapshot {{"kind", "webHistory"}, {"entries", std::move(entries)},
        {"currentIndex", history.currentIndex - start}};
    if (m_initialAddress)
        snapshot["initialAddress"] = *m_initialAddress;
    if (acquiredPDF)
        snapshot["acquiredPDF"] = *acquiredPDF;
    // Left out while the engine does not know the page's activity, so that the app does not take
    // ignorance for an answer.
    if (const QVKPlenixPageStatus status = m_page->plenixStatus(); status.activity_known != 0)
        snapshot["reloadable"] = status.non_replayable == 0;
    try {
        report(PageEventKind::pageMessage, snapshot.dump());
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 cannot be sent; the next publication tries again.
    }
    // The PDF is offered after the snapshot, so the app already knows the history entry it belongs
    // to.
    if (m_originalPDF)
        m_originalPDF->offer();
}

// ------------------------------------------------------------------------------ PDF keeping

void PlenixChromiumPage::loadedPDF(const std::string& address, const std::string& original, std::uint32_t length,
    ChromiumPDFSource::Read read)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Ignores a PDF that nobody listens for, that belongs to a document no longer shown, or that
    // comes while another is on offer.
    if (!m_event || !m_committed || *m_committed != address || m_originalPDF)
        return;
    auto source = std::make_shared<ChromiumPDFSource>(length, address, std::move(read));
    // A private window's PDF is never offered to the library. It is only held for the user's own
    // export, and the first one reported for a document stays.
    if (m_page->context() && m_page->context()->privateWindowKey()) {
        if (!m_privatePDF.source.peek())
            m_privatePDF.source.set(std::move(source));
        return;
    }
    if (!m_parts.makeOriginalPDF)
        return;
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    // Names this offer in the commands that answer it, so that an answer to an earlier offer
    // cannot act on this one.
    std::string token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    m_originalPDF = m_parts.makeOriginalPDF(std::move(token), original, std::move(source),
        [weak](const std::string& name, nlohmann::json payload) {
        if (const auto self = weak.lock())
            self->emitPDF(name, std::move(payload));
    });
    if (!m_originalPDF)
        return;
    // If the history already shows this document the offer can go out now; otherwise reconcile
    // sends it once the snapshot has arrived.
    const auto* current = m_lastHistory ? m_lastHistory->currentEntry() : nullptr;
    if (current && current->url == *m_committed)
        m_originalPDF->offer();
}

void PlenixChromiumPage::emitPDF(const std::string& name, nlohmann::json payload)
{
    // Only an object can take the "kind" that tells the app which message this is.
    if (!payload.is_object())
        return;
    payload["kind"] = name;
    std::string text;
    try {
        text = payload.dump();
    } catch (const nlohmann::json::exception&) {
        return; // text that is not UTF-8 cannot be sent
    }
    hostLog().debug("The page's PDF sends " + text);
    report(PageEventKind::pageMessage, text);
}

void PlenixChromiumPage::originalPDFCommand(const std::string& command, const std::string& token,
    const std::string& value)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_originalPDF)
        return;
    // A command must name the current offer. The one exception is a cancel without a token, which
    // withdraws whatever is on offer.
    if (token != m_originalPDF->token() && !(command == "cancel" && token.empty()))
        return;
    if (command == "accept") {
        hostLog().debug("The library takes the page's PDF at " + value);
        m_originalPDF->accept(value);
    } else if (command == "cancel") {
        cancelOriginalPDF();
    } else if (command == "decline") {
        // Lets go of the offer without the cancel() call that cancelOriginalPDF makes.
        m_originalPDF.reset();
    } else if (command == "commit" || command == "commitExisting") {
        // The library's copy is attached to the current history entry, which makes sense only
        // while that entry is still the committed document. If the page has moved on, the offer is
        // cancelled.
        const auto* current = m_lastHistory ? m_lastHistory->currentEntry() : nullptr;
        if (!current || !m_committed || current->url != *m_committed) {
            cancelOriginalPDF();
            return;
        }
        // Dropped before reconcile, which would otherwise offer the same PDF again at its end.
        m_originalPDF.reset();
        // Copied because reconcile assigns its argument to m_lastHistory; passing the member
        // itself would hand it a reference to what it is overwriting.
        const sdk::ChromiumNavigationHistory history = *m_lastHistory;
        reconcile(history, value);
    }
}

void PlenixChromiumPage::cancelOriginalPDF()
{
    // The exporter is told while the source is still in place, since it needs the source to know
    // which export ends.
    if (const auto exporter = privateExport.lock())
        exporter->invalidated(m_privatePDF.source.peek());
    m_privatePDF.source.set(nullptr);
    // Moved out of the member first, so that whatever cancel() calls back into finds no offer any
    // more.
    if (auto offer = std::move(m_originalPDF))
        offer->cancel();
}

// ------------------------------------------------------------------------------ protection and status

void PlenixChromiumPage::setPlenixProtected(bool protectedPage)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A page that is not live is skipped and the flag kept, so the same request is not mistaken
    // for a repetition later. syncState may turn protection on again while the page has work in
    // hand.
    if (m_protectedFromDiscard == protectedPage || !m_page->isLive())
        return;
    m_protectedFromDiscard = protectedPage;
    m_page->setPlenixProtected(protectedPage);
}

bool PlenixChromiumPage::matchingPixels() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return committedMatchesPage() && !failureReported() && !m_page->navigationFailure() && !m_page->isCrashed()
        && m_page->plenixStatus().matching_pixels != 0;
}

native::EmbeddedPageActivity PlenixChromiumPage::activity() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    const QVKPlenixPageStatus status = m_page->plenixStatus();
    native::EmbeddedPageActivity result;
    result.activityKnown = status.activity_known != 0;
    result.edited = status.edited != 0;
    result.nonReplayable = status.non_replayable != 0;
    // A load without loading UI does not count as active work here, whereas syncState protects the
    // page during any load.
    result.activeWork =
        status.active_work != 0 || (m_page->isLoading() && m_page->showsLoadingUI()) || m_page->pendingLinkCount() != 0;
    result.audible = m_page->isAudible();
    result.capturing = m_page->isCapturingMicrophone() || m_page->isCapturingCamera() || m_page->isCapturingDisplay();
    result.promptPending = m_page->hasPendingPrompt();
    return result;
}

std::optional<std::string> PlenixChromiumPage::displayTitle() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_displayTitle;
}

std::optional<std::string> PlenixChromiumPage::displayAddress() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The committed address comes first; the engine's own stands in until there is one, as in a
    // page that is still opening.
    if (m_committed)
        return m_committed;
    if (!m_page->urlString().empty())
        return m_page->urlString();
    return std::nullopt;
}

std::optional<std::string> PlenixChromiumPage::displayCaptionAddress() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_captionURL;
}

bool PlenixChromiumPage::faviconWaiting() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_faviconWaiting;
}

QImage PlenixChromiumPage::displayFavicon() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_displayFavicon;
}

std::optional<std::vector<std::uint8_t>> PlenixChromiumPage::displayFaviconRaster() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_displayFaviconRaster;
}

std::optional<std::vector<std::uint8_t>> PlenixChromiumPage::displayBookmarkRaster() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_displayBookmarkRaster;
}

std::uint64_t PlenixChromiumPage::siteIconSelection() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Tells the page's present choice, which may be ahead of the picture; 0 means that none has
    // been seen for this document.
    return m_selection ? m_selection->revision : 0;
}

bool PlenixChromiumPage::bookmarkIconResolved() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Reads the published choice, not the present one, so it turns true only once the decoded
    // bookmark picture has reached the display members.
    return m_publishedSelection && m_publishedSelection->bookmarkResolved;
}

// ------------------------------------------------------------------------------ helpers

void PlenixChromiumPage::invalidateDroppedLinks()
{
    // The list is emptied before the handlers run, so each runs at most once and one that
    // registers or removes a handler does not disturb the loop.
    auto handlers = std::exchange(droppedLinkInvalidations, {});
    for (auto& [id, handler] : handlers) {
        if (handler)
            handler();
    }
}

void PlenixChromiumPage::endRejoinMonitor()
{
    m_retryDocument.reset();
    m_rejoinMonitor.reset();
}

void PlenixChromiumPage::checkRetryDocument()
{
    // A monitor is tied to a document only when no approval is needed. While a rejoin is needed it
    // stays, even if that document has gone.
    if (!m_needsCaptureRejoin && m_retryDocument && !m_retryDocument->isCurrent())
        endRejoinMonitor();
}

void PlenixChromiumPage::resetBlockerForThisPage()
{
    // The blocker is shared between pages and is left alone while it works on another.
    if (m_parts.blocker && m_parts.blocker->page() == m_page)
        m_parts.blocker->invalidate(nullptr);
}

// ------------------------------------------------------------------------------ capture sharing

std::optional<CaptureDevices> PlenixChromiumPage::capturedDevices() const
{
    // Display capture is activity, not device sharing.
    if (m_page->isCrashed() || m_page->isClosed())
        return std::nullopt;
    // The combined case must be tested first, or a page using both devices would be reported as
    // using the camera only.
    if (m_page->isCapturingCamera() && m_page->isCapturingMicrophone())
        return CaptureDevices::cameraAndMicrophone;
    if (m_page->isCapturingCamera())
        return CaptureDevices::camera;
    if (m_page->isCapturingMicrophone())
        return CaptureDevices::microphone;
    return std::nullopt;
}

void PlenixChromiumPage::syncDeviceSharing(std::optional<CaptureDevices> devices)
{
    // Matches the sharing session to the devices in use: none ends it, other devices change it,
    // and devices without a session start one if the page was approved. It can be called at any
    // time; without a difference it does nothing.
    TabDeviceSharing* sharing = m_parts.capturePermission ? &m_parts.capturePermission->sharing() : nullptr;
    if (!devices) {
        m_stoppingCapture = false;
        // The session is taken out of the member before the others hear of its end, so a call back
        // into this page finds none.
        if (auto session = std::move(m_captureSession); session && sharing)
            sharing->ended(session);
        return;
    }
    // Sharing stopped from the app holds until the page is approved again.
    if (m_needsCaptureRejoin) {
        // Asks the engine once and then waits for the devices to fall silent. If the request is
        // refused the flag falls again, and the next sync repeats it.
        if (!m_stoppingCapture) {
            m_stoppingCapture = true;
            if (!m_page->stopMediaCapture())
                m_stoppingCapture = false;
        }
        return;
    }
    if (m_captureSession) {
        if (m_captureSession->devices != *devices && sharing)
            sharing->changed(m_captureSession, *devices);
        return;
    }
    // Without an approval from prepareToCapture there is no origin or site to name, and without
    // bindPage no page number.
    if (!m_approvedCapture || !m_pageID)
        return;
    auto session = std::make_shared<TabSharingSession>();
    session->id = *m_pageID;
    session->origin = m_approvedCapture->origin;
    session->target = m_approvedCapture->target;
    session->site = m_approvedCapture->site;
    session->title = m_displayTitle.value_or(m_approvedCapture->site);
    session->active = true;
    session->devices = *devices;
    session->owner = weak_from_this();
    m_captureSession = session;
    if (sharing)
        sharing->started(session);
}

namespace {

// The page as the window's capture coordinator reads and tells it; holds the page only weakly.
class PageCaptureSource final : public capture::CaptureSource {
public:
    explicit PageCaptureSource(std::weak_ptr<PlenixChromiumPage> page)
        : m_page(std::move(page))
    {
    }
    bool stoppingCapture() const override
    {
        // A page that is gone counts as stopping, so nothing new is begun for it; the other
        // questions answer false or none.
        const auto page = m_page.lock();
        return !page || page->stoppingCapture();
    }
    bool needsCaptureRejoin() const override
    {
        const auto page = m_page.lock();
        return page && page->needsCaptureRejoin();
    }
    bool hasRejoinInputMonitor() const override
    {
        const auto page = m_page.lock();
        return page && page->hasRejoinInputMonitor();
    }
    std::optional<std::string> dismissedCaptureFrame() const override
    {
        const auto page = m_page.lock();
        return page ? page->dismissedCaptureFrame : std::nullopt;
    }
    void setDismissedCaptureFrame(std::optional<std::string> frame) override
    {
        if (const auto page = m_page.lock())
            page->dismissedCaptureFrame = std::move(frame);
    }
    bool canRetrySiteChoice(const capture::CaptureRequest& request) const override
    {
        // The request names its document only by number, so a kept choice is not reused yet.
        const auto page = m_page.lock();
        return page && page->canRetrySiteChoice(request.kinds(), nullptr);
    }
    void prepareToCapture(const std::string& target, const std::string& origin, const std::string& site) override
    {
        if (const auto page = m_page.lock())
            page->prepareToCapture(target, origin, site);
    }
    void watchForRejoinInput() override
    {
        if (const auto page = m_page.lock())
            page->installRejoinInputMonitor();
    }
    bool pageHasFocus() const override { return false; }
    void focusPage() override
    {
        if (const auto page = m_page.lock())
            page->focus();
    }
    bool isPrivate() const override
    {
        const auto engine = enginePage();
        return engine && engine->context() && engine->context()->privateWindowKey().has_value();
    }
    std::optional<capture::CaptureSite> captureSite() const override
    {
        const auto engine = enginePage();
        const auto site = engine ? engine->captureSite() : std::nullopt;
        if (!site)
            return std::nullopt;
        // Only the camera and microphone bits of the visit's choice pass. The document is captured
        // by value, so the check still speaks of the document that was read, not of whatever the
        // page shows later.
        return capture::CaptureSite {site->origin,
            site->visit.rawValue & (capture::cameraKind | capture::microphoneKind),
            [document = site->document] { return document.isCurrent(); }};
    }
    bool isCapturing(capture::CaptureInput input) const override
    {
        const auto engine = enginePage();
        return engine
            && (input == capture::CaptureInput::camera ? engine->isCapturingCamera() : engine->isCapturingMicrophone());
    }

private:
    std::shared_ptr<sdk::ChromiumPage> enginePage() const
    {
        const auto page = m_page.lock();
        return page ? page->page() : nullptr;
    }
    std::weak_ptr<PlenixChromiumPage> m_page;
};

} // namespace

std::shared_ptr<capture::CaptureSource> PlenixChromiumPage::captureSource()
{
    // Created once per page and handed out again, so that every caller gets the same object.
    if (!m_captureSource)
        m_captureSource = std::make_shared<PageCaptureSource>(weak_from_this());
    return m_captureSource;
}

void PlenixChromiumPage::prepareToCapture(std::string target, std::string origin, std::string site)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A fresh approval ends the state that stopSharing left behind. The session itself begins in
    // syncDeviceSharing, once the engine reports a device in use.
    m_choiceAfterStop.reset();
    m_needsCaptureRejoin = false;
    m_approvedCapture = ApprovedCapture {std::move(target), std::move(origin), std::move(site)};
}

bool PlenixChromiumPage::canRetrySiteChoice(std::uint32_t kinds,
    const std::shared_ptr<ChromiumCaptureDocument>& document) const
{
    if (!m_needsCaptureRejoin)
        return true;
    // After a stop, a kept choice serves only its own current document and only the devices it
    // covers. With the camera kept, a request for camera and microphone leaves the microphone bit
    // over and is refused.
    return m_choiceAfterStop && m_choiceAfterStop->document && m_choiceAfterStop->document->isCurrent() && document
        && document->isCurrent() && (kinds & ~m_choiceAfterStop->kinds) == 0;
}

void PlenixChromiumPage::keepChoiceAfterStop(const std::shared_ptr<ChromiumCaptureDocument>& document,
    std::uint32_t kinds)
{
    if (!m_needsCaptureRejoin || !document || !document->isCurrent())
        return;
    const bool keptStillCurrent =
        m_choiceAfterStop && m_choiceAfterStop->document && m_choiceAfterStop->document->isCurrent();
    // Choices add up while the earlier document is current: camera first and microphone later
    // allow both. A choice from a document that has gone is dropped, not merged.
    m_choiceAfterStop = KeptChoice {document, kinds | (keptStillCurrent ? m_choiceAfterStop->kinds : 0u)};
}

void PlenixChromiumPage::stopSharing(const std::shared_ptr<TabSharingSession>& session)
{
    // Acts only on the session that is running, so an outdated control or a second click does
    // nothing.
    PLENIX_ASSERT_MAIN_THREAD();
    if (!session || session != m_captureSession || m_stoppingCapture || !m_page->isLive()
        || !(m_page->isCapturingCamera() || m_page->isCapturingMicrophone()))
        return;
    // Both flags are set before the engine is asked. If its report comes back during the call,
    // syncDeviceSharing sees a stop in progress and does not ask again.
    m_stoppingCapture = true;
    m_choiceAfterStop.reset();
    m_needsCaptureRejoin = true;
    if (!m_rejoinMonitor)
        watchForRejoinInput();
    if (m_parts.capturePermission)
        m_parts.capturePermission->invalidate(m_page);
    if (m_page->stopMediaCapture())
        return;
    // The engine refused. With the flag lowered, the sync makes one more attempt, since a rejoin
    // is still needed.
    m_stoppingCapture = false;
    syncDeviceSharing(capturedDevices());
}

void PlenixChromiumPage::watchForRejoinInput()
{
    m_rejoinMonitor = std::make_unique<RejoinInputMonitor>(weak_from_this());
}

// Decides whether a press or key was meant for this page, and if so ends the monitor. It counts
// only in the active window of the active application, with the page visible and no stop in
// progress.
bool PlenixChromiumPage::rejoinInput(QObject* target, QEvent* event)
{
    if (m_stoppingCapture || !m_clip || !m_nativeView)
        return false;
    auto* widget = qobject_cast<QWidget*>(target);
    QWidget* window = m_clip->window();
    if (!widget || widget->window() != window || !window->isActiveWindow()
        || QGuiApplication::applicationState() != Qt::ApplicationActive || !m_clip->isVisible())
        return false;
    QWidget* found = nullptr;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // Looked up by position, so a press counts by the widget that lies under the pointer and
        // not by the object the event was sent to.
        found = window->childAt(window->mapFromGlobal(press->globalPosition().toPoint()));
    } else {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key and shortcuts with Control or Meta do not show that the user is turning to
        // the page.
        if (key->isAutoRepeat() || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        found = QApplication::focusWidget();
    }
    if (found && (found == m_nativeView || m_nativeView->isAncestorOf(found))) {
        endRejoinMonitor();
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------------ navigation

std::optional<std::string> PlenixChromiumPage::normalized(const std::string& text) const
{
    // A normaliser supplied with the parts takes the place of the built-in one.
    return m_parts.normalizedAddress ? m_parts.normalizedAddress(text) : commandbar::WebAddress::normalized(text);
}

void PlenixChromiumPage::loadAddress(const std::string& address)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // What loads is what was checked: the normalised form (blank pages as they are).
    const bool blank = address == "about:blank";
    const std::optional<std::string> target = blank ? std::optional(address) : normalized(address);
    // Both forms must parse: the address as given and the one that will load. A bare host name is
    // refused here even if normalising would add a scheme, so callers pass complete addresses.
    if (!parsesAsURL(address) || !target || !parsesAsURL(*target)) {
        report(PageEventKind::loadFailed, "Plenix could not open this page address.");
        return;
    }
    if (!m_initialAddress)
        m_initialAddress = address;
    // Until the first commit, the blank document the engine starts with is to be ignored. If a
    // blank page is what was asked for, the flag stays false and its commit counts.
    if (!m_committed)
        m_awaitingInitialWebCommit = !blank;
    if (auto loaded = m_page->load(*target); !loaded)
        report(PageEventKind::loadFailed, loaded.error().description());
}

void PlenixChromiumPage::reload()
{
    PLENIX_ASSERT_MAIN_THREAD();
    resignFrameActions();
    // Both are read before the reload, which may clear them.
    const bool crashed = m_page->isCrashed();
    const bool failed = failureReported();
    if (!m_page->reload()) {
        report(PageEventKind::windowNotice, "Chromium could not reload this page.");
        return;
    }
    // After a failure syncState does not announce loading, so it is done here. An ordinary reload
    // is announced by syncState alone.
    if (crashed || failed)
        report(PageEventKind::loading);
}

void PlenixChromiumPage::stop()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Sent before the engine stops, so a frame waiting for a history step is released even if no
    // further event follows.
    report(PageEventKind::pageMessage, traversalCanceled);
    m_page->stop();
}

void PlenixChromiumPage::visitHistoryEntry(std::int32_t entry)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto found = m_entries.find(entry);
    // An id outside the snapshot last sent is ignored; the list the app shows is out of date, and
    // a newer one is on its way or already sent.
    if (found == m_entries.end())
        return;
    if (auto went = m_page->go(found->second); !went)
        report(PageEventKind::windowNotice, went.error().description());
}

void PlenixChromiumPage::confirm(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!request)
        return;
    // With nobody to ask, the page stays as it is, which loses nothing.
    if (!m_confirmLeave) {
        request->cancel();
        return;
    }
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    const std::weak_ptr<ChromiumJavaScriptDialogRequest> weakRequest = request;
    // A question the engine withdraws is a leave that will not happen.
    request->onCancel = [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->report(PageEventKind::pageMessage, traversalCanceled);
        if (self->m_cancelLeave)
            self->m_cancelLeave();
    };
    // The answer may come long after the question. If the request has gone it is ignored; if only
    // the adapter has gone, the request is still answered, so the engine does not wait for ever.
    m_confirmLeave([weak, weakRequest](bool leave) {
        const auto self = weak.lock();
        const auto asked = weakRequest.lock();
        if (!asked)
            return;
        if (leave) {
            asked->accept(std::nullopt);
            return;
        }
        if (self)
            self->report(PageEventKind::pageMessage, traversalCanceled);
        asked->cancel();
    });
}

// ------------------------------------------------------------------------------ presentation

void PlenixChromiumPage::presentIn(QWidget* hostView, QRectF viewport, QRectF clipRect, double radius,
    bool extendPageEdges)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The page is back in view, so a watch left from parking must not hide it at the next window
    // update.
    stopWatchingParkedWindow();
    if (!m_clip || !m_horizontalEdge)
        return;
    const QRect frame = viewport.toRect();
    // A clip of the right size is only moved, which spares the page a resize while the board pans.
    if (m_clip->size() == frame.size()) {
        if (m_clip->pos() != frame.topLeft())
            m_clip->move(frame.topLeft());
    } else {
        m_clip->setGeometry(frame);
    }
    // The page keeps its logical size, and the widgets make up the difference to the clip. A page
    // 1000 wide in a clip of 1020 gets an edge widget 1020 wide, whose last 20 extend the page's
    // border.
    const QSize pageSize = m_nativeView ? m_nativeView->size() : m_horizontalEdge->size();
    const int w = pageSize.width();
    const int h = pageSize.height();
    const QSize edgeSize(extendPageEdges ? std::max(w, static_cast<int>(clipRect.width())) : w, h);
    if (m_horizontalEdge->size() != edgeSize)
        m_horizontalEdge->resize(edgeSize);
    if (extendPageEdges) {
        m_horizontalEdge->extendEdge(w, clipRect.width() - w, true);
        m_clip->extendEdge(h, clipRect.height() - h, false);
    } else {
        m_horizontalEdge->extendEdge(w, 0, true);
        m_clip->extendEdge(h, 0, false);
    }
    if (hostView && m_clip->parentWidget() != hostView) {
        m_clip->setParent(hostView);
        // Changing the parent moves a widget to the origin of the new one and hides it, so the
        // geometry is set again here and show() follows.
        m_clip->setGeometry(frame);
    }
    m_clip->setCornerRadius(radius);
    m_clip->show();
    // Everything below is for a page that was hidden; a page already on screen needs only its new
    // place.
    if (m_visible && m_nativeView && !m_nativeView->isHidden())
        return;
    // Protected before it becomes visible, so that it cannot be discarded just as the user gets to
    // see it.
    if (m_protectedFromDiscard != true && m_page->isLive()) {
        m_protectedFromDiscard = true;
        m_page->setPlenixProtected(true);
    }
    if (m_nativeView)
        m_nativeView->show();
    m_page->setVisible(true);
    m_visible = true;
    reportHoveredLink();
}

void PlenixChromiumPage::reportHoveredLink()
{
    const bool live = m_visible && m_page->isLive() && !m_page->isCrashed();
    const auto& link = m_page->hoveredLink();
    // A link reported while the page could not show it is told again once it can.
    const bool retry = live && !m_hoverLive && link && !link->empty();
    m_hoverLive = live;
    // Each change of the link is passed on once, including its disappearance. m_hoverLive is
    // updated before this return, so the next call can tell that the page has become live.
    if (link == m_lastHoveredAddress && !retry)
        return;
    m_lastHoveredAddress = link;
    if (m_parts.linkDestination)
        m_parts.linkDestination->changed(m_lastHoveredAddress, *this, preview());
}

void PlenixChromiumPage::hide()
{
    PLENIX_ASSERT_MAIN_THREAD();
    stopWatchingParkedWindow();
    if (m_clip)
        m_clip->cancelImagePickup();
    if (m_parts.linkDestination)
        m_parts.linkDestination->dismiss(*this);
    resignFrameActions();
    // Makes the link under the pointer count as new when the page is presented again.
    m_hoverLive = false;
    if (m_visible) {
        m_visible = false;
        m_page->setVisible(false);
    }
    if (m_clip && m_clip->parentWidget()) {
        m_clip->hide();
        // Detached from the host, so the clip is not deleted with it and can be presented in
        // another one.
        m_clip->setParent(nullptr);
    }
}

void PlenixChromiumPage::leaveOverviewViewport()
{
    PLENIX_ASSERT_MAIN_THREAD();
    QWidget* window = m_clip ? m_clip->window() : nullptr;
    // Parking makes sense only for a page whose image is being dragged and whose window can take
    // part; in other cases the page is hidden at once.
    if (!m_clip || !m_clip->mediaPickup || !dynamic_cast<PlenixChromiumWindow*>(window)) {
        hide();
        return;
    }
    // Off-screen but attached, so the page keeps rendering for the image being dragged out of it.
    m_clip->move(-1 - m_clip->width(), -1 - m_clip->height());
    // Already parked: one watch on the window is enough.
    if (m_parkedPickupWindow)
        return;
    m_parkedPickupWindow = window;
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    m_parkedWatch = std::make_unique<WindowUpdates>(window, [weak] {
        if (const auto self = weak.lock())
            self->retireParkedPickupIfNeeded();
    });
}

void PlenixChromiumPage::retireParkedPickupIfNeeded()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_parkedPickupWindow)
        return;
    auto* window = dynamic_cast<PlenixChromiumWindow*>(m_parkedPickupWindow.data());
    QWidget* focused = QApplication::focusWidget();
    // Focus inside the page keeps it parked even after the drag has ended, because detaching the
    // clip would take the focus away.
    const bool inUse = m_clip && (m_clip->mediaPickup || (focused && m_clip->isAncestorOf(focused)));
    // Each condition must still hold at every window update, and the window itself has a say
    // through keepsParkedPage. As soon as one fails, hide() detaches the page and ends the watch.
    if (m_pageID && window && window->keepsParkedPage && window->keepsParkedPage(*this) && inUse)
        return;
    hide();
}

void PlenixChromiumPage::stopWatchingParkedWindow()
{
    // The watch may be the caller (a window update ending the parking): it goes once that returns.
    if (m_parkedWatch)
        m_parkedWatch.release()->deleteLater();
    m_parkedPickupWindow.clear();
}

std::optional<QPointF> PlenixChromiumPage::hoveredPointInWindow() const
{
    // Gives the pointer's place in the window only if the page really lies under it: the page is
    // shown and alive, its window is active, no dialog is in the way and no other widget covers
    // that point.
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_visible || !m_clip || !m_page->isLive() || m_page->isCrashed())
        return std::nullopt;
    QWidget* window = m_clip->window();
    // A clip that is its own window has been detached and shows no page to the user.
    if (!window || window == m_clip || !window->isActiveWindow() || QApplication::activeModalWidget())
        return std::nullopt;
    // A window-modal dialog over the window stands for an attached sheet.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && top->parentWidget() == window
            && top->windowModality() == Qt::WindowModal)
            return std::nullopt;
    }
    const QPoint at = window->mapFromGlobal(QCursor::pos());
    QWidget* hit = window->childAt(at);
    // The topmost widget decides, so an overlay above the page counts as covering it.
    if (!hit || (hit != m_clip && !m_clip->isAncestorOf(hit)))
        return std::nullopt;
    return QPointF(at);
}

void PlenixChromiumPage::watchLinks(std::function<void(QRectF)> handler)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_clip)
        return;
    // The engine is told only when watching begins or ends. Replacing one handler by another
    // changes the clip alone; with the states different, `!watched` is the new one.
    const bool watched = static_cast<bool>(m_clip->linkPreview);
    m_clip->linkPreview = std::move(handler);
    if (watched != static_cast<bool>(m_clip->linkPreview))
        m_page->watchPlenixLinks(!watched);
}

void PlenixChromiumPage::setLogicalPageSize(QSizeF size)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const QSize target = size.toSize();
    // Page and edge start at the origin with the same size, and presentIn later widens the edge if
    // needed. Unequal geometry is the only reason to set it, since a resize makes the page lay
    // itself out again.
    if (m_horizontalEdge && m_horizontalEdge->geometry() != QRect(QPoint(0, 0), target))
        m_horizontalEdge->setGeometry(QRect(QPoint(0, 0), target));
    if (m_nativeView && m_nativeView->geometry() != QRect(QPoint(0, 0), target))
        m_nativeView->setGeometry(QRect(QPoint(0, 0), target));
}

void PlenixChromiumPage::setWaitingColor(const QColor& colour)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_clip)
        return;
    // The gutter's colour as the page's view reads it back, in sRGB; none clears it.
    const std::optional<QColor> srgb = colour.isValid() ? std::optional<QColor>(colour.toRgb()) : std::nullopt;
    m_clip->ostrelResizeGutterColor = srgb;
    QPalette palette = m_clip->palette();
    // Without a colour the window role becomes transparent, so the palette does not keep an old
    // one.
    palette.setColor(QPalette::Window, srgb.value_or(QColor(Qt::transparent)));
    m_clip->setPalette(palette);
}

QWidget* PlenixChromiumPage::presentationView() const
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_clip.data();
}

void PlenixChromiumPage::focus()
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_page->focus();
}

bool PlenixChromiumPage::setFrozen(bool frozen)
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_page->setPlenixFrozen(frozen);
}

double PlenixChromiumPage::beginPinchAt(QPointF at)
{
    PLENIX_ASSERT_MAIN_THREAD();
    return m_page->beginPlenixPinch(point(at));
}

void PlenixChromiumPage::magnifyBy(double delta, QPointF at, std::function<void(double)> settled)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_page->updatePlenixPinch(delta, point(at), std::move(settled));
}

void PlenixChromiumPage::endPinchAt(QPointF at)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_page->endPlenixPinch(point(at));
}

void PlenixChromiumPage::readScroll(std::function<void(QPointF, bool)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A page that cannot answer gets its reply at once, with false, so the caller does not take
    // the zero offset for a scroll position.
    if (!m_page->isDocumentReady() || m_page->isCrashed() || m_page->isClosing() || m_page->isClosed()) {
        if (completion)
            completion(QPointF(), false);
        return;
    }
    const std::weak_ptr<sdk::ChromiumPage> weakPage = m_page;
    m_page->readPlenixScroll([weakPage, completion = std::move(completion)](sdk::ChromiumPage::Point offset) {
        const auto page = weakPage.lock();
        // Checked again because the page may have crashed or begun to close during the read. An
        // offset that is not finite is passed on but marked invalid.
        const bool valid = page && page->isDocumentReady() && !page->isCrashed() && !page->isClosing()
            && !page->isClosed() && std::isfinite(offset.x) && std::isfinite(offset.y);
        if (completion)
            completion(QPointF(offset.x, offset.y), valid);
    });
}

void PlenixChromiumPage::restoreScroll(QPointF offset)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_page->restorePlenixScroll(point(offset));
}

void PlenixChromiumPage::copyPreviewPNG(std::function<void(std::optional<std::vector<std::uint8_t>>)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Remembers what the picture is to show; the answer is compared with it before it is used.
    const std::uint64_t revision = m_historyRevision;
    const sdk::ChromiumUUID window = m_page->hostWindowID();
    if (!m_parts.captures) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    m_parts.captures->read(*m_page,
        [weak, revision, window, completion = std::move(completion)](std::optional<std::vector<std::uint8_t>> png) {
        const auto self = weak.lock();
        // A page that moved window, went elsewhere, closed or crashed shows something else now.
        if (!self || self->m_page->hostWindowID() != window || self->m_historyRevision != revision
            || self->m_page->isClosed() || self->m_page->isCrashed())
            png.reset();
        // The caller is answered even if the adapter has gone, with none in place of the picture.
        if (completion)
            completion(std::move(png));
    });
}

void PlenixChromiumPage::copyPreview(
    std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The completion travels through several lambdas and two executors; sharing it avoids copying
    // it at each step. The executors are also fetched now, because the adapter may be gone when
    // the picture arrives.
    auto done = std::make_shared<decltype(completion)>(std::move(completion));
    platform::Executor* decodes = m_parts.decodeQueue ? m_parts.decodeQueue : &utilityTasks();
    platform::Executor* main = m_parts.mainQueue ? m_parts.mainQueue : &platform::MainQueue::executor();
    copyPreviewPNG([done, decodes, main](std::optional<std::vector<std::uint8_t>> png) {
        if (!png) {
            if (*done)
                (*done)(std::nullopt, 0, 0);
            return;
        }
        decodes->post([done, main, png = std::move(*png)] {
            auto pixels = decodePreview(png);
            // Mutable, so that the pixel bytes can be moved to the caller and not copied.
            main->post([done, pixels = std::move(pixels)]() mutable {
                if (!*done)
                    return;
                if (!pixels)
                    (*done)(std::nullopt, 0, 0);
                else
                    (*done)(std::move(pixels->bytes), pixels->width, pixels->height);
            });
        });
    });
}

// ------------------------------------------------------------------------------ download input

void PlenixChromiumPage::recordDownloadInput(const QMouseEvent& event, const QWidget* window)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const std::optional<QSize> size = window ? std::optional(window->size()) : std::nullopt;
    // A click is a point in a window of a certain size. After a resize the same point may lie over
    // something else, so earlier samples are dropped.
    if (size != m_downloadInputSize)
        m_downloadInput = {};
    m_downloadInputSize = size;
    // Qt gives milliseconds, while take() compares seconds: 12345 becomes 12.345. The position is
    // in window coordinates, as downloadClick hands it out.
    const DownloadClick::Sample sample {double(event.timestamp()) / 1000.0,
        window ? QPointF(window->mapFromGlobal(event.globalPosition())) : event.position()};
    if (event.type() == QEvent::MouseButtonPress && event.button() == Qt::LeftButton) {
        m_downloadInput.down = sample;
        // A release from the click before must not be paired with this press.
        m_downloadInput.up.reset();
    } else if (event.type() == QEvent::MouseButtonRelease) {
        m_downloadInput.up = sample;
    }
}

std::optional<PlenixChromiumPage::ClickReader> PlenixChromiumPage::downloadClick(double time, const QWidget* window)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The click is usable only in the window and at the size it was recorded for. This is tested
    // before take(), so a refused call does not use the click up.
    if (!window || !m_clip || m_clip->window() != window || std::optional(window->size()) != m_downloadInputSize)
        return std::nullopt;
    const auto point = m_downloadInput.take(time);
    if (!point)
        return std::nullopt;
    const std::weak_ptr<PlenixChromiumPage> weak = weak_from_this();
    const QPointer<const QWidget> watched = window;
    const std::uint64_t document = m_documentRevision;
    const QSize size = window->size();
    // The reader may be called later and more than once, so it repeats the tests each time: same
    // window, same size, same document. A point that no longer lies where the user clicked gives
    // none.
    return ClickReader([weak, watched, document, size, point]() -> std::optional<QPointF> {
        const auto self = weak.lock();
        if (!self || !watched || !self->m_clip || self->m_clip->window() != watched.data()
            || self->m_documentRevision != document || watched->size() != size)
            return std::nullopt;
        return point;
    });
}

void PlenixChromiumPage::resignFrameActions()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Withdraws what the page had open towards the user: a running element choice and a pending
    // capture question. It comes before reloading, hiding and closing.
    resetBlockerForThisPage();
    if (m_parts.capturePermission)
        m_parts.capturePermission->invalidate(m_page);
}

void PlenixChromiumPage::close()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto exporter = privateExport.lock();
    // A PDF still being exported from a private window would be lost with the page, so the
    // question comes before anything is withdrawn. The page is held weakly, as it may close by
    // itself in the meantime.
    if (const auto& pdf = m_privatePDF.source.peek(); pdf && exporter && exporter->exporting(pdf)) {
        // The private export asks first; a refusal keeps the page as a refused close would.
        const std::weak_ptr<sdk::ChromiumPage> weakPage = m_page;
        exporter->confirmClose([weakPage](bool close) {
            const auto page = weakPage.lock();
            if (!page)
                return;
            if (close)
                page->close();
            else if (page->onCloseCancelled)
                page->onCloseCancelled();
        });
        return;
    }
    // The requests are withdrawn first, while the page can still be named to those who hold them.
    // The rest of the clearing up follows in pageClosed, when the engine reports the close.
    resignFrameActions();
    m_page->close();
}

} // namespace plenix::host
