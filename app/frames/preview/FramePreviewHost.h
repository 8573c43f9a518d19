#pragma once

// Puts the hover preview of one window on screen over the view that holds the plenix with its
// tab rail and bookmarks dock: it hands the rows the window's presentation, resolves the anchor
// the current request's row publishes, stands the card beside a tab or above a bookmark with
// a hover bridge between them, slides it when the anchor moves, answers Escape, and closes the
// preview when the window's situation changes under it. Its coordinates are the content's.
// Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/frames/preview/FramePreviewPlacement.h"
#include "app/frames/preview/FramePreviewPresentation.h"
#include "app/frames/preview/FramePreviewTrigger.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace plenix::uikit {
class ChromeSpringAnimation;
class WindowNotifications;
} // namespace plenix::uikit

namespace plenix::frames::preview {

// The card the overlay places; it reports its own height for the width offered.
class FramePreviewCardView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The request the card shows changed (another item, or new content of the same one).
    virtual void setRequest(const FramePreviewPresentation::Request& request) = 0;
    virtual QSize measure(int width) const = 0;
};

class FramePreviewHost final : public QObject {
    Q_OBJECT
public:
    struct Situation {
        std::function<std::optional<library::PlenixIdentity>()> plenix;
        std::function<bool()> enabled;
        std::function<bool()> reduceMotion;
        std::function<void()> onEscape;
        std::function<std::optional<themes::ResolvedTheme>()> theme;
    };
    using CardMaker = std::function<FramePreviewCardView*(const FramePreviewPresentation::Request& request,
        FramePreviewPresentation& presentation, const themes::ResolvedTheme& theme, bool reduceMotion,
        QWidget* parent)>;

    // `content` holds the rows; `presentation` outlives the host.
    FramePreviewHost(QWidget* content, FramePreviewPresentation& presentation, Situation situation);
    ~FramePreviewHost() override;

    static FramePreviewHost* of(const QWidget* widget)
    {
        return uikit::ViewEnvironment::value<FramePreviewHostKey>(widget).data();
    }

    FramePreviewPresentation& presentation() const { return m_presentation; }
    QWidget* content() const { return m_content; }
    // Without one the overlay places nothing.
    void setCardMaker(CardMaker make);

    void add(FramePreviewTrigger* trigger);
    void remove(FramePreviewTrigger* trigger);
    // A row moved, resized, scrolled or changed: the overlay looks again on the next turn.
    void anchorsChanged();
    // One of the situation's values may have changed.
    void situationChanged();

    // The reduced anchor of every trigger, in registration order, as a target in the content.
    std::optional<FramePreviewTarget> target() const;
    const std::optional<FramePreviewTarget>& resolved() const { return m_resolved; }
    FramePreviewCardView* card() const { return m_card; }
    QWidget* bridge() const { return m_bridge; }
    // Where the card is headed, with the bridge; none while nothing is placed.
    const std::optional<FramePreviewPlacement>& placement() const { return m_placement; }

    // The host's reaction to one Escape.
    void escapePressed();

signals:
    // The card stands somewhere new in the content, or went (an empty rectangle).
    void cardPlaced(const QRect& card);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    void resolve(const std::optional<FramePreviewTarget>& target);
    void assemble();
    void layoutCard();
    void closeAll();
    void focusWindowChanged(QWindow* now);
    void watchNotifications();

    QPointer<QWidget> m_content;
    FramePreviewPresentation& m_presentation;
    Situation m_situation;
    CardMaker m_makeCard;
    std::vector<FramePreviewTrigger*> m_triggers;
    FramePreviewEscapeObserver* m_escape = nullptr;
    bool m_updateQueued = false;
    bool m_appeared = false;
    std::optional<FramePreviewTarget> m_target;
    std::optional<FramePreviewTarget> m_resolved;
    std::optional<FramePreviewPresentation::Request::ID> m_requestID;
    QPointer<FramePreviewCardView> m_card;
    std::optional<FramePreviewPresentation::Request::ID> m_cardID;
    std::optional<FramePreviewPresentation::Request::Content> m_cardContent;
    QWidget* m_bridge = nullptr;
    std::optional<FramePreviewPlacement> m_placement;
    // The anchor origin the card follows, on its spring.
    uikit::ChromeSpringAnimation* m_origin = nullptr;
    std::optional<QRectF> m_laidAnchor;
    QRect m_reportedCard;
    // The watched values as last seen; the first reading fires nothing.
    std::optional<library::PlenixIdentity> m_plenix;
    bool m_enabled = false;
    QPointer<QWindow> m_focusWindow;
    QPointer<uikit::WindowNotifications> m_notifications;
    std::vector<QMetaObject::Connection> m_notificationConnections;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::frames::preview
