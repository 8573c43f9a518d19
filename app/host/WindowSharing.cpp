/*
 * Puts the sharing control among the window's trailing utilities and gives the rail and the
 * focused page's header the functions that make sharing badges, all over one `TabDeviceSharing`
 * registry. The control's actions check a session against the registry and the live pages before
 * they go to its tab. The badges in the rail share one route to its focus edge bar, which is found
 * on first need. The rest writes places, titles and focus to the capture log.
 */
#include "app/host/WindowSharing.h"

#include "app/capture/TabCaptureControl.h"
#include "app/capture/WindowSharingControl.h"
#include "app/frames/focus/FocusEdgeBarHost.h"
#include "app/frames/rail/WindowTabRail.h"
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

#include <functional>
#include <memory>
#include <vector>

namespace plenix::host {

namespace {

// Logs where a sharing button is each time it, or what holds it, moves or changes, for the
// bundle's tests.
class ButtonPlaces final : public QObject {
public:
    // The filter is a child of the button, so it goes with the button and nobody has to keep the
    // pointer. The holders are watched as well because a widget gets no move event when only an
    // ancestor moves. Null holders are skipped.
    ButtonPlaces(uikit::ChromeButton* button, std::function<std::string()> what, const std::vector<QWidget*>& holders)
        : QObject(button)
        , m_button(button)
        , m_what(std::move(what))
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
        // A hidden button is not logged and `m_logged` stays as it was, so a button shown again in
        // the same place under the same title adds no line.
        if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && m_button->isVisible()) {
            const std::string place = placeText(*m_button);
            // The text is asked for anew at each event, so a changed title shows up with the next
            // move, resize or show. A change of title alone sends none of these events and logs
            // nothing by itself.
            const std::string line = m_what() + " is at " + place;
            if (line != m_logged)
                captureLog().debug(line);
            m_logged = line;
        }
        // False lets the event go on to the widget; the filter only watches.
        return false;
    }

private:
    uikit::ChromeButton* m_button;
    std::function<std::string()> m_what;
    std::string m_logged;
};

void logList(QWidget* list)
{
    captureLog().debug("The sharing list is at " + placeText(*list));
    // `isVisibleTo` asks whether the button would show if the list did, so buttons hidden within
    // the list are left out even when the list itself is not on screen yet.
    for (const auto* button : list->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(list))
            captureLog().debug(
                "The sharing list's button " + button->objectName().toStdString() + " is at " + placeText(*button));
    QWidget* focus = QApplication::focusWidget();
    captureLog().debug(
        "The sharing list's focus is on " + (focus ? focus->objectName().toStdString() : std::string("nothing")));
}

