/*
 * Runs one regular browser window from its opening view to its release. start() shows the window
 * and builds the board first, then openProfile() leads through opened() and the filters to
 * buildModel(), which sets m_model and lets waiting pages through. Page, popup, download and
 * prompt requests are admitted against that state, and pages get their adapters from wrap(), which
 * records them in m_pages. Closing may take several passes through closeRegularWindow() before
 * completeClose() waits for a running opening, finishes the settings, stops the host and leaves
 * the owner. Callbacks that may outlive the host hold it weakly.
 */
#include "app/host/RegularWindowHost.h"
#include "app/host/HostLog.h"
#include "app/host/QuickLookBrowsing.h"
#include "app/host/WindowLinkDestination.h"

#include "app/uikit/ChromeClock.h"

#include "app/host/HostUpdates.h"

#include "app/host/HostUsage.h"
#include "app/host/UnsavedChangesAlert.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumError.h"
#include "sdk/core/ChromiumPage.h"
#include "sdk/core/ChromiumRuntime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace plenix::host {

namespace {

sdk::ChromiumUUID freshWindowID()
{
    // QUuid writes braces by default, so they are left out before parsing. If the text does not
    // parse, a default-built id is returned. Besides naming the window, the result serves as a new
    // id for each notice.
    const auto text = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return sdk::ChromiumUUID::parse(text).value_or(sdk::ChromiumUUID {});
}

// The development switches render without a library; only the manual-frames mode may use them.
bool developmentSwitchesRefused()
{
    // The value must be exactly "1"; any other text leaves the switches refused. For the three
    // switches below it is enough that one has a value, whatever it is.
    if (platform::environmentValue("PLENIX_MANUAL_FRAMES") == std::optional<std::string>("1"))
        return false;
    for (const char* name : {"PLENIX_RENDERER", "PLENIX_SCENE_COUNT", "PLENIX_LIFECYCLE"})
        if (platform::environmentValue(name))
            return true;
    return false;
}

bool opensInBoard(sdk::ChromiumPopupRequest::Disposition disposition)
{
    // Each bit of the mask admits the disposition with that number: bits 2 to 6 and bit 12 are
    // set. Number 4 shifts 0x107C to 0x107, whose lowest bit is 1, so it is admitted; number 7
    // gives 0x20 and is refused. The range check comes first because shifting by a negative or too
    // large count is undefined.
    const int number = static_cast<int>(disposition);
    return number >= 0 && number < 13 && ((0x107Cu >> number) & 1u) != 0;
}

std::string describe(const sdk::ReadyWaitError& error)
{
    // Only a ChromiumError carries a description of its own; any other kind of failure gets the
    // fixed sentence.
    if (const auto* failure = std::get_if<sdk::ChromiumError>(&error))
        return failure->description();
    return "The browser profile did not open.";
}

std::expected<PagePointer, std::string> newPage(sdk::ChromiumContext& context, sdk::ChromiumUUID hostWindowID)
{
    // The engine's error becomes plain text here, because wrap() passes failures on as strings.
    auto page = context.makePage(std::nullopt, hostWindowID);
    if (!page)
        return std::unexpected(page.error().description());
    return *page;
}

bool pageGone(const sdk::ChromiumPage& page)
{
    return page.isClosed() || page.isClosing() || page.isCrashed();
}

// The application host as its regular windows reach it; gone hosts answer nothing.
class MainHostOwner final : public RegularHostOwner {
public:
    // The pointer is weak because the application host keeps its windows in regular(), while each
    // window keeps this owner. Strong pointers both ways would keep them all alive.
    explicit MainHostOwner(std::weak_ptr<MainPlenixChromiumHost> host)
        : m_host(std::move(host))
    {
    }
    void openProfile(MainPlenixChromiumHost::ProfileCompletion done) override
    {
        // The completion is called even when the application host is gone. The window waits for it
        // with m_opening set, and a close asked for meanwhile waits for that flag to clear.
        if (const auto host = m_host.lock())
            host->openProfile(std::move(done));
        else
            done(std::unexpected(sdk::ReadyWaitError(sdk::ChromiumError::unavailable("The browser closed."))));
    }
    std::shared_ptr<sdk::ChromiumContext> profile() const override
    {
        const auto host = m_host.lock();
        return host ? host->profile() : nullptr;
    }
    std::shared_ptr<SharedPageBudget> budget() const override
    {
        const auto host = m_host.lock();
        return host ? host->budget() : nullptr;
    }
    void installed(QWidget* window, const std::shared_ptr<SharedPageBudget>& budget) override
    {
        if (const auto host = m_host.lock())
            host->installed(window, budget);
    }
    bool quittingAll() const override
    {
        const auto host = m_host.lock();
        return host && host->quittingAll();
    }
    void setQuittingAll(bool quitting) override
    {
        if (const auto host = m_host.lock())
            host->setQuittingAll(quitting);
    }
    bool finishing() const override
    {
        // A gone host counts as finishing, although quittingAll() answers false for it. The Quit
        // button of the failure view checks both and so does nothing by then.
        const auto host = m_host.lock();
        return !host || host->finishing();
    }
    void closeNextWindow() override
    {
        if (const auto host = m_host.lock())
            host->closeNextWindow();
    }
    void finishIfEmpty() override
    {
        if (const auto host = m_host.lock())
            host->finishIfEmpty();
    }
    void remove(sdk::ChromiumUUID windowID) override
    {
        if (const auto host = m_host.lock())
            host->regular().erase(windowID);
    }
    std::string displayName() const override
    {
        const auto host = m_host.lock();
        const auto name = host ? host->bundle().string("CFBundleDisplayName") : std::nullopt;
        return name.value_or("Plenix Browser");
    }
    std::shared_ptr<ChromiumPreviewCaptures> previewCaptures() const override
    {
        const auto host = m_host.lock();
        return host ? host->previewCaptures() : nullptr;
    }
    std::shared_ptr<HostUsage> usage() const override
    {
        const auto host = m_host.lock();
        return host ? host->usage() : nullptr;
    }
    std::shared_ptr<HostUpdates> updates() const override
    {
        const auto host = m_host.lock();
        return host ? host->updates() : nullptr;
    }

private:
    std::weak_ptr<MainPlenixChromiumHost> m_host;
};

} // namespace

