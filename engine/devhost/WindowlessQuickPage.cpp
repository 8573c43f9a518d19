/*
 * Runs a web page without a visible window: a QML view sits in a hidden QQuickWindow, and a render
 * control draws it into a framebuffer texture. Scene changes, resizes and invalidate all start one
 * timer, whose timeout calls render; frameRendered then tells the owner that the texture is new.
 * Input goes the other way, as Qt events built here and sent straight to the window. With a
 * DevTools port the view opens on the marker address, and loadOnceSettled moves it to the real one
 * after the search for its target has ended. After closeBrowser no further frame is rendered.
 */
#include "engine/devhost/WindowlessQuickPage.h"

#include "engine/devhost/QuickViews.h"
#include "engine/devhost/RemoteDevToolsChannel.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QUuid>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickGraphicsDevice>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QTimer>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <nlohmann/json.hpp>

namespace plenix::engine::devhost {
namespace {

constexpr int settleCheckMilliseconds = 20;
// With 20 ms between checks the wait ends after about 10 seconds; the page's address is then
// loaded even if the marker still reports loading.
constexpr int maximumSettleChecks = 500;

} // namespace

// Members are destroyed in reverse order, so the order here matters: the QML engine goes before
// the GL context, and the surface outlives the context that is made current on it.
struct WindowlessQuickPage::Parts {
    std::unique_ptr<windowless::DevToolsChannel> channel;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QQuickRenderControl> control;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    QPointer<QQuickItem> view;
    QTimer renderTimer;
    int settleChecks = 0;
    bool closed = false;
    QuickPage::Closing closing;
};

WindowlessQuickPage::WindowlessQuickPage()
    : m_parts(std::make_unique<Parts>())
{
}

WindowlessQuickPage::~WindowlessQuickPage()
{
    // The framebuffer's GL objects are freed below, which needs their context current. The view is
    // deleted by hand while its QML engine still exists; the engine goes later, with the rest of
    // the parts.
    if (m_parts->context)
        m_parts->context->makeCurrent(&m_parts->surface);
    delete m_parts->view;
    m_parts->window.reset();
    m_parts->control.reset();
    m_parts->target.reset();
    if (m_parts->context)
        m_parts->context->doneCurrent();
}

std::shared_ptr<WindowlessQuickPage> WindowlessQuickPage::create(QQuickWebEngineProfile& profile, QSize size,
    const std::string& address, std::string& error, std::optional<std::uint16_t> devToolsPort)
{
    std::shared_ptr<WindowlessQuickPage> page(new WindowlessQuickPage());
    Parts& parts = *page->m_parts;
    RemoteDevToolsChannel* remote = nullptr;
    if (devToolsPort) {
        auto channel = std::make_unique<RemoteDevToolsChannel>(*devToolsPort, QUuid::createUuid());
        // Stays usable after the move below, since the page's parts own the channel from then on.
        remote = channel.get();
        parts.channel = std::move(channel);
    } else {
        parts.channel = std::make_unique<RefusingChannel>();
    }
    parts.context = std::make_unique<QOpenGLContext>();
    // Shared with every context of the application, the plenix view's among them.
    parts.context->setShareContext(QOpenGLContext::globalShareContext());
    // Format and share context only take effect if set before create().
    parts.context->setFormat(QSurfaceFormat::defaultFormat());
    if (!parts.context->create()) {
        error = "no GL context";
        return nullptr;
    }
    // The surface takes the format the context really got, which can differ from the one
    // requested; the two must be compatible for makeCurrent.
    parts.surface.setFormat(parts.context->format());
    parts.surface.create();
    if (!parts.context->makeCurrent(&parts.surface)) {
        error = "the GL context cannot be made current";
        return nullptr;
    }
    parts.control = std::make_unique<QQuickRenderControl>();
    parts.window = std::make_unique<QQuickWindow>(parts.control.get());
    // The device must be set before initialize(), or the render control would set up a graphics
    // device of its own.
    parts.window->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(parts.context.get()));
    parts.window->resize(size);
    if (!parts.control->initialize()) {
        error = "the render control did not start";
        return nullptr;
    }
    page->resize(size);

    parts.engine = std::make_unique<QQmlEngine>();
    QObject* made = createWebEngineView(*parts.engine, profile, remote ? remote->markerAddress() : address, error);
    auto* view = qobject_cast<QQuickItem*>(made);
    if (!view) {
        delete made;
        return nullptr;
    }
    // A visual parent does not own the item, which is why the destructor deletes the view itself.
    view->setParentItem(parts.window->contentItem());
    view->setSize(size);
    parts.view = view;

