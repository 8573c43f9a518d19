#pragma once

// Link pickup: a link dragged out of a page is opened in a hidden staging page while it is
// carried, the staging page's picture becomes the card's, and on a drop that very page becomes
// the new frame. `LinkPickupPreview` is the card's model; `LinkPickupBrowsing` opens, captures,
// parks and hands over one staging page at a time. The staging page and the landing window are
// reached through two small ports, so the controller runs on any clock. Main thread only.

#include "app/library/records/Expected.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/uikit/ChromeClock.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace plenix::host {

class LinkPickupPreview {
public:
    struct Painted {
        QImage image;
        std::string title;
    };
    struct Unavailable {
        std::string text;
    };
    struct Loading { };
    using State = std::variant<Painted, Unavailable, Loading>;

    // The longer side at most 1280 points, never enlarged, each side at least 1.
    static QSize reducedViewport(QSizeF requested);

    explicit LinkPickupPreview(QSizeF requested)
        : m_viewport(reducedViewport(requested))
    {
    }

    QSize viewport() const { return m_viewport; }
    const State& state() const { return m_state; }
    // Always tells `changed`.
    void setState(State state);
    const std::optional<double>& progress() const { return m_progress; }
    // Tells `changed` only when the value changes.
    void setProgress(std::optional<double> progress);
    std::function<void()> changed;

private:
    QSize m_viewport;
    State m_state = Loading {};
    std::optional<double> m_progress;
};

// The staging page of one pickup, once opened.
class LinkPickupStage {
public:
    virtual ~LinkPickupStage() = default;
    virtual std::optional<std::uint64_t> pageID() const = 0;
    // The committed address, else the engine page's; empty while there is none.
    virtual std::string address() const = 0;
    virtual bool matchingPixels() const = 0;
    virtual bool closing() const = 0;
    // A picture of the page as it renders now; none when the read was refused or failed.
    virtual void capture(std::function<void(std::optional<QImage>)> delivered) = 0;
    // Hides and force-closes the page; its close comes back as `closed`.
    virtual void close() = 0;
    // The page now belongs to the frame it was adopted into: the stage lets go of it, and its
    // end comes back as `closed`.
    virtual void finish() = 0;
};

// What landing a dropped link asks of the window it lands in and its library session.
class LinkPickupLanding {
public:
    using Valid = std::function<bool()>;
    using Transfer = std::function<bool(const library::FrameTarget&)>;
    using Kept = std::function<void(plenix::Expected<library::FrameTarget, library::LibraryFailure>)>;
    virtual ~LinkPickupLanding() = default;
    virtual bool park(std::uint64_t pageID) = 0;
    // Moves the parked page into the frame, without reloading it.
    virtual bool adopt(std::uint64_t pageID, const library::FrameTarget& into) = 0;
    virtual bool hasPreview(const library::FrameTarget& frame) const = 0;
    // Writes the frame, places and connects it and has `transfer` adopt the page; `valid` is
    // asked along the way. `kept` runs once.
    virtual void keepDroppedPreview(const std::string& address, const std::string& title, Valid valid,
        Transfer transfer, Kept kept) = 0;
};

class LinkPickupBrowsing : public std::enable_shared_from_this<LinkPickupBrowsing> {
public:
    static constexpr const char* captureFailedText = "The webpage preview is unavailable.";
    static constexpr const char* parkFailedText = "The preview page is unavailable.";
    static constexpr const char* stageClosedText = "The preview webpage closed.";
    static constexpr const char* downloadText = "This link downloads a file.";
    static constexpr int captureAttempts = 8;
    static constexpr auto captureRetry = std::chrono::milliseconds(120);
    static constexpr auto keepAfterDrop = std::chrono::milliseconds(300);
    static constexpr auto previewWait = std::chrono::seconds(2);
    static constexpr auto previewPoll = std::chrono::milliseconds(32);

    // Opens the staging page for the controller; none when it cannot (the failure comes through
    // `failed`).
    using Opener = std::function<std::unique_ptr<LinkPickupStage>(LinkPickupBrowsing&)>;
    using Done = std::function<void(std::optional<library::LibraryFailure>)>;

    static std::shared_ptr<LinkPickupBrowsing> make(uikit::ChromeClock clock);
    ~LinkPickupBrowsing();

    const std::shared_ptr<LinkPickupPreview>& requested() const { return m_requested; }
    const std::shared_ptr<LinkPickupPreview>& active() const { return m_active; }
    bool hasPending() const { return static_cast<bool>(m_pending); }
    std::uint64_t document() const { return m_document; }

    void request(std::shared_ptr<LinkPickupPreview> preview, Opener open);
    void cancel(const std::shared_ptr<LinkPickupPreview>& preview);
    // Turns the staging page into a frame, not before `after`; `done` runs once.
    void keep(std::shared_ptr<LinkPickupPreview> preview, platform::Instant after,
        std::shared_ptr<LinkPickupLanding> landing, Done done);

    // --- The staging page's events.
    void painted(const std::string& title);
    void updateProgress(double progress);
    void documentChanged();
    void failed(const std::string& text);
    void closed();

private:
    struct Landing;

    explicit LinkPickupBrowsing(uikit::ChromeClock clock);
    bool isCurrent(const std::shared_ptr<LinkPickupPreview>& preview) const;
    std::shared_ptr<LinkPickupPreview> current() const;
    void schedulePending();
    void closePage();
    void parkIfNeeded();
    void capture(const std::shared_ptr<LinkPickupPreview>& preview, std::uint64_t revision, int attemptsLeft);
    void signal();
    void check();
    void landed(const library::FrameTarget& target);
    void awaitPreview(const library::FrameTarget& target, platform::Instant deadline);
    void endKeep(std::optional<library::LibraryFailure> failure);
    platform::Instant now() const { return m_clock.timers->clock().now(); }

    uikit::ChromeClock m_clock;
    std::shared_ptr<LinkPickupPreview> m_requested;
    std::shared_ptr<LinkPickupPreview> m_active;
    std::function<void()> m_pending;
    std::unique_ptr<LinkPickupStage> m_stage;
    std::uint64_t m_document = 0;
    bool m_captureStarted = false;
    std::string m_title;
    platform::Timer m_retry;
    std::unique_ptr<Landing> m_landing;
};

} // namespace plenix::host
