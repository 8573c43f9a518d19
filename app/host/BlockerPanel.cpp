/*
 * Turns the blocker's current panel value into a dialog and keeps at most one such dialog open.
 * The presenter's update() compares what the blocker wants with what is on screen and then closes,
 * rebuilds or opens. A rebuild throws away the dialog's body and makes a new one from the panel's
 * variant, while the heading stays. Dialog and presenter both hold the blocker weakly, so neither
 * keeps it alive and every use locks it first.
 */
#include "app/host/BlockerPanel.h"

#include "app/host/Blocker.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/qt/MainQueue.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace plenix::host {

namespace {

// The panel's texts and buttons with their places on the screen, for the host's log.
void logPanel(const QDialog& panel)
{
    // Yields entries such as "Close" at 10,20 80x24, separated by commas. The child search is
    // recursive, so the buttons inside the body are found too.
    std::string buttons;
    for (const QPushButton* button : panel.findChildren<QPushButton*>())
        buttons += (buttons.empty() ? "\"" : ", \"") + button->text().toStdString() + "\" at " + screenPlace(*button);
    logBlocker("The content blocker's panel reads " + labelTexts(panel) + "; its buttons " + buttons);
}

// Plain text format keeps Qt from reading markup into strings that come from an extension or a
// store request.
QLabel* text(const QString& line, QWidget* parent, const char* name = nullptr)
{
    auto* label = new QLabel(line, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Joins the heading and the warnings with line breaks, leaving out empty ones: an empty heading
// with warnings A and B gives A, a line break, then B. When all are empty the result is an empty
// string.
QString lines(const sdk::ChromiumExtensionInstallRequest& request)
{
    QStringList all;
    for (const std::string& line : std::vector<std::string> {request.permissionsHeading})
        if (!line.empty())
            all << QString::fromStdString(line);
    for (const std::string& line : request.permissionWarnings)
        if (!line.empty())
            all << QString::fromStdString(line);
    return all.join(QLatin1Char('\n'));
}

} // namespace

void logBlocker(const std::string& line)
{
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug(line);
}

std::string labelTexts(const QWidget& widget)
{
    std::string texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts += (texts.empty() ? "\"" : ", \"") + label->text().toStdString() + "\"";
    return texts;
}

// The position is the widget's top left corner in global coordinates, so it means little before
// the window is placed.
std::string screenPlace(const QWidget& widget)
{
    const QPoint at = widget.mapToGlobal(QPoint());
    return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(widget.width()) + "x"
        + std::to_string(widget.height());
}

// The window becomes the Qt parent and so owns the dialog: closing down the window deletes it too.
// The heading is added to the outer layout, outside the body, which is why rebuild() leaves it
// alone.
BlockerPanel::BlockerPanel(std::shared_ptr<Blocker> blocker, QWidget* window)
    : QDialog(window)
    , m_blocker(blocker)
{
    setObjectName(QStringLiteral("blocker.panel"));
    setWindowTitle(QString::fromUtf8(blockerText::packageName.data(), blockerText::packageName.size()));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(8);
    auto* heading = text(windowTitle(), this, "blocker.heading");
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    m_layout->addWidget(heading);
    rebuild();
}

// Both values go into one arg() call, which substitutes in a single pass, so a version text that
// itself contains %2 is left as it is.
QString BlockerPanel::versionLine(const std::string& version, bool fromStore)
{
    return QStringLiteral("Version %1 \u00B7 %2")
        .arg(QString::fromStdString(version),
            fromStore ? QStringLiteral("Chrome Web Store") : QStringLiteral("Publisher release"));
}

// Safe to call with the blocker gone or its panel empty: the body then holds the "Close" button
// alone.
void BlockerPanel::rebuild()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto blocker = m_blocker.lock();
    // The body goes with its buttons; "Close" comes back last.
    delete m_body;
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    m_layout->addWidget(m_body);
    const std::weak_ptr<Blocker> weak = blocker;
    // The connection's context is the body, so it ends when the body is deleted. The click locks
    // the blocker again and does nothing if it has gone meanwhile.
    const auto button = [&](const char* title, std::function<void(Blocker&)> act, bool isDefault = false) {
        auto* push = new QPushButton(QString::fromUtf8(title), m_body);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // one that was not marked as the default.
        push->setAutoDefault(false);
        push->setDefault(isDefault);
        connect(push, &QPushButton::clicked, m_body, [weak, act] {
            if (const auto live = weak.lock())
                act(*live);
        });
        body->addWidget(push, 0, Qt::AlignLeft);
        return push;
    };
    if (blocker && blocker->panel()) {
        const Blocker::Panel& panel = *blocker->panel();
        if (std::holds_alternative<Blocker::ChooseInstall>(panel)) {
            if (blocker->offersStoreInstall()) {
                body->addWidget(text(QString::fromUtf8(blockerPanelText::chooseWithStore), m_body));
                button(
                    blockerPanelText::openStore, [](Blocker& b) { b.openStore(); }, true);
            } else {
                body->addWidget(text(QString::fromUtf8(blockerPanelText::chooseRelease), m_body));
            }
            button(blockerPanelText::installRelease, [](Blocker& b) { b.installRelease(); });
        } else if (const auto* consent = std::get_if<Blocker::StoreConsent>(&panel)) {
            body->addWidget(text(QString::fromStdString(consent->request.title), m_body));
            body->addWidget(text(lines(consent->request), m_body));
            if (consent->request.requestsHostPermissions)
                body->addWidget(text(QString::fromUtf8(blockerPanelText::withholds), m_body));
            button(
                blockerPanelText::addExtension, [](Blocker& b) { b.acceptStore(); }, true);
        } else if (const auto* installed = std::get_if<Blocker::Installed>(&panel)) {
            const auto& extension = installed->extension;
            body->addWidget(
                text(versionLine(extension.version, extension.source == sdk::ChromiumExtensionSource::store), m_body,
                    "blocker.version"));
            body->addWidget(text(QString::fromStdString(installed->status), m_body, "blocker.status"));
            // The handler keeps its own copy of the extension, so toggle() receives the state the
            // label was chosen from, even if the blocker's panel has been replaced since.
            button(extension.enabled ? blockerPanelText::disable : blockerPanelText::enable,
                [extension](Blocker& b) { b.toggle(extension); });
        } else if (const auto* message = std::get_if<Blocker::Message>(&panel)) {
            body->addWidget(text(QString::fromStdString(message->text), m_body, "blocker.message"));
        }
    }
    auto* close = new QPushButton(QString::fromUtf8(blockerPanelText::close), m_body);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &BlockerPanel::reject);
    body->addWidget(close, 0, Qt::AlignRight);
    // The width is fixed and the labels wrap, so the height has to be fitted again to each new
    // body.
    adjustSize();
}