std::shared_ptr<RegularHostOwner> regularHostOwner(MainPlenixChromiumHost& host)
{
    // The application host must already be held by a shared pointer. Otherwise the weak pointer is
    // empty and the owner behaves as if the host were gone.
    return std::make_shared<MainHostOwner>(host.weak_from_this());
}

// The window.

void PlenixChromiumWindow::showOpening()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->addStretch();
    auto* progress = new QProgressBar;
    // A range from 0 to 0 makes Qt draw a busy indicator, as the opening has no measurable
    // progress.
    progress->setRange(0, 0);
    progress->setMaximumWidth(240);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    auto* label = new QLabel(QStringLiteral("Opening Plenix\u2026"));
    label->setObjectName("opening");
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch();
    present(view);
}

void PlenixChromiumWindow::showFailure(const std::string& headline, const std::string& description,
    std::function<void()> onRetry, std::function<void()> onContinue, std::function<void()> onQuit)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->addStretch();
    auto* title = new QLabel(QString::fromStdString(headline));
    title->setObjectName("headline");
    QFont font = title->font();
    font.setBold(true);
    // The headline grows with the user's font: 10 points become 13.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QString::fromStdString(description));
    text->setObjectName("description");
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    // A wrapped label squeezes to its shortest line without a set width.
    text->setFixedWidth(560);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    // Each button is also the context of its own connection, so the action is dropped with the
    // button when another view replaces this one. An empty action makes the button do nothing.
    const auto button = [&](const char* label, std::function<void()> action) {
        auto* pushed = new QPushButton(QString::fromUtf8(label));
        QObject::connect(pushed, &QPushButton::clicked, pushed, [action = std::move(action)] {
            if (action)
                action();
        });
        layout->addWidget(pushed, 0, Qt::AlignHCenter);
    };
    // The button to go on without filtering appears only if an action for it was given, which
    // openingFailed() does just for a failure at the filter step.
    button("Try again", std::move(onRetry));
    if (onContinue)
        button("Continue without filtering", std::move(onContinue));
    button("Quit", std::move(onQuit));
    layout->addStretch();
    present(view);
}

void PlenixChromiumWindow::present(QWidget* content)
{
    // The window keeps its frame whatever the content's size.
    const QRect frame = geometry();
    // The main window deletes the central widget it held before. Content that must survive, such
    // as the board behind a failure view, has to be taken out before this call.
    setCentralWidget(content);
    if (frame.isValid())
        setGeometry(frame);
}

void PlenixChromiumWindow::closeEvent(QCloseEvent* event)
{
    // The close is refused each time and turned into a request to the host, which may have to ask
    // the user, close pages or save first. After stop() the callback is empty and a late event
    // does nothing.
    event->ignore();
    if (shouldClose)
        shouldClose();
}

// The host.

std::shared_ptr<RegularWindowHost> RegularWindowHost::create(std::shared_ptr<RegularHostOwner> owner,
    std::shared_ptr<RegularWindowParts> parts)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The weak pointers for the callbacks exist only once a shared pointer owns the host, so this
    // wiring is done here and not in the constructor.
    std::shared_ptr<RegularWindowHost> host(new RegularWindowHost(std::move(owner), std::move(parts)));
    const std::weak_ptr<RegularWindowHost> weak = host;
    host->m_quickLook = host->m_parts->makeQuickLook();
    host->m_links = WindowLinkDestination::make();
    host->quickLook().setPageMaker([weak](const std::shared_ptr<sdk::ChromiumContext>& context)
                                       -> std::expected<std::shared_ptr<PlenixChromiumPage>, std::string> {
        const auto alive = weak.lock();
        const auto profile = alive ? alive->m_owner->profile() : nullptr;
        // A preview page is refused once the window is closing, and also when the given context is
        // no longer the owner's current profile, so that pages of two profiles do not mix in one
        // window.
        if (!alive || alive->m_closing || !profile || profile != context)
            return std::unexpected(sdk::ChromiumError::closed().description());
        // The first argument marks the page as a preview, which wrap() passes to both the
        // reservation and the adapter.
        return alive->wrap(true, [context, id = alive->m_windowID]() { return newPage(*context, id); });
    });
    host->m_downloads = host->m_parts->makeDownloads();
    auto& transfers = *host->m_downloads;
    // Downloads can be acted on only while the model is open and not quitting; a board still
    // waiting for its profile does not count.
    transfers.canInteract = [weak] {
        const auto alive = weak.lock();
        return alive && alive->m_model && !alive->m_model->quitting();
    };
    transfers.capacityNotice = [weak] {
        const auto alive = weak.lock();
        if (alive && alive->m_model)
            alive->m_model->inputNotice(freshWindowID(),
                "Up to 8 downloads can run at once. Try again when one finishes.");
    };
    return host;
}

