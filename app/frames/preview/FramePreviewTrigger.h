#pragma once

// What raises a hover preview: a trigger on each tab row and dock item turns the pointer coming
// and going, the arrow key toward the card and the "Show preview" action into calls on the
// window's presentation, closes its own preview when the row can no longer show one, and,
// while its request is the current one, publishes where the row is. The Escape observer watches
// its window's keys for a plain Escape and never takes one. Main thread only.

// moc stops at <concepts> unless a Qt header comes first.
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/frames/preview/FramePreviewPresentation.h"
#include "app/uikit/RiderAccessibilityAction.h"
#include "app/uikit/ViewEnvironment.h"

#include <functional>
#include <optional>

namespace plenix::frames::preview {

class FramePreviewHost;

// Where the row of the current request is, in the host's coordinates, with the visible area of
// the list that holds it; none for a row in no list.
struct FramePreviewAnchor {
    FramePreviewPresentation::Request::ID id;
    QRectF bounds;
    std::optional<QRectF> viewport;

    friend bool operator==(const FramePreviewAnchor&, const FramePreviewAnchor&) = default;
    // The later anchor wins; an empty one never erases.
    static std::optional<FramePreviewAnchor> reduce(std::optional<FramePreviewAnchor> value,
        const std::optional<FramePreviewAnchor>& next);
};

// The anchor as the overlay resolves it: a missing viewport is the zero rectangle.
struct FramePreviewTarget {
    FramePreviewPresentation::Request::ID id;
    QRectF bounds;
    QRectF viewport;

    friend bool operator==(const FramePreviewTarget&, const FramePreviewTarget&) = default;
    static FramePreviewTarget of(const FramePreviewAnchor& anchor)
    {
        return {anchor.id, anchor.bounds, anchor.viewport.value_or(QRectF(0, 0, 0, 0))};
    }
    // Some of the row shows inside its list: touching the edge, or no list at all, is not enough.
    bool visible() const;
};

// The host over the window's plenix area, for the rows inside it.
struct FramePreviewHostKey {
    // Guarded: rows may outlive the host while their window content is taken down.
    using Value = QPointer<FramePreviewHost>;
    static constexpr const char* name = "FramePreviewHostKey";
    static Value defaultValue() { return nullptr; }
};

// Offers "Show preview" to assistive technology on its row.
class FramePreviewTrigger final : public uikit::RiderAccessibilityAction {
    Q_OBJECT
public:
    struct Inputs {
        // The row's request as it reads now; none while the row shows no item.
        std::function<std::optional<FramePreviewPresentation::Request>()> request;
        // The row allows previews (false switches the trigger off).
        std::function<bool()> enabled;
        // The pointer may open one (the key and the action still do when it may not).
        std::function<bool()> hoverEnabled;
    };

    // Lives as the row's child; `row` receives the pointer and the keys.
    FramePreviewTrigger(QWidget* row, Inputs inputs);
    ~FramePreviewTrigger() override;

    static FramePreviewTrigger* of(const QWidget* row);

    QWidget* row() const { return m_row; }
    // Enabled, the row enabled and its window active.
    bool live() const;
    // What the row publishes now: only while live and its request is the current one.
    std::optional<FramePreviewAnchor> anchor() const;
    // The "Show preview" action.
    void showPreview();
    static QString showPreviewActionName();
    QString actionName() const override { return showPreviewActionName(); }
    void performAction() override { showPreview(); }
    // The row's inputs may have changed: content, enabled and hover are compared again.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FramePreviewHost* host() const;
    void attachHost();
    FramePreviewPresentation* presentation() const;
    std::optional<FramePreviewPresentation::Request> currentRequest() const;
    void liveMayHaveChanged();
    void cancelOwn();
    void watchScrolling();
    int arrowKey(const FramePreviewPresentation::Request& request) const;

    QWidget* m_row;
    Inputs m_inputs;
    QPointer<FramePreviewHost> m_host;
    // What was last seen, for the change reactions; the first reading fires nothing.
    mutable std::optional<FramePreviewPresentation::Request::ID> m_lastID;
    std::optional<FramePreviewPresentation::Request::Content> m_lastContent;
    bool m_lastLive = false;
    bool m_lastHoverEnabled = true;
    QPointer<QWidget> m_viewport;
};

// Runs `escape` on each plain Escape (no Shift, Control, Alt or Meta; Caps Lock and the keypad
// flag allowed) pressed in the window of `view` while that window is active, and lets the key
// go on to where it was going.
class FramePreviewEscapeObserver final : public QObject {
    Q_OBJECT
public:
    FramePreviewEscapeObserver(QWidget* view, std::function<void()> escape);
    ~FramePreviewEscapeObserver() override;
    void setEscape(std::function<void()> escape) { m_escape = std::move(escape); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    std::function<void()> m_escape;
};

} // namespace plenix::frames::preview
