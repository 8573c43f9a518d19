#include "app/window/content/BrowserWindowContent.h"

#include "app/frames/header/FrameHeaders.h"

#include <QClipboard>
#include <QGuiApplication>
#include "app/frames/rail/WindowTabRail.h"
#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/library/session/PlenixLibrarySession.h"

#include "app/uikit/UndoEnvironment.h"
#include "app/window/content/PlenixViewBridge.h"
#include "native/bridge/BrowserBridge.h"
#include "native/view/commands/FrameOperations.h"

#include <QResizeEvent>

namespace plenix::window::content {

NativeContentBridge::NativeContentBridge(WindowBridge& bridge)
    : m_bridge(bridge)
{
    if (native::BrowserBridge* native = bridge.nativeBridge())
        m_view = dynamic_cast<view::PlenixHostView*>(native->plenixView());
    if (m_view)
        m_viewBridge = std::make_unique<PlenixViewBridge>(*m_view, &m_bridge);
}

NativeContentBridge::~NativeContentBridge() = default;

QWidget* NativeContentBridge::hostView() const
{
    if (m_view)
        return m_view.data();
    native::BrowserBridge* native = m_bridge.nativeBridge();
    return native ? native->hostView() : nullptr;
}

void NativeContentBridge::updateCameraFitInsets(const EdgeInsets& insets)
{
    if (viewAlive())
        m_viewBridge->updateCameraFitInsets(insets);
}

void NativeContentBridge::completeRevealLayout(QSizeF size, bool contextual)
{
    if (viewAlive())
        m_viewBridge->completeRevealLayout(size, contextual);
}

void NativeContentBridge::setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision)
{
    if (viewAlive())
        m_viewBridge->setThemeSelection(colors, revision);
}

void NativeContentBridge::setBoardBackdrop(const QImage& picture)
{
    if (viewAlive())
        m_viewBridge->setBoardBackdrop(picture);
}

void NativeContentBridge::clearWindowActions()
{
    if (viewAlive())
        m_viewBridge->clearWindowActions();
}

namespace {

BrowserContentOptions sessionOptions(library::PlenixLibrarySession* session, BrowserModel& model)
{
    BrowserContentOptions options;
    options.library = session;
    options.model = &model;
    return options;
}

} // namespace

BrowserWindowContent::BrowserWindowContent(BrowserModel& model, library::PlenixLibrarySession* session, QWidget* parent)
    : QWidget(parent)
    , m_binding(model, session)
    , m_bridge(model.bridge())
    , m_content(new BrowserContent(m_binding.window(), m_binding.commands(), m_bridge, sessionOptions(session, model), this))
{
    // The tab rail lists the tabs of the window's tab model, which only the real session has.
    auto* tabs = session ? dynamic_cast<frames::FrameNavigationSession*>(session->tabModel()) : nullptr;
    if (tabs) {
        m_tabRail = std::make_unique<frames::rail::WindowTabRail>(model, *session, *tabs);
        m_content->plenixContent().setTabRail([rail = m_tabRail.get()](QWidget* parent) { return rail->makeBar(parent); });
    }
    setObjectName(QStringLiteral("window.browserContent"));
    uikit::ViewEnvironment::setValue<uikit::UndoManagerKey>(this, model.undoManager());
    setMinimumSize(m_content->minimumSize());
    // The board's frame headers, over the real bridge only.
    m_content->plenixContent().setFrameHeaders([&model](QWidget* area) -> frames::WebFrameHeaders* {
        native::BrowserBridge* bridge = model.bridge().nativeBridge();
        if (!bridge)
            return nullptr;
        frames::HeaderCallbacks callbacks;
        callbacks.copyURL = [&model](const FrameTarget& target) {
            if (const auto address = model.copyAddress(target))
                QGuiApplication::clipboard()->setText(QString::fromStdString(*address));
        };
        return new frames::WebFrameHeaders(model, *bridge, std::move(callbacks), area);
    });
}

BrowserWindowContent::~BrowserWindowContent()
{
    // The content reads the binding, the bridge and the tab rail until it is gone, so it goes first.
    delete m_content;
}

void BrowserWindowContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
}

} // namespace plenix::window::content