// The shared budget is read once, as the host is built. Whether it is there later decides in
// opened() if the default filters are installed, and in wrap() if a page has to reserve a slot.
RegularWindowHost::RegularWindowHost(std::shared_ptr<RegularHostOwner> owner, std::shared_ptr<RegularWindowParts> parts)
    : m_owner(std::move(owner))
    , m_parts(std::move(parts))
    , m_capture(m_parts->makeCapturePermission())
    , m_windowID(freshWindowID())
    , m_sharedBudget(m_owner->budget())
{
}

RegularWindowHost::~RegularWindowHost()
{
    // After stop() the member is null and the window is left to the event loop, so this deletes it
    // only for a host that was not stopped.
    delete m_window;
}

QWidget* RegularWindowHost::window() const
{
    return m_window;
}

LinkPreviewBrowsing* RegularWindowHost::previewBrowsing(const PagePointer& page)
{
    return m_window ? m_window->linkPickups.stagingOf(page) : nullptr;
}

void RegularWindowHost::start(QWidget* beside)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Starting twice keeps the first window.
    if (m_window)
        return;
    m_window = new PlenixChromiumWindow;
    // Dragged links stage in pages of the window's link preview factory.
    m_window->linkPickups.quickLook = std::dynamic_pointer_cast<QuickLookBrowsing>(m_quickLook);
    // The window manager's decorations by default; without them the window's content draws
    // its own buttons along its top.
    if (platform::environmentValue("PLENIX_FRAMELESS_WINDOW") == std::optional<std::string>("1"))
        m_window->setWindowFlag(Qt::FramelessWindowHint);
    m_window->setWindowTitle(QString::fromStdString(m_owner->displayName()));
    m_window->setAccessibleName("regular.window." + QString::fromStdString(m_windowID.uuidString()).toUpper());
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    m_window->shouldClose = [weak] {
        if (const auto host = weak.lock())
            host->closeRegularWindow();
    };
    // A window at 100,80 puts the new one at 122,102 with the same size.
    if (beside) {
        // Cascaded down and right of the window beside it.
        m_window->setGeometry(beside->geometry().translated(22, 22));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available geometry leaves out panels and docks, so the window is centered in the
        // space it can use.
        QRect frame = m_window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(frame);
    }
    m_window->showOpening();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The board opens its library and draws before the profile opens, which blocks the main
    // thread on the engine for a while; its pages wait for the profile.
    if (!developmentSwitchesRefused())
        buildBoard();
    // There is no content when the development switches are refused or the board could not be
    // made. Nothing has to be drawn first then, so the profile opens at once; for refused switches
    // that call shows the failure view.
    if (!m_content) {
        openProfile(false);
        return;
    }
    m_parts->whenShown(m_content, [weak] {
        if (const auto host = weak.lock())
            host->openProfile(false);
    });
}

void RegularWindowHost::openProfile(bool continueWithoutBlocker)
{
    // Opening is ignored while another one runs, so pressing Try again twice starts just one. It
    // is also ignored once the window is closing or gone.
    if (m_closing || m_opening || !m_window)
        return;
    m_opening = true;
    // From here the gate counts as waiting, until buildModel() opens it or openingEnded() refuses
    // what still waits. Each way out of an opening must therefore reach openingEnded().
    m_boardPages.wait();
    if (developmentSwitchesRefused()) {
        openingFailed(sdk::ChromiumError::unavailable("Open the main Plenix window to use Chromium.").description(),
            false);
        return;
    }
    hostLog().debug("The window opens the browser profile");
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    m_owner->openProfile([weak, continueWithoutBlocker](
                             std::expected<std::shared_ptr<sdk::ChromiumContext>, sdk::ReadyWaitError> opened) {
        const auto host = weak.lock();
        if (!host)
            return;
        // At this step there is no profile to go on with, so the view offers no way to continue
        // without filtering.
        if (!opened) {
            host->openingFailed(describe(opened.error()), false);
            return;
        }
        host->opened(*opened, continueWithoutBlocker);
    });
}

void RegularWindowHost::opened(const std::shared_ptr<sdk::ChromiumContext>& context, bool continueWithoutBlocker)
{
    // The window may have been asked to close while the profile opened. Nothing is built then, but
    // the opening must still be ended, since completeClose() may have left its work for that
    // moment.
    if (m_closing || m_droppingBoard) {
        openingEnded();
        return;
    }
    if (continueWithoutBlocker || m_sharedBudget) {
        buildModel(context);
        return;
    }
    // Only the first window installs the default filters.
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    // This can answer later, so the closing state is checked again in the callback before the
    // model is built. An error leads to the view that also offers to go on without the filters,
    // which comes back here with continueWithoutBlocker set.
    m_parts->blocker().installDefaultIfNeeded(context, [weak, context](std::optional<std::string> error) {
        const auto host = weak.lock();
        if (!host)
            return;
        if (error) {
            host->openingFailed(*error, true);
            return;
        }
        if (host->m_closing || host->m_droppingBoard) {
            host->openingEnded();
            return;
        }
        host->buildModel(context);
    });
}