    // Frames are rendered on the next turn after the scene asks, never inside its signal.
    parts.renderTimer.setSingleShot(true);
    // Several requests in one turn restart the same timer and so give a single frame.
    parts.renderTimer.setInterval(0);
    // The page owns the timer, so a strong pointer in this handler would keep the page alive for
    // ever.
    QObject::connect(&parts.renderTimer, &QTimer::timeout, [weak = std::weak_ptr<WindowlessQuickPage>(page)] {
        if (const auto page = weak.lock())
            page->render();
    });
    QObject::connect(parts.control.get(), &QQuickRenderControl::renderRequested, &parts.renderTimer,
        qOverload<>(&QTimer::start));
    QObject::connect(parts.control.get(), &QQuickRenderControl::sceneChanged, &parts.renderTimer,
        qOverload<>(&QTimer::start));
    parts.renderTimer.start();
    if (remote) {
        // The page goes on to its address whether or not its target was found: without it the
        // page works, its commands fail.
        remote->connectToTarget([weak = std::weak_ptr<WindowlessQuickPage>(page), address](bool) {
            if (const auto page = weak.lock())
                page->loadOnceSettled(address);
        });
    }
    return page;
}

void WindowlessQuickPage::render()
{
    Parts& parts = *m_parts;
    if (parts.closed || !parts.context->makeCurrent(&parts.surface))
        return;
    // Polishing settles the items' layout before sync copies their state into the scene graph,
    // which render then draws. Sync and render must stay between beginFrame and endFrame.
    parts.control->polishItems();
    parts.control->beginFrame();
    parts.control->sync();
    parts.control->render();
    parts.control->endFrame();
    // Sends the frame's commands to the GPU before frameRendered lets anyone use the texture from
    // a sharing context. It does not wait for them to finish.
    parts.context->functions()->glFlush();
    if (frameRendered)
        frameRendered();
}

unsigned WindowlessQuickPage::texture() const
{
    return m_parts->target ? m_parts->target->texture() : 0;
}

QSize WindowlessQuickPage::size() const
{
    return m_parts->target ? m_parts->target->size() : QSize();
}

void WindowlessQuickPage::resize(QSize size)
{
    Parts& parts = *m_parts;
    // A framebuffer cannot be empty, so 0 by 600 becomes 1 by 600.
    size = size.expandedTo(QSize(1, 1));
    if (parts.target && parts.target->size() == size)
        return;
    if (!parts.context->makeCurrent(&parts.surface))
        return;
    // The new framebuffer is made while the old one still exists, so its texture has another name.
    // Anyone who kept the result of texture() must ask for it again after a resize.
    parts.target = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::CombinedDepthStencil);
    parts.window->setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(parts.target->texture(), size));
    parts.window->resize(size);
    if (parts.view)
        parts.view->setSize(size);
    parts.renderTimer.start();
}

QImage WindowlessQuickPage::grab()
{
    Parts& parts = *m_parts;
    if (!parts.target || !parts.context->makeCurrent(&parts.surface))
        return {};
    return parts.target->toImage();
}

void WindowlessQuickPage::sendInput(QEvent& event)
{
    QCoreApplication::sendEvent(m_parts->window.get(), &event);
}

void WindowlessQuickPage::loadOnceSettled(const std::string& address)
{
    Parts& parts = *m_parts;
    // The marker's own load ends before the page's address starts, so no report of the one is
    // taken for the other.
    if (parts.view && parts.view->property("loading").toBool() && ++parts.settleChecks < maximumSettleChecks) {
        // The view is the timer's context, so a pending check is dropped if the view goes away
        // first.
        QTimer::singleShot(settleCheckMilliseconds, parts.view, [weak = weak_from_this(), address] {
            if (const auto page = weak.lock())
                page->loadOnceSettled(address);
        });
        return;
    }
    loadMainFrame(address);
}

void WindowlessQuickPage::sendKey(QKeyEvent& event)
{
    QCoreApplication::sendEvent(m_parts->window.get(), &event);
}

void WindowlessQuickPage::focus()
{
    Parts& parts = *m_parts;
    if (parts.closed || !parts.view)
        return;
    // Nobody shows the window, so no window system tells it it has the focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(parts.window.get(), &focusIn);
    parts.view->forceActiveFocus(Qt::MouseFocusReason);
}

void WindowlessQuickPage::sendMouseClick(const EngineMouseEvent& event, EngineButton button, bool up, int clickCount)
{
    const QPointF at(event.x, event.y);
    const Qt::MouseButton qt = qtButton(button);
    Qt::MouseButtons buttons = qtButtons(event.modifiers);
    // Qt expects the buttons held after the event: a press includes its own button, a release does
    // not. Releasing the left one while the right is down leaves only the right, whatever the
    // modifiers say of the left.
    buttons.setFlag(qt, !up);
    const QEvent::Type type = up ? QEvent::MouseButtonRelease
        : clickCount >= 2        ? QEvent::MouseButtonDblClick
                                 : QEvent::MouseButtonPress;
    // The window has no place on a screen, so the local, scene and global positions are all the
    // page's.
    QMouseEvent mouse(type, at, at, at, qt, buttons, qtModifiers(event.modifiers));
    sendInput(mouse);
}

