#include "app/private/PrivateWindowHost.h"

#include "app/commandbar/CommandBarSubmission.h"
#include "app/host/PageEdge.h"
#include "app/host/WindowCapture.h"
#include "app/private/PrivateAddressEditor.h"
#include "app/private/PrivateSession.h"
#include "app/private/PrivateWindow.h"
#include "app/uikit/ChromeClock.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/services/ChromiumPrompts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace plenix::incognito {

namespace {

const platform::Log& windowLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// Keeps the page fitted to the area it is shown in.
class AreaResizes final : public QObject {
public:
    AreaResizes(QWidget* area, std::function<void()> resized) : QObject(area), m_resized(std::move(resized))
    {
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_resized)
            m_resized();
        return false;
    }

private:
    std::function<void()> m_resized;
};

// The window's own keys, seen before its page: the page's view would take them first.
class WindowKeys final : public QObject {
public:
    WindowKeys(QWidget* window, std::function<void()> closeWindow) : QObject(window), m_window(window), m_close(std::move(closeWindow))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget || widget->window() != m_window)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() != Qt::Key_W || modifiers != (Qt::ControlModifier | Qt::ShiftModifier) || key->isAutoRepeat())
            return false;
        if (m_close)
            m_close();
        return true;
    }

private:
    QWidget* m_window;
    std::function<void()> m_close;
};

} // namespace

PrivatePageArea::~PrivatePageArea() { drop(); }

void PrivatePageArea::drop()
{
    if (!m_page)
        return;
    // The engine owns the page's view: out of the window before the window goes.
    if (QWidget* clip = m_page->clip(); clip && m_area && clip->parentWidget() == m_area) {
        clip->hide();
        clip->setParent(nullptr);
    }
    m_page.reset();
}

void PrivatePageArea::show(std::shared_ptr<host::PlenixChromiumPage> page)
{
    m_page = std::move(page);
    layout();
    if (m_page)
        m_page->focus();
}

void PrivatePageArea::layout()
{
    if (!m_page || !m_area)
        return;
    const QRectF frame(QPointF(0, 0), QSizeF(m_area->size()));
    m_page->setLogicalPageSize(frame.size());
    m_page->presentIn(m_area, frame, frame, 0, false);
}

void PrivatePageArea::closeAllPages(std::function<void(bool allClosed)> done)
{
    const auto page = m_page ? m_page->page() : nullptr;
    if (!page || page->isClosed()) {
        drop();
        if (m_pagesDidClose)
            m_pagesDidClose();
        return done(true);
    }
    // The wait follows the request: a page nobody asked to close answers false at once.
    m_page->close();
    page->waitUntilClosed([this, done](bool closed) {
        if (closed) {
            drop();
            if (m_pagesDidClose)
                m_pagesDidClose();
        }
        done(closed);
    });
}

void PrivatePageArea::inputNotice(platform::Uuid, const std::string& text)
{
    if (notice)
        notice(text);
}

std::shared_ptr<PrivateWindowHost> PrivateWindowHost::create(host::MainPlenixChromiumHost& owner,
                                                             const std::shared_ptr<host::IncognitoSession>& session,
                                                             const std::shared_ptr<host::CaptureSiteRules>& rules,
                                                             QWidget* beside)
{
    if (!std::dynamic_pointer_cast<PrivateSession>(session))
        return nullptr;
    const auto host = std::shared_ptr<PrivateWindowHost>(new PrivateWindowHost(owner, session, rules));
    host->build(beside);
    return host;
}

PrivateWindowHost::PrivateWindowHost(host::MainPlenixChromiumHost& owner, std::shared_ptr<host::IncognitoSession> session,
                                     const std::shared_ptr<host::CaptureSiteRules>& rules)
    : m_owner(owner.weak_from_this()), m_session(std::move(session)), m_capture(std::make_shared<host::WindowCapture>(rules))
{
    IncognitoBrowsingParts parts;
    parts.session = std::static_pointer_cast<PrivateSession>(m_session)->shared();
    // The regular windows' shared budget when they have one; without it the window's one page
    // is its whole budget.
    parts.budget = owner.budget();
    parts.captures = owner.previewCaptures();
    parts.capturePermission = m_capture;
    parts.mainQueue = uikit::ChromeClock::system().executor;
    m_browsing = IncognitoBrowsing::create(std::move(parts));
}

PrivateWindowHost::~PrivateWindowHost()
{
    // The page's view leaves the window before the window is deleted.
    m_pages.reset();
}