void RegularWindowHost::buildBoard()
{
    // Both start() and buildModel() call this, and the board is built by whichever comes first.
    // The flag is set before the work, so a board that could not be made is not tried again.
    if (m_boardBuilt)
        return;
    m_boardBuilt = true;
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    RegularWindowModelHandlers handlers;
    // When one window's quit is cancelled, the quitting of the whole application is called off, so
    // the other windows stay open.
    handlers.quitCancelled = [weak] {
        if (const auto host = weak.lock())
            host->m_owner->setQuittingAll(false);
    };
    handlers.approveQuit = [weak](std::function<void(bool)> answer) {
        const auto host = weak.lock();
        // With the host gone nobody is left to ask about downloads. Answering yes lets the quit go
        // on instead of waiting without end.
        if (!host) {
            answer(true);
            return;
        }
        host->m_downloads->prepareToClose(std::move(answer));
    };
    handlers.unsavedChanges = [weak](const std::string& unsaved, std::function<void(bool)> answer) {
        const auto host = weak.lock();
        askAboutUnsavedChanges(host ? host->m_window : nullptr, unsaved, std::move(answer));
    };
    // The window hides before its content is replaced, so the user does not see it go blank.
    // Replacing the content also lets its widgets go before the session finishes.
    handlers.embeddedPagesClosed = [weak] {
        if (const auto host = weak.lock(); host && host->m_window) {
            host->m_window->hide();
            host->m_window->present(new QWidget);
        }
    };
    handlers.finishEmbeddedSession = [weak] {
        if (const auto host = weak.lock())
            host->completeClose();
    };
    // The board is made before its content and stays in m_board alone. m_model remains empty until
    // the profile is open, and that difference is what most of the checks below rely on.
    m_board = m_parts->makeModel(*this, m_sharedBudget, std::move(handlers), m_downloads->shelf());
    if (m_window)
        m_downloads->present(m_window);
    if (!m_window || !m_board)
        return;
    m_window->setBridge(m_board->pickupBridge());
    m_window->dropModel = m_board->dropLibrary();
    m_window->usage = m_board->usageStatistics();
    QWidget* content = m_parts->makeContent(*m_board);
    m_parts->attachWindowParts(content, *m_board, m_quickLook, m_links);
    if (m_capture)
        m_parts->attachCapture(content, *m_board, *m_capture);
    m_content = content;
    m_window->present(content);
}

void RegularWindowHost::buildModel(const std::shared_ptr<sdk::ChromiumContext>& context)
{
    // The settings need the opened profile, so they are made here and not with the board.
    m_settings = m_parts->makeSettings(context);
    const auto usage = m_owner->usage();
    if (m_settings && usage)
        m_settings->setUsage(usage);
    if (m_settings && m_owner->updates())
        m_settings->setUpdates(m_owner->updates());
    buildBoard();
    // From this line the window counts as open: links, downloads, prompts and page captures are
    // refused while m_model is empty.
    m_model = m_board;
    // The board's own statistics, set in buildBoard(), come first; the owner's are used only if
    // those are gone.
    if (m_window && m_model && m_window->usage.expired() && usage)
        m_window->usage = usage;
    if (m_window) {
        if (m_content) {
            if (m_settings)
                m_parts->attachSettings(m_content, *m_settings);
            // Back from behind a failure view.
            if (m_window->centralWidget() != m_content) {
                m_window->present(m_content);
                // openingFailed() hid the board explicitly, and a widget hidden that way does not
                // reappear with its parent.
                m_content->show();
            }
        } else {
            m_window->present(new QWidget);
        }
    }
    // The budget goes to the owner before the gate opens, so it is installed before any waiting
    // page is made.
    m_owner->installed(m_window, m_model ? m_parts->budgetOf(*m_model) : nullptr);
    // The gate opens before openingEnded(), which refuses pages that are still waiting; in the
    // other order they would be turned away after a successful opening.
    m_boardPages.open();
    openingEnded();
}

void RegularWindowHost::openingFailed(const std::string& description, bool blockerStep)
{
    if (!m_closing && m_window) {
        const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
        // Builds the action for a button: reopen(false) tries everything again, while reopen(true)
        // skips the filter step. The inner function runs at the click and finds the host anew.
        const auto reopen = [weak](bool withoutBlocker) {
            return [weak, withoutBlocker] {
                if (const auto host = weak.lock())
                    host->openProfile(withoutBlocker);
            };
        };
        const auto quit = [weak] {
            const auto host = weak.lock();
            if (!host || host->m_owner->quittingAll() || host->m_owner->finishing())
                return;
            // The flag is set before the first window closes, because completeClose() reads it to
            // decide whether to close the next window or merely finish if none is left.
            host->m_owner->setQuittingAll(true);
            host->m_owner->closeNextWindow();
        };
        // The board waits behind the failure view for the next try.
        if (m_content && m_window->centralWidget() == m_content) {
            // Without this, showing the failure view would delete the board. Taking it out leaves
            // it without a parent, so it is given back to the window as a hidden child and still
            // goes with it.
            m_window->takeCentralWidget();
            m_content->hide();
            m_content->setParent(m_window);
        }
        // This is skipped when the window is closing or gone, but the opening is ended below in
        // either case.
        m_window->showFailure(blockerStep ? "Couldn\u2019t set up Plenix Filters"
                                          : "Couldn\u2019t open the browser profile",
            description, reopen(false), blockerStep ? reopen(true) : std::function<void()> {}, quit);
    }
    openingEnded();
}