void WindowlessQuickPage::sendMouseMove(const EngineMouseEvent& event, bool leave)
{
    const QPointF at(event.x, event.y);
    QMouseEvent mouse(QEvent::MouseMove, at, at, at, Qt::NoButton, qtButtons(event.modifiers),
        qtModifiers(event.modifiers));
    sendInput(mouse);
    // The move goes first, so the page knows the last position before the pointer leaves.
    if (leave) {
        QEvent left(QEvent::Leave);
        sendInput(left);
    }
}

void WindowlessQuickPage::sendMouseWheel(const EngineMouseEvent& event, int deltaX, int deltaY)
{
    const QPointF at(event.x, event.y);
    // The deltas go in as angle deltas, in Qt's eighths of a degree; the pixel delta stays empty.
    QWheelEvent wheel(at, at, QPoint(), QPoint(deltaX, deltaY), qtButtons(event.modifiers),
        qtModifiers(event.modifiers), Qt::NoScrollPhase, false);
    sendInput(wheel);
}

void WindowlessQuickPage::sendCaptureLost()
{
    if (auto* grabber = m_parts->window ? m_parts->window->mouseGrabberItem() : nullptr)
        grabber->ungrabMouse();
}

QQuickItem* WindowlessQuickPage::item() const
{
    return m_parts->view;
}

windowless::DevToolsChannel& WindowlessQuickPage::devTools()
{
    return *m_parts->channel;
}

std::string WindowlessQuickPage::mainFrameAddress() const
{
    return m_parts->view ? m_parts->view->property("url").toUrl().toString().toStdString() : std::string();
}

void WindowlessQuickPage::loadMainFrame(const std::string& address)
{
    QQuickItem* view = m_parts->view;
    if (!view)
        return;
    // Whatever the page first goes to takes the marker's place in its history: the marker is no
    // entry of its own.
    if (RemoteDevToolsChannel::isMarkerAddress(mainFrameAddress())) {
        // Dumped as JSON, the address becomes a complete script string: a quote inside it is
        // escaped and cannot end the string early. Non-ASCII characters turn into escapes, and
        // invalid UTF-8 is replaced where dump would otherwise throw.
        const std::string script = "location.replace("
            + nlohmann::json(address).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
        // If the call cannot be made, the address is set through the url property below instead.
        if (QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, QString::fromStdString(script))))
            return;
    }
    view->setProperty("url", QUrl(QString::fromStdString(address)));
}

void WindowlessQuickPage::invalidate()
{
    if (!m_parts->closed)
        m_parts->renderTimer.start();
}

void WindowlessQuickPage::setHidden(bool hidden)
{
    Parts& parts = *m_parts;
    if (parts.closed || !parts.view)
        return;
    // After a freeze the engine's view holds no frame until it is shown anew, so showing a page
    // that is already visible hides it first.
    if (!hidden && parts.view->isVisible())
        parts.view->setVisible(false);
    parts.view->setVisible(!hidden);
    parts.renderTimer.start();
}

void WindowlessQuickPage::reload()
{
    invokeViewMethod(m_parts->view, "reload");
}
void WindowlessQuickPage::goBack()
{
    invokeViewMethod(m_parts->view, "goBack");
}
void WindowlessQuickPage::goForward()
{
    invokeViewMethod(m_parts->view, "goForward");
}
void WindowlessQuickPage::stopLoad()
{
    invokeViewMethod(m_parts->view, "stop");
}

// The handlers are read in closeBrowser, so they must be set before it runs.
void WindowlessQuickPage::setClosing(QuickPage::Closing closing)
{
    m_parts->closing = std::move(closing);
}

void WindowlessQuickPage::closeBrowser(windowless::CloseMode)
{
    if (m_parts->closed)
        return;
    // A windowless page has no unload round trip of its own yet: it closes at once.
    if (m_parts->closing.doClose)
        (void)m_parts->closing.doClose();
    // The flag is needed beside stopping the timer: a later resize starts the timer again, and
    // render then returns at once.
    m_parts->closed = true;
    m_parts->renderTimer.stop();
    // The client drops its browser in the close's last step: not while the browser is still here.
    if (auto beforeClose = std::move(m_parts->closing.beforeClose))
        QTimer::singleShot(0, qApp, std::move(beforeClose));
}

} // namespace plenix::engine::devhost
