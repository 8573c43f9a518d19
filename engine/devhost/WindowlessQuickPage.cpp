#include "engine/devhost/WindowlessQuickPage.h"

#include "engine/devhost/QuickViews.h"

#include <QCoreApplication>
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

namespace plenix::engine::devhost {
struct WindowlessQuickPage::Parts {
    RefusingChannel channel;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QQuickRenderControl> control;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    QPointer<QQuickItem> view;
    QTimer renderTimer;
    bool closed = false;
};

WindowlessQuickPage::WindowlessQuickPage() : m_parts(std::make_unique<Parts>()) { }

WindowlessQuickPage::~WindowlessQuickPage()
{
    if (m_parts->context)
        m_parts->context->makeCurrent(&m_parts->surface);
    delete m_parts->view;
    m_parts->window.reset();
    m_parts->control.reset();
    m_parts->target.reset();
    if (m_parts->context)
        m_parts->context->doneCurrent();
}

std::shared_ptr<WindowlessQuickPage> WindowlessQuickPage::create(
    QQuickWebEngineProfile& profile, QSize size, const std::string& address, std::string& error)
{
    std::shared_ptr<WindowlessQuickPage> page(new WindowlessQuickPage());
    Parts& parts = *page->m_parts;
    parts.context = std::make_unique<QOpenGLContext>();
    // Shared with every context of the application, the plenix view's among them.
    parts.context->setShareContext(QOpenGLContext::globalShareContext());
    parts.context->setFormat(QSurfaceFormat::defaultFormat());
    if (!parts.context->create()) {
        error = "no GL context";
        return nullptr;
    }
    parts.surface.setFormat(parts.context->format());
    parts.surface.create();
    if (!parts.context->makeCurrent(&parts.surface)) {
        error = "the GL context cannot be made current";
        return nullptr;
    }
    parts.control = std::make_unique<QQuickRenderControl>();
    parts.window = std::make_unique<QQuickWindow>(parts.control.get());
    parts.window->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(parts.context.get()));
    parts.window->resize(size);
    if (!parts.control->initialize()) {
        error = "the render control did not start";
        return nullptr;
    }
    page->resize(size);

    parts.engine = std::make_unique<QQmlEngine>();
    QObject* made = createWebEngineView(*parts.engine, profile, address, error);
    auto* view = qobject_cast<QQuickItem*>(made);
    if (!view) {
        delete made;
        return nullptr;
    }
    view->setParentItem(parts.window->contentItem());
    view->setSize(size);
    parts.view = view;

    // Frames are rendered on the next turn after the scene asks, never inside its signal.
    parts.renderTimer.setSingleShot(true);
    parts.renderTimer.setInterval(0);
    QObject::connect(&parts.renderTimer, &QTimer::timeout, [weak = std::weak_ptr<WindowlessQuickPage>(page)] {
        if (const auto page = weak.lock())
            page->render();
    });
    QObject::connect(parts.control.get(), &QQuickRenderControl::renderRequested, &parts.renderTimer, qOverload<>(&QTimer::start));
    QObject::connect(parts.control.get(), &QQuickRenderControl::sceneChanged, &parts.renderTimer, qOverload<>(&QTimer::start));
    parts.renderTimer.start();
    return page;
}

void WindowlessQuickPage::render()
{
    Parts& parts = *m_parts;
    if (parts.closed || !parts.context->makeCurrent(&parts.surface))
        return;
    parts.control->polishItems();
    parts.control->beginFrame();
    parts.control->sync();
    parts.control->render();
    parts.control->endFrame();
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
    size = size.expandedTo(QSize(1, 1));
    if (parts.target && parts.target->size() == size)
        return;
    if (!parts.context->makeCurrent(&parts.surface))
        return;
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

QQuickItem* WindowlessQuickPage::item() const
{
    return m_parts->view;
}

windowless::DevToolsChannel& WindowlessQuickPage::devTools()
{
    return m_parts->channel;
}

std::string WindowlessQuickPage::mainFrameAddress() const
{
    return m_parts->view ? m_parts->view->property("url").toUrl().toString().toStdString() : std::string();
}

void WindowlessQuickPage::loadMainFrame(const std::string& address)
{
    if (m_parts->view)
        m_parts->view->setProperty("url", QUrl(QString::fromStdString(address)));
}

void WindowlessQuickPage::invalidate()
{
    if (!m_parts->closed)
        m_parts->renderTimer.start();
}

void WindowlessQuickPage::closeBrowser(windowless::CloseMode)
{
    m_parts->closed = true;
    m_parts->renderTimer.stop();
}

} // namespace plenix::engine::devhost