void RegularWindowHost::openingEnded()
{
    // Cleared first, so that what runs below finds no opening under way. The follow-up is moved
    // out of its member before the call and so runs at most once.
    m_opening = false;
    // Pages that waited for an opening that did not end open are refused.
    if (m_boardPages.state() == BoardPages::State::waiting)
        m_boardPages.refuse();
    if (auto after = std::exchange(m_afterOpening, nullptr))
        after();
}

void RegularWindowHost::closeRegularWindow()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Repeated requests are ignored while the preview's page is still deciding whether to close,
    // or once the final close has begun.
    if (m_closing || m_awaitingPreviewClose)
        return;
    hostLog().debug("The window is asked to close");
    // Open questions are answered with a cancel before anything closes, so no page is left waiting
    // on a prompt of a window that is going away.
    withdrawPrompts();
    if (m_window)
        m_window->cancelLinkDrops();
    if (m_parts->dialogs().showsRequest())
        m_parts->dialogs().finish(false);
    auto& preview = quickLook();
    // The preview's page goes first, and this method returns until it has answered. If the page
    // closed, the method starts over and reaches the steps below; if it stayed, the window stays
    // too and the quitting of the application is called off.
    if (const auto shown = preview.shownPage()) {
        m_awaitingPreviewClose = true;
        preview.closeForQuit();
        const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
        shown->waitUntilClosed([weak](bool closed) {
            const auto host = weak.lock();
            if (!host)
                return;
            host->m_awaitingPreviewClose = false;
            if (closed)
                host->closeRegularWindow();
            else
                host->m_owner->setQuittingAll(false);
        });
        return;
    }
    if (m_model) {
        // The model does its own asking and saving. When it is done it calls
        // finishEmbeddedSession, which leads to completeClose().
        m_model->quit();
        return;
    }
    // A board built ahead of the profile quits like an open one, saving what it holds; one whose
    // library is still opening holds nothing of the user's yet and goes with the window.
    if (m_board && !m_board->libraryOpening()) {
        m_board->quit();
        return;
    }
    if (m_content && m_window) {
        // The board is already on its way out, and its destruction will complete the close.
        if (m_droppingBoard)
            return;
        m_droppingBoard = true;
        // The content goes first, while the parts of this host it uses are still there.
        const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
        // The signal comes in the middle of the widget's destruction, so completing waits for the
        // next turn of the event loop. The application is the context because it outlasts both the
        // widget and the host.
        QObject::connect(m_content.data(), &QObject::destroyed, QCoreApplication::instance(), [weak] {
            QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
                if (const auto host = weak.lock())
                    host->completeClose();
            });
        });
        // Putting in an empty widget makes the window delete the board's content, which sends the
        // signal connected above. The connection must therefore be made first.
        m_window->hide();
        m_window->present(new QWidget);
        return;
    }
    // The window never finished opening.
    completeClose();
}

void RegularWindowHost::withdrawPrompts()
{
    capturePermission().cancel();
    // The pending request is taken from its holder and then cancelled. Nothing happens when no
    // file chooser is open.
    if (const auto pending = m_parts->attachments().holdsRequest() ? m_parts->attachments().dismiss() : nullptr)
        pending->cancel();
}

void RegularWindowHost::completeClose()
{
    // The downloads are retired on each call, even a repeated one; the steps after the check run
    // once.
    m_downloads->retireSession();
    if (m_closing)
        return;
    m_closing = true;
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    // The last step, run once the settings are finished. The host stops before it leaves the
    // owner, and then the owner either closes the next window, when everything quits, or finishes
    // if this was the last one.
    const auto afterSettings = [weak] {
        const auto host = weak.lock();
        if (!host)
            return;
        // Leaving the owner's map may release this host.
        const auto keep = host;
        host->stop();
        host->m_owner->remove(host->m_windowID);
        if (host->m_owner->quittingAll())
            host->m_owner->closeNextWindow();
        else
            host->m_owner->finishIfEmpty();
    };
    const auto afterOpening = [weak, afterSettings] {
        const auto host = weak.lock();
        if (!host)
            return;
        // The settings work on the profile, so they finish before the host lets go. Without
        // settings, as when the profile did not open, the last step runs directly.
        if (host->m_settings)
            host->m_settings->finishBeforeClosingProfile(afterSettings);
        else
            afterSettings();
    };
    // A profile that is still opening cannot be interrupted, so the rest is kept for
    // openingEnded(). m_closing is set by now, which makes the opening end without building a
    // model.
    if (m_opening)
        m_afterOpening = afterOpening;
    else
        afterOpening();
}

void RegularWindowHost::stop()
{
    PLENIX_ASSERT_MAIN_THREAD();
    withdrawPrompts();
    quickLook().retire();
    if (m_window)
        m_window->cancelLinkDrops();
    if (m_window) {
        // A close event that still arrives before the window is deleted must not start another
        // close.
        m_window->shouldClose = nullptr;
        m_window->hide();
        // Later: the stop may come from a button of this very window.
        std::exchange(m_window, nullptr)->deleteLater();
    }
    // After a successful opening both members share one object, so both must be reset for it to be
    // released.
    m_model.reset();
    m_board.reset();
}

