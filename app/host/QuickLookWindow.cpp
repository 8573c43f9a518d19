#include "app/host/QuickLookWindow.h"

#include "app/host/PageEdge.h"
#include "app/host/PlenixChromiumWindow.h"
#include "app/library/session/PreviewKeeps.h"
#include "native/bridge/BrowserBridge.h"
#include "platform/Log.h"
#include "sdk/core/ChromiumPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace plenix::host {

namespace {

const platform::Log& previewLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

std::string describe(const QRectF& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

QWebEngineView* engineView(const PlenixChromiumPage& page)
{
    return page.clip() ? page.clip()->findChild<QWebEngineView*>() : nullptr;
}

bool inside(const QWidget* widget, const QWidget* container)
{
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

// The window is key and nothing modal stands over it.
bool windowFree(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->isActiveWindow() && !QApplication::activeModalWidget();
}

QWebEnginePage::WebAction webAction(PreviewKeyAction action)
{
    switch (action) {
    case PreviewKeyAction::copy: return QWebEnginePage::Copy;
    case PreviewKeyAction::cut: return QWebEnginePage::Cut;
    case PreviewKeyAction::paste: return QWebEnginePage::Paste;
    case PreviewKeyAction::selectAll: return QWebEnginePage::SelectAll;
    case PreviewKeyAction::undo: return QWebEnginePage::Undo;
    case PreviewKeyAction::redo: return QWebEnginePage::Redo;
    case PreviewKeyAction::pasteAndMatchStyle: return QWebEnginePage::PasteAndMatchStyle;
    case PreviewKeyAction::none: break;
    }
    return QWebEnginePage::NoWebAction;
}

} // namespace

// ------------------------------------------------------------------------------ host

QuickLookHost::QuickLookHost(std::weak_ptr<QuickLookBrowsing> browsing, std::function<std::optional<double>(unsigned long)> stampOf,
                             QWidget* parent)
    : QWidget(parent), m_browsing(std::move(browsing)), m_stampOf(std::move(stampOf))
{
    setAccessibleName(QStringLiteral("quickLook.page"));
}

void QuickLookHost::keyPressEvent(QKeyEvent* event)
{
    // A key the preview page did not use.
    event->ignore();
    const auto browsing = m_browsing.lock();
    if (!browsing || !browsing->adapter() || !windowFree(this) || !inside(window()->focusWidget(), this))
        return;
    const auto stamp = m_stampOf(event->timestamp());
    if (!stamp || !browsing->acceptsKey(*stamp))
        return;
    if (event->key() == Qt::Key_Escape) {
        if (browsing->unhandledEscape(*stamp, true)) {
            previewLog().debug("The page left Escape unused: the link preview closes");
            event->accept();
        }
        return;
    }
    const auto action = webAction(previewKeyAction(event->modifiers(), event->key()));
    auto* view = action != QWebEnginePage::NoWebAction ? engineView(*browsing->adapter()) : nullptr;
    if (view && view->page()) {
        view->page()->triggerAction(action);
        event->accept();
    }
}

void QuickLookHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPage();
}

void QuickLookHost::layoutPage()
{
    const auto browsing = m_browsing.lock();
    const auto& page = browsing ? browsing->adapter() : nullptr;
    if (!page || rect().isEmpty())
        return;
    page->setLogicalPageSize(QSizeF(size()));
    page->presentIn(this, QRectF(rect()), QRectF(rect()), 20, false);
}

// ------------------------------------------------------------------------------ window

QuickLookWindow* QuickLookWindow::attach(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing,
                                         QuickLookWindowServices services)
{
    if (!content || !browsing)
        return nullptr;
    return new QuickLookWindow(content, std::move(browsing), std::move(services));
}

QuickLookWindow::QuickLookWindow(QWidget* content, std::shared_ptr<QuickLookBrowsing> browsing, QuickLookWindowServices services)
    : QObject(content), m_content(content), m_browsing(std::move(browsing)), m_services(std::move(services))
{
    m_panel = new QWidget(content);
    m_panel->setObjectName(QStringLiteral("quickLookPanel"));
    m_panel->setAccessibleName(QStringLiteral("quickLook.panel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#quickLookPanel { background: #2b2b2b; border-radius: 12px; }"
                                          "QLabel { color: #f0f0f0; }"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(8, 8, 8, 8);
    auto* row = new QHBoxLayout;
    m_title = new QLabel(m_panel);
    m_title->setAccessibleName(QStringLiteral("quickLook.identity"));
    row->addWidget(m_title, 1);
    m_keep = new QPushButton(QStringLiteral("Open in new Tab"), m_panel);
    m_keep->setAccessibleName(QStringLiteral("quickLook.open"));
    m_fullScreen = new QPushButton(QStringLiteral("Full screen"), m_panel);
    m_fullScreen->setAccessibleName(QStringLiteral("quickLook.expand"));
    m_close = new QPushButton(QStringLiteral("Close"), m_panel);
    m_close->setAccessibleName(QStringLiteral("quickLook.close"));
    for (auto* button : {m_keep, m_fullScreen, m_close}) {
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    column->addLayout(row);
    m_failure = new QLabel(m_panel);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    column->addWidget(m_failure, 1);
    m_host = new QuickLookHost(m_browsing, [this](unsigned long time) { return m_keys.find(time); }, m_panel);
    column->addWidget(m_host, 1);
    m_panel->hide();

    connect(m_keep, &QPushButton::clicked, this, [this] { m_browsing->keep(host::KeepDisposition::background, *this, *this); });
    connect(m_fullScreen, &QPushButton::clicked, this, [this] { m_browsing->keep(host::KeepDisposition::fullScreen, *this, *this); });
    connect(m_close, &QPushButton::clicked, this, [this] { m_browsing->close(); });

    m_browsing->changed = [this] { update(); };
    content->installEventFilter(this);
}

QuickLookWindow::~QuickLookWindow()
{
    qApp->removeEventFilter(this);
    m_browsing->changed = nullptr;
    m_browsing->retire();
}

bool QuickLookWindow::panelShown() const { return m_panel->isVisible(); }

void QuickLookWindow::watch(const std::optional<library::FrameTarget>& source, std::function<void(QRectF)> open)
{
    if (m_services.bridge)
        m_browsing->watch(source, *this, std::move(open));
}

void QuickLookWindow::open(const library::FrameTarget& source, const std::optional<QRectF>& origin, Dismiss dismiss)
{
    if (origin)
        previewLog().debug("A held link opens its preview from " + describe(*origin));
    else
        previewLog().debug("The development menu opens a link preview");
    m_open = true;
    m_loggedReady = false;
    m_dismiss = std::move(dismiss);
    m_browsing->open(source, origin, *this, [this](std::optional<host::KeptTab> kept) { ended(kept); });
    update();
}

void QuickLookWindow::retire()
{
    m_open = false;
    m_dismiss = nullptr;
    m_browsing->retire();
    update();
}

void QuickLookWindow::ended(std::optional<host::KeptTab> kept)
{
    m_open = false;
    previewLog().debug(kept ? "The link preview is kept as a frame" : std::string("The link preview closed"));
    update();
    m_browsing->presentationEnded();
    // The window's panel closes after the preview, and the kept tab's follow-up after the panel.
    if (auto dismiss = std::exchange(m_dismiss, nullptr)) {
        std::optional<ContentQuickLook::KeptTab> told;
        if (kept)
            told = ContentQuickLook::KeptTab {kept->id, kept->disposition == host::KeepDisposition::fullScreen
                                                            ? ContentQuickLook::KeepDisposition::fullScreen
                                                            : ContentQuickLook::KeepDisposition::background};
        dismiss(told);
    }
}

void QuickLookWindow::place()
{
    if (!m_content)
        return;
    const QSize area = m_content->size();
    const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
    m_panel->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
}

void QuickLookWindow::update()
{
    const bool shown = m_open;
    const auto& browsing = *m_browsing;
    m_title->setText(QString::fromStdString(browsing.domain().empty() ? browsing.title() : browsing.title() + " / " + browsing.domain()));
    m_failure->setText(QString::fromStdString(browsing.failure().value_or("")));
    m_failure->setVisible(browsing.failure().has_value());
    m_host->setVisible(!browsing.failure().has_value());
    m_keep->setEnabled(browsing.canKeep());
    m_fullScreen->setEnabled(browsing.canKeep());
    if (shown != m_panel->isVisible()) {
        if (shown) {
            place();
            m_panel->raise();
            m_panel->show();
            m_panel->layout()->activate();
            // Installed last, the key watch sees each key before the window's own shortcuts.
            qApp->installEventFilter(this);
            previewLog().debug("The link preview shows");
            for (const QPushButton* button : {m_keep, m_fullScreen, m_close}) {
                const QRect at(button->mapTo(button->window(), QPoint(0, 0)), button->size());
                previewLog().debug("Quick look button " + button->accessibleName().toStdString() + " over " + std::to_string(at.x())
                    + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" + std::to_string(at.height()));
            }
        } else {
            qApp->removeEventFilter(this);
            m_panel->hide();
            // The window repaints where the panel stood, over the board and its pages.
            if (m_content)
                m_content->window()->update();
            previewLog().debug("The link preview's panel is hidden");
        }
        if (m_services.panelShown)
            m_services.panelShown(shown);
    }
    if (shown && browsing.adapter()) {
        m_host->layoutPage();
        if (browsing.ready() && !std::exchange(m_loggedReady, true))
            previewLog().debug("The link preview shows " + browsing.adapter()->displayAddress().value_or("") + " titled \""
                + browsing.title() + "\"");
    }
}

bool QuickLookWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize && m_panel->isVisible())
        place();
    // Escape may be a window shortcut: its override comes first, and decides.
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((event->type() != QEvent::KeyPress && !override) || !m_panel->isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_content->window())
        return false;
    // Each press once, as it first arrives; the page's unused copy finds its stamp again.
    if (m_keys.find(key->timestamp()) && key->timestamp() != 0)
        return false;
    const double stamp = m_keys.stamp(key->timestamp());
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The window's keys decide next: they ask `escapeToPage` and dismiss the preview otherwise.
    const auto* window = dynamic_cast<const PlenixChromiumWindow*>(m_content->window());
    const bool composing = window && window->composing();
    const bool pageFocused = inside(m_content->window()->focusWidget(), m_host);
    m_escapeToPage = windowFree(m_content) && m_browsing->givePageEscape(stamp, key->isAutoRepeat(), composing, pageFocused);
    if (m_escapeToPage) {
        previewLog().debug("The link preview hands Escape to its page");
        // The page takes the key before any shortcut of the window.
        if (override)
            key->accept();
    }
    return false;
}

// ------------------------------------------------------------------------------ bridge and keeper

std::shared_ptr<PlenixChromiumPage> QuickLookWindow::activePage(const library::FrameTarget& target) const
{
    auto* embedded = m_services.bridge ? m_services.bridge->activeEmbeddedPage(target.plenix, target.frame) : nullptr;
    return embedded ? PlenixChromiumPage::adapterOf(*embedded) : nullptr;
}

std::uint64_t QuickLookWindow::documentGeneration(std::uint64_t pageID) const
{
    return m_services.bridge ? m_services.bridge->documentGenerationForPage(pageID) : 0;
}

std::int64_t QuickLookWindow::reservePreview(std::uint64_t& id)
{
    return m_services.bridge ? m_services.bridge->reservePreview(id) : 7;
}

void QuickLookWindow::releasePreview(std::uint64_t id)
{
    if (m_services.bridge)
        m_services.bridge->releasePreview(id);
}

bool QuickLookWindow::adoptPreview(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t previewID, std::uint64_t sourcePage,
                                   std::uint64_t document, const library::FrameTarget& into)
{
    return m_services.bridge
        && m_services.bridge->adoptPreview(PlenixChromiumPage::embedded(page), previewID, sourcePage, document, into.plenix, into.frame, false);
}

std::optional<library::FrameTarget> QuickLookWindow::focusedWebpage() const
{
    return m_services.focusedWebpage ? m_services.focusedWebpage() : std::nullopt;
}

bool QuickLookWindow::hasLibrary() const { return !m_services.keeps.expired(); }

void QuickLookWindow::keepPreview(const library::FrameTarget& from, const std::string& address, Transfer transfer, Kept completion)
{
    const auto keeps = m_services.keeps.lock();
    if (!keeps) {
        completion(std::unexpected(library::LibraryFailure {std::string(library::PreviewKeeps::noLibraryText)}));
        return;
    }
    keeps->keepPreview(from, address, std::move(transfer), std::move(completion));
}

void QuickLookWindow::inputNotice(const std::string& text)
{
    previewLog().debug("The link preview tells \"" + text + "\"");
    if (m_services.notice)
        m_services.notice(text);
}

} // namespace plenix::host
