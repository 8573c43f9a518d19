/*
 * Shows a stack of notices, some with a button, at the foot of an area the owner sets, redrawn
 * when the observed source reports a change. Each refresh reads the source's inputs, holds back
 * the pending-load notice until one load has stayed the same for a set delay, and turns the result
 * into a notice list. Labels are built from that list and the theme, then laid out. Until a theme
 * is set nothing is shown, though notices are still tracked.
 */
#include "app/window/content/BrowserRecovery.h"

#include "app/uikit/ChromeClock.h"
#include "app/uikit/ChromeTooltip.h"
#include "platform/Log.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace plenix::window::content {

BrowserRecovery::BrowserRecovery(RecoverySource& source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    setObjectName(QStringLiteral("window.recoveryNotices"));
    // Observing only arranges for later calls, so the refresh below picks up the state that
    // already holds at construction.
    m_observations = m_source.observe([this] { refresh(); });
    refresh();
}

BrowserRecovery::~BrowserRecovery() = default;

void BrowserRecovery::setTheme(const std::optional<themes::ResolvedTheme>& theme)
{
    m_theme = theme;
    rebuildLabels();
}

void BrowserRecovery::setReduced(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    layoutLabels();
}

void BrowserRecovery::place(const QRect& area, double dockHeight)
{
    m_area = area;
    m_dockHeight = dockHeight;
    layoutLabels();
}

void BrowserRecovery::refresh()
{
    auto inputs = m_source.inputs();
    // This must run before the delayed load is copied into the inputs, since it clears that load
    // when the pending one has changed; the other way round, a notice for the old load would be
    // built once more.
    followPendingLoad(inputs.browsingLoad);
    inputs.delayed = m_delayed;
    auto next = recoveryNotices(inputs);
    // An unchanged list keeps its label widgets, so a source that reports often doesn't rebuild
    // them.
    if (next == m_notices)
        return;
    m_notices = std::move(next);
    rebuildLabels();
    // The host's log names what the window tells, for whoever reads the process from outside.
    static const platform::Log log("local.plenix.browser", "Host");
    if (log.isEnabled(platform::LogLevel::debug)) {
        std::string told;
        for (const auto& notice : m_notices)
            told += " " + notice.id + " \"" + notice.text + "\"";
        log.debug("The window's notices:" + (told.empty() ? std::string(" none") : told));
    }
}

void BrowserRecovery::followPendingLoad(const std::optional<PendingLoad>& load)
{
    // The refresh made once the wait is over comes back through here with the same load; returning
    // early keeps the delayed load it has just set.
    if (load == m_key)
        return;
    // Any change of the load (phase, page or generation) withdraws the notice at once and
    // starts the wait again.
    m_key = load;
    m_delay.cancel();
    m_delayed.reset();
    if (!load)
        return;
    const auto clock = uikit::chromeClock(this);
    // Without a timer or an executor no wait starts, and as the key is already recorded, this load
    // isn't told later either.
    if (!clock.timers || !clock.executor)
        return;
    QPointer<BrowserRecovery> self(this);
    m_delay =
        clock.timers->after(std::chrono::duration_cast<platform::Duration>(pendingLoadDelay), *clock.executor, [self] {
            if (self)
                self->delayElapsed();
        });
}

void BrowserRecovery::delayElapsed()
{
    // Read again: only a load unchanged for the whole wait is told.
    const auto now = m_source.inputs().browsingLoad;
    if (!now || now != m_key)
        return;
    m_delayed = now;
    refresh();
}

void BrowserRecovery::press(const RecoveryNotice& notice)
{
    // A pending-load button acts only on the load it was made for: a press that arrives after
    // the load moved on (another page, generation or phase) does nothing.
    if (notice.action && notice.action->captured && m_source.inputs().browsingLoad != notice.action->captured)
        return;
    m_source.perform(notice);
}

void BrowserRecovery::rebuildLabels()
{
    for (auto& label : m_labels)
        delete label.data();
    m_labels.clear();
    if (!m_theme) {
        layoutLabels();
        return;
    }
    for (const auto& notice : m_notices) {
        uikit::ChromeTooltipLabel::Content content {QString::fromStdString(notice.text),
            uikit::ChromeTooltipSize::regular, *m_theme, uikit::ChromeTooltipLabel::Format::message, QIcon(),
            std::nullopt};
        if (notice.action) {
            // The button keeps its own copy of the notice, because the list may be replaced while
            // the label is still up.
            const auto captured = notice;
            QPointer<BrowserRecovery> self(this);
            content.action = uikit::ChromeTooltipLabel::Action {QString::fromStdString(notice.action->title),
                notice.action->enabled, {}, [self, captured] {
                    if (self)
                        self->press(captured);
                }};
        }
        auto* label = new uikit::ChromeTooltipLabel(std::move(content), this);
        label->setObjectName(QString::fromStdString(notice.id));
        label->setAccessibleName(QString::fromStdString(notice.text));
        label->show();
        m_labels.emplace_back(label);
    }
    layoutLabels();
}

void BrowserRecovery::layoutLabels()
{
    const auto position = recoveryDockPosition(m_dockHeight, m_reduced);
    // The width stops at zero when the area is narrower than its two side insets, and is capped
    // for wide ones.
    const double width = std::min(maximumWidth, std::max(0.0, m_area.width() - 2 * sideInset));
    std::vector<QSizeF> sizes;
    double height = 0;
    for (const auto& label : m_labels) {
        sizes.push_back(label ? label->bubbleSizeThatFits(width) : QSizeF());
        height += sizes.back().height();
    }
    // The count is unsigned, so subtracting one from an empty list would wrap to a huge height.
    // Three labels get two gaps.
    if (!sizes.empty())
        height += spacing * double(sizes.size() - 1);
    // The widget covers the stack only, so the board beside and above it keeps its input.
    const double bottom = m_area.bottom() + 1 - position.bottomInset;
    const double left = m_area.left() + (m_area.width() - width) / 2;
    const QRectF stack(left, bottom - height, width, height);
    setGeometry(stack.toAlignedRect());
    double y = 0;
    for (std::size_t index = 0; index < m_labels.size(); ++index) {
        if (!m_labels[index])
            continue;
        const QSizeF size = sizes[index];
        // Positions are relative to this widget, so the first label starts at 0, and each is
        // centred in the shared width: a bubble 200 wide in 300 starts at 50.
        m_labels[index]->setBubbleGeometry(QRectF((width - size.width()) / 2, y, size.width(), size.height()));
        y += size.height() + spacing;
    }
    if (position.opacity < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(position.opacity);
    } else if (graphicsEffect()) {
        // At full opacity the effect is removed, which also deletes it; a later fade makes a new
        // one.
        setGraphicsEffect(nullptr);
    }
    // A fully faded stack is hidden outright, so it can't take clicks meant for what lies beneath.
    setVisible(!m_labels.empty() && position.opacity > 0);
}

} // namespace plenix::window::content