// Pages.

std::shared_ptr<PlenixChromiumPage> RegularWindowHost::makePage()
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto context = m_owner->profile();
    // No page is made until the gate is open, even if the profile is there already. Callers can
    // use deferPage() to be resumed instead.
    if (m_closing || !context || m_boardPages.state() != BoardPages::State::open)
        return nullptr;
    auto made = wrap(false, [context, id = m_windowID]() { return newPage(*context, id); });
    // The reason for a failure is dropped here; the caller sees a null page.
    return made ? *made : nullptr;
}

bool RegularWindowHost::deferPage(std::function<void()> resume)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // False means that resume will not be called and the caller must not wait. A closing window
    // does not take the request at all.
    return !m_closing && m_boardPages.defer(std::move(resume));
}

std::expected<std::shared_ptr<PlenixChromiumPage>, std::string> RegularWindowHost::wrap(bool preview,
    const std::function<std::expected<PagePointer, std::string>()>& make)
{
    // The slot is reserved before the page is made, so a full budget refuses without creating
    // anything. On success the reservation moves into the adapter and is held there.
    std::unique_ptr<SharedPageReservation> reservation;
    if (m_sharedBudget) {
        auto reserved = SharedPageReservation::make(m_sharedBudget, preview);
        if (!reserved)
            return std::unexpected(reserved.error());
        reservation = std::move(*reserved);
    }
    // The maker either creates a page or, as in adopt(), hands over one that exists. An empty
    // pointer counts as a failure, just like an error.
    auto page = make();
    if (!page || !*page) {
        // The reservation gives its slot back as it goes.
        return std::unexpected(page ? std::string("The page closed.") : page.error());
    }
    PlenixPageParts pageParts;
    pageParts.captures = m_owner->previewCaptures();
    pageParts.blocker = &m_parts->blocker();
    pageParts.capturePermission = &capturePermission();
    pageParts.windowCapture = m_capture;
    // A PDF a page of this window shows is offered to the window's library.
    pageParts.makeOriginalPDF = [](std::string token, std::string original,
                                    std::shared_ptr<const ChromiumPDFSource> source, PDFMessage message) {
        const auto clock = uikit::ChromeClock::system();
        return ChromiumOriginalPDF::make(std::move(token), std::move(original), std::move(source), std::move(message),
            {*clock.timers, *clock.executor});
    };

    pageParts.linkDestination = m_links.get();
    pageParts.windowLinks = m_links;
    auto adapter = PlenixChromiumPage::create(*page, std::move(pageParts), preview, std::move(reservation));
    // The adapter can outlive the window's downloads, so its callbacks hold them weakly and do
    // nothing once they are gone.
    const std::weak_ptr<RegularDownloads> downloads = m_downloads;
    adapter->downloadSourceChanged = [downloads](const PagePointer& source) {
        if (const auto alive = downloads.lock())
            alive->sourceChanged(source);
    };
    adapter->downloadSourceClosed = [downloads](const PagePointer& source) {
        if (const auto alive = downloads.lock())
            alive->sourceClosed(source);
    };
    // Pages are looked up by address, and the entry holds both the page and its adapter weakly, so
    // this map keeps neither alive.
    m_pages[page->get()] = {*page, adapter};
    return adapter;
}

std::shared_ptr<PlenixChromiumPage> RegularWindowHost::adapterOf(const PagePointer& page) const
{
    if (!page)
        return nullptr;
    // An address alone does not prove that it is the same page, since a freed one can be used
    // again. An entry whose page has expired is therefore treated as not found.
    const auto found = m_pages.find(page.get());
    if (found == m_pages.end() || found->second.first.expired())
        return nullptr;
    return found->second.second.lock();
}

// Routing.

bool RegularWindowHost::permitsPopup(const sdk::ChromiumPopupRequest& request)
{
    using Disposition = sdk::ChromiumPopupRequest::Disposition;
    auto& preview = quickLook();
    const auto previewed = preview.shownPage();
    // A popup from the previewed page follows its own, narrower rule: a user gesture, a suppressed
    // opener and a new foreground or background tab. While the preview is closing it gets nothing.
    if (previewed && previewed == request.opener) {
        if (preview.closing())
            return false;
        return request.userGesture && request.openerSuppressed
            && (request.disposition == Disposition::newForegroundTab
                || request.disposition == Disposition::newBackgroundTab);
    }
    // While a preview is shown, the pages behind it cannot open anything, even on a user gesture.
    if (m_closing || previewed || !request.userGesture)
        return false;
    const auto adapter = adapterOf(request.opener);
    if (!adapter || !adapter->pageID())
        return false;
    return opensInBoard(request.disposition);
}

std::shared_ptr<AcceptedLink> RegularWindowHost::acceptLink(std::uint64_t popupRequestID, const PagePointer& opener,
    bool foreground)
{
    // The opener must have an adapter with a page id, because the model ties the accepted link to
    // that id. Null means the link was not accepted.
    const auto adapter = adapterOf(opener);
    if (m_closing || !m_model || !adapter || !adapter->pageID())
        return nullptr;
    return m_model->acceptLink(popupRequestID, *adapter->pageID(), foreground);
}

