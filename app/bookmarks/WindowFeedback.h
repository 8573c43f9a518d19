#pragma once

// The feedback island: the window's one transient notice near its top trailing corner, drawn
// from the window's feedback model, with its action button, its expiry timer, the hold of an
// "Opened in background" notice and the announcement to screen readers. It takes pointer input
// only over a notice that has an action; elsewhere clicks reach the board below.

// moc stops at <concepts> unless a Qt header comes first.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/bookmarks/BookmarkAddition.h"
#include "app/uikit/ChromeTooltip.h"

#include "platform/Timers.h"

#include <functional>
#include <optional>

namespace plenix::commandbar {
class Announcer;
}

namespace plenix::bookmarks {

class WindowFeedback final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const FrameIdentity&)> switchToTab;
        std::function<void(const library::TabSource&)> reopenSource;
        std::function<void(const Uuid&)> undoBranch;
        std::function<void(const FrameIdentity&, std::uint64_t epoch)> showBlocker;
    };

    static constexpr double plainSeconds = 3;
    static constexpr double actionSeconds = 6;
    static constexpr double topInset = 16;

    // Fills its parent's area given by setArea; the model outlives the view.
    WindowFeedback(BookmarkAdditionPresentation& presentation, Callbacks callbacks, QWidget* parent);
    ~WindowFeedback() override;

    void setArea(const QRect& area);
    void setIsland(std::optional<WindowFeedbackLayout::Island> island);
    void setTrailingInset(double inset);
    void setPresented(bool presented);
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    // Whether a screen reader runs; the accessibility bridge's state unless told otherwise.
    void setScreenReader(std::function<bool()> running);

    // The notice shown now, after the host's callbacks are taken into account.
    std::optional<Feedback> shownFeedback() const;
    std::optional<uikit::ChromeTooltipLabel::Action> action(const Feedback& feedback);
    static QString identifier(const Feedback& feedback);
    // The notice's label while one shows; null otherwise.
    uikit::ChromeTooltipLabel* label() const { return m_label; }
    // The bubble's rectangle in the host's coordinates (the window's content) while its notice
    // has an action: the window controls take no double click there.
    std::optional<QRect> actionRegion() const;
    commandbar::Announcer* announcer() const { return m_announcer; }

signals:
    void actionRegionChanged();
    // The notice came, went, moved or changed its words.
    void noticePlaced();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void refreshOnce();
    void place();
    void scheduleExpiry(const std::optional<Expiry>& key, bool hasAction);
    void updateHold(const std::optional<Feedback>& engaged);

    BookmarkAdditionPresentation& m_presentation;
    Callbacks m_callbacks;
    QRect m_area;
    WindowFeedbackLayout m_layout;
    bool m_presented = true;
    bool m_reduceMotion = false;
    std::function<bool()> m_screenReader;

    bool m_hovering = false;
    bool m_focusing = false;
    bool m_pressing = false;

    QPointer<uikit::ChromeTooltipLabel> m_label;
    commandbar::Announcer* m_announcer = nullptr;
    std::optional<Expiry> m_expiryKey;
    platform::Timer m_expiryTimer;
    std::optional<Feedback> m_engaged;
    std::optional<QString> m_announced;
    std::optional<QRect> m_actionRegion;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    library::ObservationToken m_observation;
};

} // namespace plenix::bookmarks
