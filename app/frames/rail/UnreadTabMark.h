#pragma once

// The dot that flags a tab as unread: a 10-point disc in the shell's accent, cut out of what it
// lies on by a 2-point ring in the backing role. It fades with ease-out over 0.12 s when the tab
// turns unread or read while shown; a mark created unread fades in after its first showing.
// It takes no input and adds nothing to accessibility.

// moc stops at <concepts> unless a Qt header comes first.
#include <QColor>
#include <QWidget>

#include "app/plenixes/themes/Theme.h"
#include "platform/Timers.h"

#include <optional>

namespace plenix::frames::rail {

class UnreadTabMark : public QWidget {
    Q_OBJECT
public:
    UnreadTabMark(bool unread, themes::ThemeRole backing, QWidget* parent = nullptr);
    ~UnreadTabMark() override;

    void setUnread(bool unread);
    bool unread() const { return m_unread; }
    bool mounted() const { return m_mounted; }
    // Opacity as drawn now, part way through a fade while one runs.
    double shownOpacity() const;
    bool animating() const { return m_fade.has_value(); }
    QColor fillColor() const;
    QColor ringColor() const;

    static constexpr int side = 10;
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool visible() const { return m_mounted && m_unread; }
    void visibilityChanged(bool wasVisible);
    void tick();

    struct Fade {
        platform::Instant start;
        double from = 0;
        double to = 0;
        platform::TimerService* timers = nullptr;
        platform::Timer timer;
    };

    bool m_unread;
    themes::ThemeRole m_backing;
    bool m_mounted = false;
    double m_opacity = 0;
    std::optional<Fade> m_fade;
};

} // namespace plenix::frames::rail