void RegularWindowHost::adopt(const PagePointer& page, const PagePointer& opener,
    const std::shared_ptr<AcceptedLink>& link, bool)
{
    // A page that already has an adapter belongs to this host, so a second adoption leaves it
    // untouched instead of closing it.
    if (!page || adapterOf(page))
        return;
    const auto openerAdapter = adapterOf(opener);
    // A new page must share its opener's profile, and the opener must still be known here.
    // Otherwise the page is closed, since no frame would show it.
    if (m_closing || !opener || page->context() != opener->context() || !openerAdapter || !openerAdapter->pageID()) {
        page->forceClose();
        return;
    }
    std::string failure;
    // wrap() gives the page an adapter but does not move it between windows, so it has to carry
    // this window's id first. An empty failure text means that all has gone well so far.
    if (page->hostWindowID() != m_windowID) {
        if (auto moved = page->move(m_windowID); !moved)
            failure = "The new tab couldn\u2019t be attached to this window.";
    }
    std::shared_ptr<PlenixChromiumPage> adapter;
    if (failure.empty()) {
        auto wrapped = wrap(false, [page]() -> std::expected<PagePointer, std::string> { return page; });
        if (wrapped)
            adapter = *wrapped;
        else
            failure = wrapped.error();
    }
    // Both the failed move and the refused wrap end here, and the text collected above tells the
    // user why no tab appeared.
    if (!adapter) {
        page->forceClose();
        if (m_model)
            m_model->presentLinkNotice(freshWindowID(), failure);
        return;
    }
    if (m_model && m_model->adoptLink(adapter, *openerAdapter->pageID(), link))
        return;
    // A refused page gives its shared slot back before it closes.
    if (auto* slot = adapter->sharedSlot())
        slot->release();
    page->forceClose();
}

void RegularWindowHost::receive(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& page)
{
    if (!download)
        return;
    // All conditions must hold for the download to be taken: an open model and window, the owner's
    // current profile, no private window and a living page of this window. While the model quits,
    // only a download with a restart ticket other than 0 passes.
    const auto admitted = [&] {
        if (m_closing || !m_model)
            return false;
        if (m_model->quitting() && download->restartTicket() == 0)
            return false;
        if (!m_window)
            return false;
        const auto context = m_owner->profile();
        if (!page || !context || page->context() != context || context->privateWindowKey())
            return false;
        if (page->hostWindowID() != m_windowID)
            return false;
        const auto adapter = adapterOf(page);
        return adapter && adapter->pageID() && !pageGone(*page);
    }();
    if (!admitted) {
        // The handle goes back once the cancel is answered.
        std::weak_ptr<sdk::ChromiumDownload> weak = download;
        // The callback holds the download weakly, so waiting for the answer does not keep it
        // alive.
        download->cancel([weak] {
            if (const auto cancelled = weak.lock())
                cancelled->release();
        });
        return;
    }
    const auto adapter = adapterOf(page);
    // The adapter cannot be null here, since the admission above has just found it for the same
    // page.
    auto click = adapter->downloadClick(download->inputEventTime(), m_window);
    const std::weak_ptr<RegularWindowModel> model = m_model;
    auto feedback = [model](const platform::Uuid& transfer, const downloads::SavedDownloadFile& file) {
        if (const auto alive = model.lock())
            alive->downloadSaved(transfer, file);
    };
    // The way back holds while the page keeps its native id and the download its record.
    auto returnToPage = [model, page = std::weak_ptr(adapter), id = *adapter->pageID(),
                            recovery = std::weak_ptr(download->recovery())] {
        const auto alive = model.lock();
        if (!alive)
            return;
        // The test runs when the user goes back, not now. The page must still have the id it had
        // when the download began, and the record must still be current.
        alive->returnToDownloadSource(id, [page, id, recovery] {
            const auto adapter = page.lock();
            const auto record = recovery.lock();
            return adapter && adapter->pageID() == id && record && record->isCurrent();
        });
    };
    auto& transfers = *m_downloads;
    // The callbacks are given away in this call, so nothing after it may use them. A refusal is
    // shown to the user as the capacity notice.
    if (!transfers.admit(download, page, m_window, std::move(click), std::move(feedback), std::move(returnToPage))
        && transfers.capacityNotice)
        transfers.capacityNotice();
}

bool RegularWindowHost::freeForPrompt() const
{
    return m_window && m_parts->freeForPrompt(*m_window);
}

bool RegularWindowHost::activeInCurrentFrame(const std::shared_ptr<PlenixChromiumPage>& adapter) const
{
    if (!m_model || !adapter)
        return false;
    // A page can be live in a frame that is not the chosen one; such a page gives false here.
    const auto frame = m_model->currentFrame();
    return frame && m_model->activePage(*frame) == adapter;
}

