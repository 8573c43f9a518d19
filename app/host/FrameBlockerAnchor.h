#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace plenix::host {

class ContentBlocker;

// Where a frame's prompts may be anchored: one place for the frame's header on the board and one
// for its focus-mode header. The frame's presentation keeps them; each empties when its anchor goes.
struct FrameBlockerAnchors {
    QPointer<QWidget> focusedBlockerAnchor;
    QPointer<QWidget> overviewBlockerAnchor;
};

// The view an extension's popup is anchored to. The engine reports the popup it made for the
// anchor through didCreate; the anchor never owns, shows or closes it.
class PublisherPopupAnchorView : public QWidget {
    Q_OBJECT
public:
    explicit PublisherPopupAnchorView(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
    Q_INVOKABLE void didCreate(QWidget* popover) { m_popover = popover; }
    QWidget* popover() const { return m_popover.data(); }
    // The view the engine shows when the extension asks for a permission: a new prompt each
    // time, answering `respond` once.
    Q_INVOKABLE QWidget* permissionView(const QString& title, const QStringList& warnings,
        const std::function<void(bool)>& respond);

private:
    QPointer<QWidget> m_popover;
};

// An invisible view in a frame header at which the content blocker's panel and the frame's camera
// and microphone prompt are anchored.
class FrameBlockerAnchor final : public PublisherPopupAnchorView {
public:
    FrameBlockerAnchor(std::weak_ptr<ContentBlocker> blocker, QWidget* parent = nullptr);
    // Going away withdraws the blocker's panel when it is shown at this anchor.
    ~FrameBlockerAnchor() override;

    // Registers the anchor with its frame on every change of what the header shows.
    void update(FrameBlockerAnchors& frame, bool focused);
    const std::weak_ptr<ContentBlocker>& blocker() const { return m_blocker; }

private:
    std::weak_ptr<ContentBlocker> m_blocker;
};

} // namespace plenix::host
