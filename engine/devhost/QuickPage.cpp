/*
 * Runs one web page as a QML view inside a QQuickWidget and drives it by property and method
 * names, since the view is held as a plain QObject. create builds the pair, showIn and
 * removeFromHost move the widget in and out of a host, and closeBrowser starts the end. Closing
 * can finish by the view's own request, by a timeout or by force; these ways meet in finishClose,
 * which runs the closing callbacks once.
 */
#include "engine/devhost/QuickPage.h"

#include "engine/devhost/QuickViews.h"

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace plenix::engine::devhost {
namespace {

// A page whose unload handlers never answer is closed anyway after this long.
constexpr int politeCloseMilliseconds = 3000;

} // namespace

std::shared_ptr<QuickPage> QuickPage::create(QQuickWebEngineProfile& profile, const std::string& address,
    std::string& error)
{
    std::shared_ptr<QuickPage> page(new QuickPage());
    page->m_channel = std::make_unique<RefusingChannel>();
    auto* widget = new QQuickWidget();
    widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    QObject* view = createWebEngineView(*widget->engine(), profile, address, error);
    // Covers both a view that was not created and an object that is not an item. The view goes
    // first, as it was made with the widget's engine.
    auto* item = qobject_cast<QQuickItem*>(view);
    if (!item) {
        delete view;
        delete widget;
        return nullptr;
    }
    // This sets only the visual parent. Ownership comes from setParent below, which makes the
    // widget delete the view.
    item->setParentItem(widget->quickWindow()->contentItem());
    // The root item follows the widget's size.
    QObject::connect(widget->quickWindow(), &QQuickWindow::widthChanged, item,
        [item](int width) { item->setWidth(width); });
    QObject::connect(widget->quickWindow(), &QQuickWindow::heightChanged, item,
        [item](int height) { item->setHeight(height); });
    view->setParent(widget);
    page->m_widget = widget;
    page->m_view = view;
    QObject::connect(view, SIGNAL(windowCloseRequested()), widget, SLOT(deleteLater()));
    // The weak pointer keeps the connection from holding the page alive. It also fails to lock
    // while the page is being destroyed, so deleting the widget there does not run the closing
    // callbacks.
    QObject::connect(widget, &QObject::destroyed, [weak = std::weak_ptr<QuickPage>(page)] {
        if (const auto page = weak.lock())
            page->finishClose();
    });
    return page;
}

QuickPage::~QuickPage()
{
    delete m_widget;
}

QQuickItem* QuickPage::item() const
{
    return qobject_cast<QQuickItem*>(m_view.data());
}

windowless::DevToolsChannel& QuickPage::devTools()
{
    return *m_channel;
}

std::string QuickPage::mainFrameAddress() const
{
    return m_view ? m_view->property("url").toUrl().toString().toStdString() : std::string();
}

void QuickPage::loadMainFrame(const std::string& address)
{
    if (m_view)
        m_view->setProperty("url", QUrl(QString::fromStdString(address)));
}

void QuickPage::reload()
{
    invokeViewMethod(m_view, "reload");
}
void QuickPage::goBack()
{
    invokeViewMethod(m_view, "goBack");
}
void QuickPage::goForward()
{
    invokeViewMethod(m_view, "goForward");
}
void QuickPage::stopLoad()
{
    invokeViewMethod(m_view, "stop");
}

void QuickPage::closeBrowser(windowless::CloseMode mode)
{
    // With no view there are no unload handlers to wait for, so this case ends at once like a
    // forced close.
    if (!m_view || mode == windowless::CloseMode::forced) {
        finishClose();
        return;
    }
    // The page's unload handlers run first; the view asks to be closed when they let it go.
    const QMetaObject* meta = m_view->metaObject();
    // The enum value is looked up by name at run time; a missing enum or key gives -1, and the
    // page is then closed without asking.
    const int index = meta->indexOfEnumerator("WebAction");
    const int requestClose = index >= 0 ? meta->enumerator(index).keyToValue("RequestClose") : -1;
    if (requestClose < 0
        || !QMetaObject::invokeMethod(m_view, "triggerWebAction",
            QGenericArgument("QQuickWebEngineView::WebAction", &requestClose)))
        finishClose();
    // The widget is the timer's context, so destroying it cancels the call and the captured page
    // pointer is not used after the page is gone. If the close has finished by then, m_closed
    // makes the call do nothing.
    QTimer::singleShot(politeCloseMilliseconds, m_widget, [this] { finishClose(); });
}

void QuickPage::finishClose()
{
    if (m_closed)
        return;
    // Set before the callbacks, so a close they trigger returns early.
    m_closed = true;
    // Only a doClose that returns false takes the widget out of its host; beforeClose follows in
    // either case.
    if (m_closing.doClose && !m_closing.doClose())
        removeFromHost();
    if (m_closing.beforeClose)
        m_closing.beforeClose();
}

void QuickPage::setAccessibilityEnabled(bool)
{
    // Qt's accessibility follows the desktop's: the view's tree is there whenever a reader asks.
}

void QuickPage::showIn(QWidget& host)
{
    if (!m_widget)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(host.layout());
    if (!layout) {
        layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding it to the layout makes the host the widget's parent, so a host that is destroyed
    // takes the widget with it.
    layout->addWidget(m_widget);
    m_widget->show();
}

void QuickPage::removeFromHost()
{
    if (!m_widget)
        return;
    // Hidden first, because a widget without a parent is a window of its own. From then on no host
    // deletes it; the page's destructor does.
    m_widget->hide();
    m_widget->setParent(nullptr);
}

} // namespace plenix::engine::devhost