void RegularWindowHost::presentDialog(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request)
{
    if (!request)
        return;
    const auto page = request->page();
    auto& dialogs = m_parts->dialogs();
    // An open file chooser blocks new dialogs, so that two prompts do not stand over one window.
    const bool chooserOpen = m_parts->attachments().holdsRequest();
    const auto previewed = quickLook().shownPage();
    if (previewed && previewed == page) {
        // The preview answers its own leave questions; it never shows one.
        if (request->kind() == ChromiumJavaScriptDialogRequest::Kind::beforeUnload) {
            if (const auto adapter = adapterOf(page))
                adapter->confirm(request);
            else
                request->cancel();
            return;
        }
        // A request that cannot be shown now is cancelled rather than queued, so the page gets an
        // answer and does not hang.
        if (!m_closing && !chooserOpen && freeForPrompt())
            dialogs.present(request);
        else
            request->cancel();
        return;
    }
    const auto adapter = adapterOf(page);
    if (!adapter) {
        request->cancel();
        return;
    }
    if (request->kind() == ChromiumJavaScriptDialogRequest::Kind::beforeUnload) {
        // The page's leave confirmation answers it, whether or not the page is in front.
        adapter->confirm(request);
        return;
    }
    // A page on the board may ask only when it is live in the current frame and no preview covers
    // it.
    if (!m_closing && !chooserOpen && !previewed && activeInCurrentFrame(adapter) && freeForPrompt())
        dialogs.present(request);
    else
        request->cancel();
}

void RegularWindowHost::chooseFile(const std::shared_ptr<ChromiumFileChooserRequest>& request)
{
    if (!request)
        return;
    // The reverse of the rule in presentDialog(): a dialog that is showing keeps the file chooser
    // away.
    if (!m_window || !freeForPrompt() || m_parts->dialogs().showsRequest()) {
        request->cancel();
        return;
    }
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    // The chooser gets a test instead of a fixed answer, because the page can close or leave the
    // front while the user is still picking a file.
    m_parts->attachments().present(request, m_window, [weak](const PagePointer& page) {
        const auto host = weak.lock();
        return host && host->ownsAttachment(page);
    });
}

void RegularWindowHost::openSettings()
{
    // The request is dropped without notice when a settings section or the filter panel is already
    // showing, or another prompt has the window.
    if (m_closing || !m_settings || m_settings->showsSection() || !freeForPrompt() || m_parts->blocker().showsPanel())
        return;
    m_settings->selectCookies();
}

bool RegularWindowHost::ownsAttachment(const PagePointer& page) const
{
    // A window waiting for its preview to close gives no page a file any more, even though
    // m_closing is not set yet.
    if (m_closing || m_awaitingPreviewClose || !page || pageGone(*page))
        return false;
    // The page's view lives in the window whose id it carries.
    if (!m_window || page->hostWindowID() != m_windowID || !m_model)
        return false;
    if (m_settings && m_settings->showsSection())
        return false;
    if (m_parts->blocker().showsPanel())
        return false;
    // These confirmations may end with the page being closed, so it must not receive a file while
    // one is open.
    if (m_model->showsReleaseConfirmation() || m_model->showsUnloadConfirmation())
        return false;
    auto& preview = quickLook();
    // With a preview up, only its own page qualifies, and only until it starts closing; the
    // current frame does not matter then.
    if (const auto previewed = preview.shownPage())
        return previewed == page && !preview.closing();
    return activeInCurrentFrame(adapterOf(page));
}

std::optional<CaptureTarget> RegularWindowHost::captureTarget(const PagePointer& page)
{
    const auto adapter = adapterOf(page);
    if (!adapter || !m_model)
        return std::nullopt;
    // The current frame when the page is live there; else the page's own frame, so that a page
    // that asks as it loads, before its frame is chosen, still has its frame to be answered at.
    auto frame = m_model->currentFrame();
    const bool current = frame && m_model->activePage(*frame) == adapter;
    if (!current)
        frame = m_model->frameOf(*adapter);
    // This checks the frame found by either way. A page that is not live there has no place where
    // its question could be shown.
    if (!frame || m_model->activePage(*frame) != adapter)
        return std::nullopt;
    // Focus mode counts only for the current frame. The value is kept so that a later change can
    // be noticed.
    const bool focused = current && m_model->hasFocusedWebpage();
    const std::weak_ptr<RegularWindowHost> weak = weak_from_this();
    const std::weak_ptr<PlenixChromiumPage> weakAdapter = adapter;
    // Run again whenever the question's standing is in doubt, this compares the present state with
    // the one captured here. The page must still be live in the same frame, with no preview,
    // dialog or file chooser in the way.
    auto eligible = [weak, weakAdapter, frame = *frame, focused, current] {
        const auto host = weak.lock();
        const auto adapter = weakAdapter.lock();
        if (!host || !adapter || !host->m_model)
            return false;
        auto& parts = *host->m_parts;
        if (host->quickLook().shownPage() || parts.dialogs().showsRequest() || parts.attachments().holdsRequest())
            return false;
        auto& model = *host->m_model;
        if (model.quitting() || model.activePage(frame) != adapter)
            return false;
        const bool nowCurrent = model.currentFrame() == frame;
        // A question asked at the current frame lapses when another frame is chosen or focus mode
        // is switched, since the place where it was shown has changed.
        if (current && (!nowCurrent || model.hasFocusedWebpage() != focused))
            return false;
        // A question at a board header gives way to focus mode.
        if (!current && model.hasFocusedWebpage())
            return false;
        // A page that asks before its frame is chosen (as it loads, the window not yet active)
        // is answered at its own frame; only a chosen frame needs the window's attention.
        if (!current)
            return QApplication::activeModalWidget() == nullptr;
        return host->freeForPrompt() && host->ownsAttachment(adapter->page());
    };
    return CaptureTarget {adapter, *frame, focused, std::move(eligible), adapter->captureSource(),
        adapter->presentationView()};
}

} // namespace plenix::host