void PrivateWindowHost::build(QWidget* beside)
{
    // Deleted on the next turn: its close event may still be on the stack.
    m_window = std::shared_ptr<PrivateWindow>(new PrivateWindow(m_browsing, beside),
                                              [](PrivateWindow* window) { window->deleteLater(); });
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);

    EditorPanel panel;
    const std::weak_ptr<PrivateWindowHost> weak = weak_from_this();
    panel.shown = [] { return true; };
    panel.generation = [weak] {
        const auto self = weak.lock();
        return self ? self->m_generation : 0;
    };
    panel.target = [weak]() -> std::optional<SubmissionTarget> {
        const auto self = weak.lock();
        if (!self)
            return std::nullopt;
        return self->m_pages && self->m_pages->page() ? SubmissionTarget::replace : SubmissionTarget::newTab;
    };
    auto prepare = [weak](SubmissionTarget target, std::function<void(std::expected<void, SubmissionError>)> done,
                          sdk::ChromiumCancellation cancellation) {
        const auto self = weak.lock();
        if (!self)
            return done(std::unexpected(SessionCancelled {}));
        self->m_browsing->prepareSubmission(target, std::move(done), cancellation);
    };
    m_editor = new PrivateAddressEditor(std::move(prepare), std::move(panel), {}, false);
    m_editor->submit = [weak](const commandbar::CommandBarIntent& intent, std::uint64_t) {
        if (const auto self = weak.lock())
            self->open(intent);
    };
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    // The panel takes the width it may have, up to its own largest.
    row->addStretch(1);
    row->addWidget(m_editor, 8);
    row->addStretch(1);
    column->addLayout(row);

    auto* area = new QWidget;
    area->setObjectName("incognito.page");
    area->setMinimumSize(200, 120);
    column->addWidget(area, 1);
    m_window->setCentralWidget(central);

    m_pages = std::make_shared<PrivatePageArea>(area);
    m_pages->notice = [editor = m_editor](const std::string& text) {
        if (editor)
            editor->message()->setText(QString::fromStdString(text));
    };
    new AreaResizes(area, [weak] {
        if (const auto self = weak.lock(); self && self->m_pages)
            self->m_pages->layout();
    });
    m_browsing->attach(m_pages, std::weak_ptr<PrivateWindowSurface>(m_window));

    // The window's own close: its controller confirms it first.
    new WindowKeys(m_window.get(), [window = m_window.get()] {
        windowLog().debug("The private window is asked to close");
        window->performClose();
    });
    m_window->closed = [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (const auto owner = self->m_owner.lock())
            owner->privateWindowWillClose(*self);
    };
    const QRect frame = m_window->geometry();
    windowLog().debug("A private window opens at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
                      std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
}

void PrivateWindowHost::open(const commandbar::CommandBarIntent& intent)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const bool replacing = m_pages->page() != nullptr;
    commandbar::CommandBarTarget target;
    if (replacing)
        target.value = commandbar::CommandBarTarget::Replace {};
    const auto submission = commandbar::CommandBarSubmission::make(
        target, intent, std::nullopt, commandbar::CommandBarSubmission::searchEndpoint(platform::environmentValue));
    if (!submission) {
        m_editor->message()->setText(QString::fromUtf8(commandbar::describe(submission.error())));
        return;
    }
    if (!replacing) {
        auto page = m_browsing->makePage();
        if (!page)
            return;
        m_pages->show(std::move(page));
    }
    ++m_generation;
    m_pages->page()->loadAddress(submission->address);
    m_pages->page()->focus();
    windowLog().debug("The private window loads its page");
}

sdk::ChromiumUUID PrivateWindowHost::browsingID() const { return m_browsing->id(); }

bool PrivateWindowHost::closingWindow() const { return m_browsing->closingWindow(); }

void PrivateWindowHost::shouldClosePage() { m_window->performClose(); }

void PrivateWindowHost::confirmWindowClose(std::function<void(bool)> done)
{
    m_browsing->confirmWindowClose(std::move(done));
}

void PrivateWindowHost::close()
{
    m_window->closeNow();
    // Told now, not on the window's next turn: the quit goes on to the next window right after.
    if (const auto owner = m_owner.lock())
        owner->privateWindowWillClose(*this);
}

std::shared_ptr<host::HostTask> PrivateWindowHost::retire()
{
    auto done = std::make_shared<host::HostTask>();
    m_capture->cancel();
    const auto retirement = m_browsing->retire();
    retirement->whenDone([done] { done->complete(); });
    windowLog().debug("A private window closed");
    return done;
}

void PrivateWindowHost::present(const std::shared_ptr<host::ChromiumJavaScriptDialogRequest>& request)
{
    // The window has no page dialogs yet: the page gets its answer at once.
    if (request)
        (void)request->cancel();
}

QWidget* PrivateWindowHost::window() const { return m_window.get(); }

bool PrivateWindowHost::hasAdapter(const host::PagePointer& page) const { return m_browsing->adapterOf(page) != nullptr; }

host::CapturePermission& PrivateWindowHost::capturePermission() { return *m_capture; }

} // namespace plenix::incognito
