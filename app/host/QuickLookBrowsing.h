#pragma once

// The link preview of one window: a page of its own for a link of the focused frame, loaded,
// followed and published for the window's panel, then kept as a frame beside its source or
// closed. One session at a time; main thread only.

#include "app/host/RegularWindowParts.h"
#include "app/library/records/Expected.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/uikit/ChromeClock.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace plenix::host {

// What the preview asks of the window's bridge.
class QuickLookBridge {
public:
    virtual ~QuickLookBridge() = default;
    // The page adapter live in the frame, if any.
    virtual std::shared_ptr<PlenixChromiumPage> activePage(const library::FrameTarget& target) const = 0;
    virtual std::uint64_t documentGeneration(std::uint64_t pageID) const = 0;
    // Zero with the id in `id`, else the refusal code.
    virtual std::int64_t reservePreview(std::uint64_t& id) = 0;
    virtual void releasePreview(std::uint64_t id) = 0;
    // Makes the preview page the live page of `into`, without reloading it.
    virtual bool adoptPreview(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t previewID,
        std::uint64_t sourcePage, std::uint64_t document, const library::FrameTarget& into) = 0;
};

// What keeping asks of the window model.
class QuickLookKeeper {
public:
    using Transfer = std::function<bool(const library::FrameTarget&)>;
    using Kept = std::function<void(plenix::Expected<library::Identity<library::FrameTag>, library::LibraryFailure>)>;
    virtual ~QuickLookKeeper() = default;
    virtual std::optional<library::FrameTarget> focusedWebpage() const = 0;
    virtual bool hasLibrary() const = 0;
    virtual void keepPreview(const library::FrameTarget& from, const std::string& address, Transfer transfer,
        Kept completion) = 0;
    virtual void inputNotice(const std::string& text) = 0;
};

enum class KeepDisposition { background, fullScreen };

struct KeptTab {
    library::Identity<library::FrameTag> id;
    KeepDisposition disposition = KeepDisposition::background;
};

// The editing command an unhandled key of the preview stands for.
enum class PreviewKeyAction { none, copy, cut, paste, selectAll, undo, redo, pasteAndMatchStyle };
// By the key's modifiers among Shift, Ctrl, Alt and Meta and its character; Ctrl is the
// command key here.
PreviewKeyAction previewKeyAction(Qt::KeyboardModifiers modifiers, int key);

// The seconds a key press arrived at, on the steady clock, looked up again by the event's own
// timestamp when the page hands it back unused.
class KeyStamps {
public:
    explicit KeyStamps(platform::Clock* clock = nullptr)
        : m_clock(clock)
    {
    }
    double stamp(unsigned long eventTime);
    std::optional<double> find(unsigned long eventTime) const;
    double now() const;

private:
    platform::Clock* m_clock;
    static constexpr std::size_t kept = 16;
    std::vector<std::pair<unsigned long, double>> m_stamps;
};

class QuickLookBrowsing final : public LinkPreview, public std::enable_shared_from_this<QuickLookBrowsing> {
public:
    static constexpr const char* sourceGoneText = "The source webpage is no longer available.";
    static constexpr const char* linkGoneText = library::describe(library::LibraryRefusal::linkGone).data();
    static constexpr const char* archiveMissingText = "The preview archive could not be opened.";
    static constexpr const char* rendererStoppedText = "The webpage renderer stopped.";
    static constexpr const char* unavailableTitle = "Page unavailable";
    static constexpr const char* initialTitle = "Link preview";

    using Dismiss = std::function<void(std::optional<KeptTab>)>;

    // `clock` runs the readiness poll and the exit snapshot's deadline; the system's by default.
    // `testMode`, read where the window is put together, lets a loopback source take the test page.
    static std::shared_ptr<QuickLookBrowsing> make(uikit::ChromeClock clock = {}, bool testMode = false);

    // --- Published: what the panel shows. `changed` runs after each real change.
    std::optional<QRectF> linkOrigin() const { return m_linkOrigin; }
    const std::shared_ptr<PlenixChromiumPage>& adapter() const { return m_adapter; }
    bool testMode() const { return m_testMode; }
    const std::string& title() const { return m_title; }
    const std::string& domain() const { return m_domain; }
    const QImage& favicon() const { return m_favicon; }
    bool ready() const { return m_ready; }
    const std::optional<std::string>& failure() const { return m_failure; }
    const QImage& exitImage() const { return m_exitImage; }
    bool isClosing() const { return m_closing; }
    bool exitsInPlace() const { return m_exitsInPlace; }
    std::function<void()> changed;

    // --- The window host's side.
    PagePointer shownPage() const override;
    bool closing() const override { return m_closing; }
    void closeForQuit() override;
    void retire() override;
    void setPageMaker(PageMaker maker) override { m_makePage = std::move(maker); }