// The actions keep `model`, `pages` and `sharing` by reference, so all three must outlive the
// control made here.
void install(window::content::TrailingUtilities& utilities, QWidget& content, window::BrowserModel& model,
    RegularWindowModel& pages, capture::TabDeviceSharing& sharing)
{
    // The session is the capturing page of its frame, still live there.
    const auto pageOf =
        [&pages, &sharing](
            const std::shared_ptr<capture::TabSharingSession>& session) -> std::shared_ptr<PlenixChromiumPage> {
        // The registry must still hold this very session for the target. One that has ended, or
        // was replaced by a newer session of the same frame, is refused even though the caller
        // still holds it.
        if (!session || sharing.session(session->target) != session)
            return nullptr;
        // The owner is held weakly, so a page that is gone gives null here, then a null engine,
        // and the one test below covers it.
        const auto owner = std::dynamic_pointer_cast<PlenixChromiumPage>(session->owner.lock());
        const auto engine = owner ? owner->page() : nullptr;
        if (!engine || engine->isClosing() || engine->isClosed() || engine->isCrashed())
            return nullptr;
        // A live page that is no longer the active page of its frame does not count either, since
        // going to the frame would show another page.
        return pages.activePage(session->target) == owner ? owner : nullptr;
    };
    capture::WindowSharingControl::Actions actions;
    actions.isCurrent = [pageOf](const std::shared_ptr<capture::TabSharingSession>& session) {
        return pageOf(session) != nullptr;
    };
    // The session is checked again at the moment of the action, as its page may have closed or
    // crashed since the list was shown.
    actions.go = [pageOf, &model](const std::shared_ptr<capture::TabSharingSession>& session) {
        const auto page = pageOf(session);
        const auto target = capture::sharingTarget(session->target);
        if (!page || !target)
            return;
        // The window comes first, so that the frame is selected and the page focused in a window
        // already asked to become active. A page without a view skips only this step.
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
        // Comes last, once the frame is selected, so that the keyboard focus ends on the page.
        page->focus();
        captureLog().debug("The sharing list goes to the tab of " + session->target);
    };
    actions.returnFocus = [&model] { model.bridge().focusPlenix(); };
    // Qt has no announcement of its own: the announcer says it to a listening screen reader,
    // and the window's log records it.
    auto* announcer = new commandbar::Announcer(&content);
    // The guarded pointer turns null when the announcer is destroyed; the log line is written
    // either way.
    actions.announce = [announcer = QPointer<commandbar::Announcer>(announcer)](const QString& text) {
        if (announcer)
            announcer->announce(text);
        captureLog().debug("The window announces \u201c" + text.toStdString() + "\u201d");
    };
    auto* control = new capture::WindowSharingControl(sharing, std::move(actions));
    QObject::connect(control, &capture::WindowSharingControl::listShown, control, &logList);
    // A widget also counts as not visible when an ancestor is hidden, so " (hidden)" need not mean
    // that the control was hidden itself.
    QObject::connect(&sharing, &capture::TabDeviceSharing::summaryChanged, control, [control] {
        captureLog().debug("The window's sharing control reads \u201c"
            + control->button()->configuration().title.toStdString() + "\u201d"
            + (control->isVisible() ? "" : " (hidden)"));
    });
    // Has to come before the `ButtonPlaces` below, which reads `utilities.sharingControl()` to
    // watch it as one of the holders.
    utilities.setSharingControl(control);
    new ButtonPlaces(
        control->button(),
        [button = control->button()] {
        return "The window's sharing control \u201c" + button->configuration().title.toStdString() + "\u201d";
        },
        {control, utilities.sharingControl(), &utilities});
    captureLog().debug("The window's sharing control is in its place");
}

// The plenix comes first: plenix 3 with frame 7 gives "3:7". The badges are made with this text as
// their target.
std::string targetText(const library::FrameTarget& target)
{
    return std::to_string(target.plenix) + ":" + std::to_string(target.frame);
}

// The rail's focus edge bar, once the window content made it. Looked up only while the window
// lives; a badge that goes with its window finds what was looked up before.
struct EdgeBarReach {
    QPointer<window::content::PlenixContentView> content;
    QPointer<frames::FocusEdgeBarHost> host;
    // Found once; a bar that went is not looked for in a window going away.
    bool found = false;
    // `found` is set only once a host was there, so a call made before the bar exists returns null
    // and the next call looks again. After that the content is not asked any more, and a host that
    // has gone gives null.
    frames::FocusEdgeBar<std::string>* look()
    {
        if (!found && content) {
            host = content->railEdge();
            found = host != nullptr;
        }
        return host ? &host->bar() : nullptr;
    }
    // Never asks the content, so it can be called while the window is being taken down. It returns
    // null until `look` has found the bar.
    frames::FocusEdgeBar<std::string>* known() const { return host ? &host->bar() : nullptr; }
};

// A badge logs where it is and its popover where it opens, for the bundle's tests.
capture::TabCaptureControl* made(capture::TabCaptureControl* badge)
{
    // The rail and the header move it as they move.
    std::vector<QWidget*> holders;
    // Collects the badge and its ancestors up to the window, which is left out. They are collected
    // once, so a badge moved to another parent later is still logged through its old holders.
    for (QWidget* holder = badge; holder && !holder->isWindow(); holder = holder->parentWidget())
        holders.push_back(holder);
    // The lambda can hold the plain button pointer because the filter that owns the lambda is the
    // button's child and does not outlive it.
    new ButtonPlaces(
        badge->button(),
        [button = badge->button()] {
        return "The sharing badge " + button->objectName().toStdString() + " \u201c"
            + button->configuration().title.toStdString() + "\u201d";
        },
        holders);
    QObject::connect(badge, &capture::TabCaptureControl::popoverShown, badge, [badge](QWidget* popover) {
        captureLog().debug(
            "The sharing popover of " + badge->button()->objectName().toStdString() + " is at " + placeText(*popover));
        QWidget* focus = QApplication::focusWidget();
        captureLog().debug("The sharing popover's focus is on "
            + (focus ? focus->objectName().toStdString() : std::string("nothing")));
    });
    QObject::connect(badge, &capture::TabCaptureControl::popoverClosed, badge, [badge] {
        captureLog().debug("The sharing popover of " + badge->button()->objectName().toStdString() + " closed");
    });
    // Returns the badge it was given, so a caller can wrap the `new` expression and hand the
    // result straight on.
    return badge;
}