// "Close", Escape and the window manager's close all end here.
void BlockerPanel::reject()
{
    // The blocker hears of the dismissal first; the dialog closes even when the blocker no longer
    // exists.
    if (const auto blocker = m_blocker.lock())
        blocker->dismiss();
    QDialog::reject();
}

struct BlockerPanelPresenter::State {
    // Becomes null by itself when the parent window deletes the dialog, so update() can open a new
    // one.
    QPointer<BlockerPanel> panel;
    // Set around hide(), so that an update() arriving during it does not start a second closing.
    bool closing = false;
};

BlockerPanelPresenter::BlockerPanelPresenter(std::shared_ptr<Blocker> blocker)
    : m_blocker(std::move(blocker))
    , m_state(std::make_unique<State>())
{
}

BlockerPanelPresenter::~BlockerPanelPresenter()
{
    if (m_state->panel)
        m_state->panel->deleteLater();
}

BlockerPanel* BlockerPanelPresenter::shown() const
{
    return m_state->panel.data();
}

// Brings the screen in line with the blocker: no panel wanted closes the dialog, an open dialog is
// rebuilt in place, and otherwise a new one is opened.
void BlockerPanelPresenter::update()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto blocker = m_blocker.lock();
    const bool wanted = blocker && blocker->showsPanel();
    if (!wanted) {
        if (m_state->panel && !m_state->closing) {
            m_state->closing = true;
            // Uses hide() and not reject(), which would call the blocker's dismiss() once more.
            m_state->panel->hide();
            // Deletion waits for the event loop, so a call that arrives from inside the dialog's
            // own reject() still has a live object to return to.
            m_state->panel->deleteLater();
            m_state->panel = nullptr;
            m_state->closing = false;
            // Once the panel is gone.
            const std::weak_ptr<Blocker> weak = blocker;
            platform::MainQueue::post([weak] {
                if (const auto live = weak.lock())
                    live->panelDidDismiss();
            });
        }
        return;
    }
    if (m_state->panel) {
        m_state->panel->rebuild();
        logPanel(*m_state->panel);
        return;
    }
    QWidget* anchor = blocker->toolbarAnchor();
    // Without an anchor the active window takes its place. With neither, nothing opens, and only a
    // later update() tries again.
    QWidget* window = anchor ? anchor->window() : QApplication::activeWindow();
    if (!window)
        return;
    m_state->panel = new BlockerPanel(blocker, window);
    m_state->panel->show();
    // Its buttons have their places once the window manager has placed it.
    QPointer<BlockerPanel> shown = m_state->panel;
    // The dialog is the timer's context, so its deletion cancels the log line. The visibility
    // check covers a dialog already hidden but not yet deleted.
    QTimer::singleShot(200, shown, [shown] {
        if (shown && shown->isVisible())
            logPanel(*shown);
    });
}

} // namespace plenix::host