    // Listens for link previews in the live page of `target` (none stops).
    void watch(const std::optional<library::FrameTarget>& target, QuickLookBridge& bridge,
        std::function<void(QRectF)> open);
    // A preview of the link the source frame's page offers, or without an origin of the fixture.
    void open(const library::FrameTarget& source, std::optional<QRectF> origin, QuickLookBridge& bridge,
        Dismiss dismiss);

    // What the staging page of a dragged link tells the link pickup that carries it.
    struct DragEvents {
        std::function<void(double)> progress;
        std::function<void()> documentChanged;
        std::function<void(const std::string& title)> painted;
        std::function<void(const std::string& text)> failed;
    };
    // A session without a link origin for the link `token` names, dragged out of `source`: its
    // page is laid out at `viewport` in `host` and loads the link with the source as referrer.
    // `closed` runs once the page closed or the session ended.
    void openDrag(const std::shared_ptr<PlenixChromiumPage>& source, std::uint64_t token, QuickLookBridge& bridge,
        QWidget* host, QSize viewport, DragEvents events, std::function<void()> closed);
    // The dragged link's page belongs to a frame now: the session ends without closing it.
    void releaseDrag();
    // Hides and force-closes the dragged link's page; its close ends the session.
    void closeDrag();
    const PageMaker& pageMaker() const { return m_makePage; }

    bool canKeep() const { return m_ready && !m_failure && !m_closing && m_adapter; }
    void keep(KeepDisposition disposition, QuickLookKeeper& window, QuickLookBridge& bridge);
    void close();
    void exitImageMounted();
    void presentationEnded();

    // Escape given to the page (`stamp` its arrival); false leaves it to the window.
    bool givePageEscape(double stamp, bool repeat, bool composing, bool pageFocused);
    // The page handed back an Escape of this arrival; true when that closed the preview.
    bool unhandledEscape(double stamp, bool windowFree);
    // Whether an unhandled key that arrived at `stamp` may act on the preview at all.
    bool acceptsKey(double stamp) const { return !m_closing && stamp >= m_acceptsKeysAfter; }

private:
    struct Source {
        library::FrameTarget target;
        std::uint64_t page = 0;
        std::uint64_t document = 0;
    };

    QuickLookBrowsing(uikit::ChromeClock clock, bool testMode);
    void begin(std::optional<QRectF> origin, Dismiss dismiss);
    void openPage(const std::shared_ptr<PlenixChromiumPage>& from, QuickLookBridge& bridge,
        const std::function<void(const std::shared_ptr<PlenixChromiumPage>&)>& load);
    void loadFixture(const std::shared_ptr<PlenixChromiumPage>& page, const std::shared_ptr<PlenixChromiumPage>& from);
    void receive(std::int64_t kind, const std::string& value, const std::shared_ptr<PlenixChromiumPage>& page);
    void readinessCheck(const std::shared_ptr<PlenixChromiumPage>& page);
    bool publishIfReady(const std::shared_ptr<PlenixChromiumPage>& page);
    void finishSession(std::optional<KeptTab> kept);
    void prepareExit(const std::shared_ptr<PlenixChromiumPage>& page, std::function<void()> then);
    void completeExitCapture();
    // The preview's own close: its leave questions are answered "leave", and a close the runtime
    // still cancels is forced.
    void closePage(const std::shared_ptr<PlenixChromiumPage>& page);
    bool sourceValid(QuickLookKeeper& window, QuickLookBridge& bridge) const;
    void fail(std::string text);
    void dragFailed(const std::string& text);
    void notify();

    uikit::ChromeClock m_clock;
    KeyStamps m_keys;
    bool m_testMode = false;
    std::weak_ptr<PlenixChromiumPage> m_watchedPage;
    bool m_watching = false;

    std::optional<QRectF> m_linkOrigin;
    std::shared_ptr<PlenixChromiumPage> m_adapter;
    std::string m_title = initialTitle;
    std::string m_domain;
    QImage m_favicon;
    bool m_ready = false;
    std::optional<std::string> m_failure;
    QImage m_exitImage;
    bool m_closing = false;
    bool m_exitsInPlace = false;

    PageMaker m_makePage;
    // Set only while the session stages a dragged link.
    std::optional<DragEvents> m_drag;
    QuickLookBridge* m_bridge = nullptr;
    std::optional<std::uint64_t> m_reserved;
    std::optional<Source> m_source;
    std::function<void()> m_pendingExit;
    std::optional<std::string> m_keepRequest;
    std::uint64_t m_exitCapture = 0;
    Dismiss m_dismiss;
    platform::Timer m_handoff;
    platform::Timer m_snapshotDeadline;
    std::optional<double> m_escapeTimestamp;
    double m_acceptsKeysAfter = std::numeric_limits<double>::infinity();
    // The close in flight was started by the preview, so it leaves whatever the page asks.
    bool m_leaving = false;
};

} // namespace plenix::host
