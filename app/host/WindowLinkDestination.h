#pragma once

// The link destination of one window: the address of the link the pointer rests on, shown in a
// pill once it has rested 0.35 s, and while Alt alone is held over a web link the hint "Open in
// Background Tab" below the pointer. Every page adapter of the window reports its hovered link
// here; the window's views read `visible` and `optionHintPoint`. Main thread only.

#include "app/host/PlenixChromiumPage.h"
#include "app/uikit/ChromeClock.h"

#include <QLabel>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::host {

class WindowLinkDestination final : public QObject,
                                    public LinkDestinationPresentation,
                                    public std::enable_shared_from_this<WindowLinkDestination> {
    Q_OBJECT
public:
    static constexpr std::size_t longestHintAddress = 16384;

    struct Destination {
        std::string address;
        bool inPreview = false;
        bool operator==(const Destination&) const = default;
    };

    // What the model reads of the pages and the input devices; the real ones by default.
    struct Readings {
        std::function<std::optional<QPointF>(const PlenixChromiumPage&)> pointerOver;
        std::function<std::optional<std::string>(const PlenixChromiumPage&)> hoveredLink;
        std::function<Qt::KeyboardModifiers()> modifiers;
        std::function<Qt::MouseButtons()> buttons;
    };

    static std::shared_ptr<WindowLinkDestination> make(uikit::ChromeClock clock = {}, Readings readings = {});
    ~WindowLinkDestination() override;

    void changed(const std::optional<std::string>& link, const PlenixChromiumPage& adapter, bool preview) override;
    // Ends whatever is pending or shown, whichever page owns it.
    void dismiss();
    void dismiss(const PlenixChromiumPage& adapter) override;

    const std::optional<Destination>& visible() const { return m_visible; }
    const std::optional<QPointF>& optionHintPoint() const { return m_hint; }
    bool monitoring() const { return m_monitor != nullptr; }

    // Where the hint's label of `label` size goes for the pointer at `point` in an area of `area`.
    static QRectF hintPlacement(QPointF point, QSizeF label, QSizeF area);

signals:
    void visibleChanged();
    void hintChanged();

private:
    WindowLinkDestination(uikit::ChromeClock clock, Readings readings);
    void dwellEnded(const std::string& address, bool preview);
    std::optional<QPointF> hintPoint(Qt::KeyboardModifiers modifiers, const PlenixChromiumPage& page) const;
    void setVisible(std::optional<Destination> destination);
    void setHint(std::optional<QPointF> point);
    void removeMonitor();

    uikit::ChromeClock m_clock;
    Readings m_readings;
    std::optional<Destination> m_visible;
    std::optional<QPointF> m_hint;
    std::weak_ptr<const PlenixChromiumPage> m_owner;
    platform::Timer m_dwell;
    std::unique_ptr<QObject> m_monitor;
};

// The window's pill and hint over its model: the pill in its place among the trailing
// utilities, the hint over the window's content from its top-left corner.
class LinkDestinationViews final : public QObject {
    Q_OBJECT
public:
    // A private window's log names no address.
    LinkDestinationViews(std::shared_ptr<WindowLinkDestination> model, QWidget* pillPlace, QWidget* hintArea,
        bool privateWindow = false);
    // False hides both, whatever the model holds.
    void setEnabled(bool enabled);
    QLabel* pill() const { return m_pill; }
    QLabel* hint() const { return m_hint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    std::shared_ptr<WindowLinkDestination> m_model;
    QPointer<QWidget> m_area;
    QPointer<QWidget> m_pillPlace;
    QLabel* m_pill;
    QLabel* m_hint;
    bool m_enabled = true;
    bool m_private = false;
    QString m_shownAddress;
};

} // namespace plenix::host
