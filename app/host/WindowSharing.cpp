#include "app/host/WindowSharing.h"

#include "app/capture/WindowSharingControl.h"
#include "app/host/CaptureLog.h"
#include "app/commandbar/panel/CommandBarHost.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/RegularWindowParts.h"
#include "app/uikit/ChromeButton.h"
#include "app/window/BrowserModel.h"
#include "app/window/FramePresentation.h"
#include "app/window/content/BrowserWindowContent.h"
#include "platform/Log.h"
#include "sdk/core/ChromiumPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

namespace plenix::host {

namespace {

// Logs where the control's button is each time it, or what holds it, moves or changes, for the
// bundle's tests.
class ButtonPlaces final : public QObject {
public:
    ButtonPlaces(uikit::ChromeButton* button, std::initializer_list<QWidget*> holders) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
        for (QWidget* holder : holders)
            if (holder)
                holder->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && m_button->isVisible()) {
            const std::string place = placeText(*m_button);
            if (place != m_logged)
                captureLog().debug("The window's sharing control \u201c" + m_button->configuration().title.toStdString()
                                   + "\u201d is at " + place);
            m_logged = place;
        }
        return false;
    }

private:
    uikit::ChromeButton* m_button;
    std::string m_logged;
};

void logList(QWidget* list)
{
    captureLog().debug("The sharing list is at " + placeText(*list));
    for (const auto* button : list->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(list))
            captureLog().debug("The sharing list's button " + button->objectName().toStdString() + " is at "
                               + placeText(*button));
    QWidget* focus = QApplication::focusWidget();
    captureLog().debug("The sharing list's focus is on " + (focus ? focus->objectName().toStdString() : std::string("nothing")));
}

void install(window::content::TrailingUtilities& utilities, QWidget& content, window::BrowserModel& model,
             RegularWindowModel& pages, capture::TabDeviceSharing& sharing)
{
    // The session is the capturing page of its frame, still live there.
    const auto pageOf = [&pages, &sharing](const std::shared_ptr<capture::TabSharingSession>& session)
        -> std::shared_ptr<PlenixChromiumPage> {
        if (!session || sharing.session(session->target) != session)
            return nullptr;
        const auto owner = std::dynamic_pointer_cast<PlenixChromiumPage>(session->owner.lock());
        const auto engine = owner ? owner->page() : nullptr;
        if (!engine || engine->isClosing() || engine->isClosed() || engine->isCrashed())
            return nullptr;
        return pages.activePage(session->target) == owner ? owner : nullptr;
    };
    capture::WindowSharingControl::Actions actions;
    actions.isCurrent = [pageOf](const std::shared_ptr<capture::TabSharingSession>& session) { return pageOf(session) != nullptr; };
    actions.go = [pageOf, &model](const std::shared_ptr<capture::TabSharingSession>& session) {
        const auto page = pageOf(session);
        const auto target = capture::sharingTarget(session->target);
        if (!page || !target)
            return;
        QWidget* view = page->presentationView();
        if (QWidget* window = view ? view->window() : nullptr)
            window->activateWindow();
        if (const auto& focused = model.focusedWebpage.peek()) {
            // Focus mode stays on its page; another tab's frame is shown there instead.
            if (focused->id().frame != target->frame || focused->id().plenix != target->plenix)
                model.bridge().selectFrame(target->frame, target->plenix);
        } else {
            model.bridge().selectFrame(target->frame, target->plenix);
            model.bridge().activateFrame(target->frame, target->plenix);
        }
        page->focus();
        captureLog().debug("The sharing list goes to the tab of " + session->target);
    };
    actions.returnFocus = [&model] { model.bridge().focusPlenix(); };
    // Qt has no announcement of its own: the announcer says it to a listening screen reader,
    // and the window's log records it.
    auto* announcer = new commandbar::Announcer(&content);
    actions.announce = [announcer = QPointer<commandbar::Announcer>(announcer)](const QString& text) {
        if (announcer)
            announcer->announce(text);
        captureLog().debug("The window announces \u201c" + text.toStdString() + "\u201d");
    };
    auto* control = new capture::WindowSharingControl(sharing, std::move(actions));
    QObject::connect(control, &capture::WindowSharingControl::listShown, control, &logList);
    QObject::connect(&sharing, &capture::TabDeviceSharing::summaryChanged, control, [control] {
        captureLog().debug("The window's sharing control reads \u201c" + control->button()->configuration().title.toStdString()
                           + "\u201d" + (control->isVisible() ? "" : " (hidden)"));
    });
    utilities.setSharingControl(control);
    new ButtonPlaces(control->button(), {control, utilities.sharingControl(), &utilities});
    captureLog().debug("The window's sharing control is in its place");
}

} // namespace

void installSharingControl(window::content::BrowserWindowContent& content, window::BrowserModel& model,
                           RegularWindowModel& pages, capture::TabDeviceSharing& sharing)
{
    auto& plenix = content.content().plenixContent();
    // The utilities are built once the window's library is open, maybe after this.
    const auto place = [&plenix, &content, &model, &pages, &sharing] {
        if (auto* utilities = plenix.trailingUtilities())
            install(*utilities, content, model, pages, sharing);
    };
    QObject::connect(&plenix, &window::content::PlenixContentView::trailingUtilitiesBuilt, &content, place);
    place();
}

} // namespace plenix::host