void installBadges(window::content::BrowserWindowContent& content, capture::TabDeviceSharing& sharing)
{
    // The functions below are handed to the rail and the content and may be called later. Once the
    // registry is destroyed this pointer is null, and they answer null or false instead of
    // reaching it.
    const QPointer<capture::TabDeviceSharing> registry(&sharing);
    // Shared by the badges of the rail and the hold and release functions, so a bar found through
    // one of them serves the others.
    auto reach = std::make_shared<EdgeBarReach>();
    reach->content = &content.content().plenixContent();
    // Without a rail only this part is left out; the Escape handler and the header's badge are
    // still installed.
    if (frames::rail::WindowTabRail* rail = content.tabRail()) {
        frames::rail::RailSharing hooks;
        hooks.frame = [registry](const library::FrameTarget& target) {
            return registry && registry->session(capture::SharingTarget {target.plenix, target.frame}) != nullptr;
        };
        hooks.board = [registry](std::uint64_t plenix) { return registry && registry->sharesOnBoard(plenix); };
        hooks.controls = [registry, reach, rail](const library::FrameTarget& target, const QString& identifier,
                             const frames::rail::ID& tab, QWidget* parent) -> QWidget* {
            if (!registry)
                return nullptr;
            capture::TabCaptureControl::Rail bar;
            // Reading uses `known`, so asking which popover is open never starts a search; only
            // setting a popover, holding and releasing do.
            bar.popover = [reach]() -> std::optional<std::string> {
                const auto* known = reach->known();
                return known ? known->popover() : std::nullopt;
            };
            bar.setPopover = [reach](std::optional<std::string> control) {
                if (auto* edge = reach->look())
                    edge->setPopover(std::move(control));
            };
            // The tab's identity is copied, because the hook's argument is a reference that need
            // not last until the badge uses it.
            bar.focusTab = [rail, tab] { rail->focusControl(frames::rail::FocusTabControl::tab(tab)); };
            return made(
                new capture::TabCaptureControl(*registry, targetText(target), identifier, std::move(bar), parent));
        };
        hooks.hold = [reach](const std::string& control) {
            if (auto* edge = reach->look())
                edge->setRequested(control);
        };
        // Only the removal of the request matters here, so the result is dropped on purpose.
        hooks.release = [reach](const std::string& control) {
            if (auto* edge = reach->look())
                (void)edge->takeRequest(control);
        };
        // The hooks are moved away, so each of them has to be filled in before this line.
        rail->setSharing(std::move(hooks));
        // The rail widens, keeps sharing tabs listed and moves Tab to a badge by what it reads.
        QObject::connect(&sharing, &capture::TabDeviceSharing::frameChanged, &content,
            [rail] { rail->sharingChanged(); });
        QObject::connect(&sharing, &capture::TabDeviceSharing::boardChanged, &content,
            [rail] { rail->sharingChanged(); });
    }
    // Escape closes a tab's popover from the window's keys, before focus mode takes it.
    content.setSharingEscape([registry] {
        // False tells the caller that no popover was open, which leaves Escape to focus mode. True
        // means that the key was used to close one.
        if (!registry || !registry->controls())
            return false;
        registry->dismiss();
        return true;
    });
    content.setFocusCaptureControl([registry](const library::FrameTarget& target, QWidget* parent) -> QWidget* {
        if (!registry)
            return nullptr;
        // The header's badge has no edge bar to hold open, so it gets no `Rail` functions.
        return made(new capture::TabCaptureControl(*registry, targetText(target),
            QStringLiteral("webpage.focusMicrophone"), std::nullopt, parent));
    });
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
    // Covers utilities that are built already. If they are not, this call does nothing and the
    // signal installs the control later. Each run that finds utilities makes a new control for
    // them.
    place();
    installBadges(content, sharing);
}

} // namespace plenix::host
