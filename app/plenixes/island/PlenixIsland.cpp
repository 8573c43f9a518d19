/*
 * Builds the island out of a scrolling strip of plenix buttons with a selection dot, a create
 * button, and an identity band that shows when the island is expanded. Changes in the session,
 * hover, focus and theme meet in rebuild(), which lets react() handle what changed since the last
 * pass, then matches buttons to plenixes, computes the geometry and starts the motions. Expansion
 * is held as two progress values, one for the frame and one for the band, which placeFrame() and
 * placeBand() turn into sizes, offsets and effects at each step. The creation and deletion sheets
 * are closed from the event loop, not from inside their own callbacks, and each close ends in
 * another build. Timers and sheet callbacks can run late, so they check the session or the draft
 * again before acting.
 */
#include "app/plenixes/island/PlenixIsland.h"

#include "app/plenixes/emoji/EmojiCatalog.h"
#include "app/plenixes/island/PlenixIslandIdentity.h"
#include "app/plenixes/sheets/PlenixCreationSheet.h"
#include "app/plenixes/sheets/PlenixDeletionSheet.h"
#include "app/plenixes/sheets/SheetParts.h"
#include "app/plenixes/themes/picker/ThemePickerButton.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeNavigationSurface.h"
#include "app/uikit/ChromeMotion.h"
#include "app/uikit/ThemeQt.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainterPath>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace plenix::island {

namespace {

// The separator between the strip and the create button: a 1 × 12 capsule, not exposed.
class IslandSeparator final : public QWidget {
public:
    explicit IslandSeparator(QWidget* parent)
        : QWidget(parent)
    {
        // The class declares no Q_OBJECT, so Qt reports it as a plain QWidget; this name is what
        // hiddenAccessibility() recognises it by and must stay the same in both places.
        setObjectName(QStringLiteral("plenix.island.separator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Three wide leaves one point free on each side of the capsule. rebuild() counts on this
        // width: 4 + 3 + 4 puts the create button 11 after the strip.
        setFixedSize(3, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& theme = uikit::browserThemeRef(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Without a theme the palette's mid tone keeps the line visible.
        painter.setBrush(theme ? uikit::toQColor(theme->utilityControl.border) : palette().color(QPalette::Mid));
        painter.drawRoundedRect(QRectF(1, 15.5, 1, 12), 0.5, 0.5);
    }
};

// Qt asks the installed factories by class name and takes the first interface it gets, so the null
// at the end leaves every other object to the remaining factories.
QAccessibleInterface* hiddenAccessibility(const QString& className, QObject* object)
{
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("plenix.island.separator"))
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// The radius is capped at half the height, so a low panel turns into a capsule: a rect 20 high
// gets corners of 10 at most. paintEvent() uses the same cap, which keeps the painted edge and the
// mask together.
QPainterPath panelShape(const QRectF& rect)
{
    QPainterPath path;
    const double radius = std::min(PlenixIslandSelectorGeometry::cornerRadius, rect.height() / 2);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Takes the animation's duration as the spring's response and keeps its damping, so one
// description can drive the dot, the strip, the frame and the fades.
uikit::SpringAnimation springOf(const PlenixIslandAnimation& animation)
{
    return uikit::SpringAnimation {uikit::Spring::fromResponse(animation.duration, animation.dampingFraction), 0, {}};
}

// The dot only repeats what the selected button says.
QAccessibleInterface* dotAccessibility(const QString& className, QObject* object)
{
    // Compares with the name from the meta-object rather than a literal, so the test still holds
    // if the class is renamed.
    if (className == QLatin1String(PlenixIslandSelectionDotView::staticMetaObject.className()))
        return uikit::hiddenAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// The views point at string literals and stay valid for the whole run. The size is part of the
// type: with fewer texts than 20 the remaining entries would be empty, and randomDraft() could
// pick one as a name.
const std::array<std::string_view, 20>& PlenixCreationDefaults::names()
{
    static const std::array<std::string_view, 20> value {"Tabsolutely fabulous", "Too many tabs, too little time",
        "The tab hoarder", "Organized chaos", "Ctrl + tab + chaos", "Tabs of our lives", "The rabbit hole",
        "I'll read this later", "404: Focus not found", "The tabiverse", "Open tabs, open problems",
        "A series of unclosed tabs", "The procrasti-nation", "Tabs anonymous", "Just one more tab",
        "The great tab escape", "My digital junk drawer", "Tabocalypse now", "Where tabs go to die",
        "Definitely important stuff"};
    return value;
}

// Seconds on the steady clock, which doesn't jump when the system time is changed. Its zero point
// is arbitrary, so only differences mean anything; clicks and swipes both pass this time and can
// therefore be compared.
double uptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PlenixSwipeSettleAnimation::PlenixSwipeSettleAnimation(QObject* parent)
    : QObject(parent)
{
}

// Stopping here drops both callbacks of a running motion without calling them, but listeners still
// get a last shownChanged.
PlenixSwipeSettleAnimation::~PlenixSwipeSettleAnimation()
{
    stop();
}

// Runs one settle at a time and replaces the one before, whose callbacks are then never called.
// `logicallyComplete` follows the animation's signal of that name and `removed` its real end. Both
// are called without a test, so neither may be empty.
void PlenixSwipeSettleAnimation::run(const PlenixSwipeSettle& settle, std::function<void()> logicallyComplete,
    std::function<void()> removed)
{
    stop();
    // Going from 2 to 1 at a velocity of -4 gives a distance of -1 and a relative velocity of 4:
    // positive means towards the target, whichever way the swipe went. A distance of zero would
    // divide by zero, so the velocity is then taken as 0.
    const double distance = settle.to - settle.from;
    // The spring's initial velocity is relative to the distance it covers.
    const uikit::InterpolatingSpringAnimation curve {uikit::Spring::fromResponse(settle.spring.duration, 1),
        distance != 0 ? settle.velocity / distance : 0, 1, {}};
    auto* animation = new uikit::ChromeSpringAnimation(curve, this);
    m_animation = animation;
    animation->setLogicalDuration(settle.spring.duration);
    // Set before the signals are connected, so placing the start value isn't reported as a step.
    animation->setValue(settle.from);
    connect(animation, &uikit::ChromeSpringAnimation::valueChanged, this, &PlenixSwipeSettleAnimation::shownChanged);
    connect(animation, &uikit::ChromeSpringAnimation::logicallyComplete, this,
        [report = std::move(logicallyComplete)] { report(); });
    // The pointer is compared before it is cleared so that a newer motion is never dropped by an
    // older one's end. The animation is still emitting here, hence deleteLater() rather than
    // delete.
    connect(animation, &QAbstractAnimation::finished, this, [this, animation, report = std::move(removed)] {
        // Gone before the report, so the presentation's reaction reads no running motion.
        if (m_animation == animation)
            m_animation = nullptr;
        animation->deleteLater();
        report();
        // Sent after the report, so listeners that now ask shown() find what the report left
        // behind: no motion, or a new one that it started.
        emit shownChanged();
    });
    animation->animateTo(settle.to);
}

void PlenixSwipeSettleAnimation::stop()
{
    // A replaced motion reports nothing more.
    if (uikit::ChromeSpringAnimation* animation = m_animation) {
        // Cleared and disconnected before stop(), because stopping an animation can emit finished,
        // and the handler in run() would then call the callback of a motion that was replaced.
        m_animation = nullptr;
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
        emit shownChanged();
    }
}

// Empty when nothing runs, which tells the dot to look for its position elsewhere. An animation
// that exists but is stopped counts as nothing.
std::optional<double> PlenixSwipeSettleAnimation::shown() const
{
    if (!m_animation || m_animation->state() == QAbstractAnimation::Stopped)
        return std::nullopt;
    return m_animation->value().toDouble();
}

// The dot follows the swipe and the settle by its own subscriptions, so it can move at each step
// without waiting for the island to call update(). It lets the mouse through, since it lies over
// the buttons.
PlenixIslandSelectionDotView::PlenixIslandSelectionDotView(PlenixSwipePresentation& swipe,
    PlenixSwipeSettleAnimation& motion, QWidget* parent)
    : QWidget(parent)
    , m_swipe(swipe)
    , m_motion(motion)
{
    uikit::installAccessibleFactory(dotAccessibility);
    setObjectName(QStringLiteral("plenix.selectionDot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    resize(int(PlenixIslandSelectionDot::side), int(PlenixIslandSelectionDot::side));
    // Every step of a swipe or a settle moves the dot alone.
    m_observations.push_back(m_swipe.position.subscribe([this] { place(); }));
    m_observations.push_back(m_swipe.active.subscribe([this] { place(); }));
    connect(&m_motion, &PlenixSwipeSettleAnimation::shownChanged, this, &PlenixIslandSelectionDotView::place);
}

PlenixIslandSelectionDotView::~PlenixIslandSelectionDotView() = default;

// Positions are counted in buttons: 1.5 lies halfway between the second and the third. The sources
// are tried in order: a running settle, the finger's position, the dot's own spring, and last the
// selected index, or 0 before the first update.
double PlenixIslandSelectionDotView::shownPosition() const
{
    // A settle counts only while the swipe still has a position. Once the swipe is reset the dot
    // falls back to its spring or index, even if the motion hasn't ended yet.
    if (const auto settling = m_motion.shown(); settling && m_swipe.position.peek())
        return *settling;
    if (const auto& position = m_swipe.position.peek())
        return *position;
    if (m_spring && m_spring->state() != QAbstractAnimation::Stopped)
        return m_spring->value().toDouble();
    return m_inputs ? double(m_inputs->index) : 0;
}

void PlenixIslandSelectionDotView::update(PlenixIslandSelectionDot::Inputs inputs, bool reduceMotion)
{
    // Both values are read before m_inputs is replaced; afterwards shownPosition() could already
    // answer with the new index. Going from index 1 to 3 at rest gives `from` = 1 and a spring
    // from 1 to 3. The first update has no previous inputs, so the dot appears in place.
    const std::optional<PlenixIslandSelectionDot::Inputs> previous = m_inputs;
    const double from = shownPosition();
    m_inputs = inputs;
    const auto animation = previous
        ? PlenixIslandSelectionDot::animation(*previous, inputs, m_swipe.active.peek(), reduceMotion)
        : std::nullopt;
    if (animation) {
        if (!m_spring) {
            m_spring = new uikit::ChromeSpringAnimation(springOf(*animation), this);
            connect(m_spring, &uikit::ChromeSpringAnimation::valueChanged, this, &PlenixIslandSelectionDotView::place);
        }
        m_spring->setSpring(springOf(*animation).spring);
        // A spring that is still running keeps its current value and heads for the new index from
        // there. Only a stopped one needs its start set.
        if (m_spring->state() == QAbstractAnimation::Stopped)
            m_spring->setValue(from);
        m_spring->animateTo(double(inputs.index));
    } else if (m_spring) {
        m_spring->setValue(double(inputs.index));
    }
    place();
}

void PlenixIslandSelectionDotView::place()
{
    const auto offset = PlenixIslandSelectionDot::offset(shownPosition());
    // The offset names the dot's centre under the button's centre.
    const double half = PlenixIslandSelectionDot::side / 2;
    // With a side of 4, a centre at 40 puts the left edge at 38. Rounding comes after the
    // subtraction, so the widget lands on the nearest whole point.
    move(int(std::lround(offset.x - half)), int(std::lround(offset.y - half)));
}

void PlenixIslandSelectionDotView::paintEvent(QPaintEvent*)
{
    const auto& theme = uikit::browserThemeRef(this);
    // Without a theme the dot takes the palette's text colour rather than vanishing.
    const QColor colour = theme ? uikit::toQColor(uikit::roleColor(theme->shell, themes::ThemeRole::iconSecondary))
                                : palette().color(QPalette::WindowText);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(rect()));
}

PlenixIsland::PlenixIsland(library::PlenixLibrarySession& session, PlenixSwipePresentation& swipe,
    PlenixSwipeSettleAnimation& motion, std::function<bool()> reduceMotion, QWidget* parent,
    themes::ThemePresentation* themeOwner, sheets::PlenixUnloadPrompt* unloadPrompt)
    : QWidget(parent)
    , m_library(session)
    , m_swipe(swipe)
    , m_reduceMotion(std::move(reduceMotion))
    , m_state(std::make_unique<PlenixIslandState>(m_library, swipe))
    , m_viewport(new QWidget(this))
    , m_row(new QWidget(m_viewport))
    , m_dot(new PlenixIslandSelectionDotView(swipe, motion, m_row))
    , m_content(new QWidget(this))
    , m_separator(new IslandSeparator(m_content))
    , m_band(new QWidget(m_content))
    , m_themeOwner(themeOwner)
    , m_unloadPrompt(unloadPrompt)
{
    setObjectName(QStringLiteral("plenix.island"));
    setAccessibleName(QStringLiteral("Plenixes"));
    m_content->setObjectName(QStringLiteral("plenix.island.content"));
    // In the initialiser list m_content stands after the viewport, so the viewport starts under
    // the island and moves into the content here.
    m_viewport->setParent(m_content);
    m_viewport->setObjectName(QStringLiteral("plenix.strip.frame"));
    m_row->setObjectName(QStringLiteral("plenix.strip"));
    uikit::installAccessibleFactory(hiddenAccessibility);

    uikit::ChromeButton::Configuration create;
    create.title = QStringLiteral("Create new plenix");
    create.identifier = QStringLiteral("plenix.create");
    create.variant = uikit::ChromeButtonVariant::ghost;
    create.size = uikit::ChromeButtonSize::medium;
    create.artworkHoverEnabled = true;
    create.showsHelp = true;
    create.tooltip = QStringLiteral("Create new plenix");
    create.focusOnActivation = true;
    create.action = [this] { openCreation(); };
    m_create =
        new uikit::ChromeButton(std::move(create), new PlenixIslandGlyph(QStringLiteral("PlenixCreate")), m_content);
    // Disabled until the rebuild() at the end of the constructor has worked out whether creation
    // is allowed.
    m_create->setEnabled(false);
    // The island stays open while the create button holds focus.
    m_create->installEventFilter(this);

    // The band reaches the island through these callbacks: saving an emoji, asking for a build,
    // getting the theme button and opening the deletion sheet. The first holds a reference to the
    // session, which must live as long as the band does.
    m_identity = new PlenixIslandIdentity(*m_state,
        {[&session](const std::string& emoji, const PlenixIdentity& plenix) { return session.setEmoji(emoji, plenix); },
            [this] { rebuild(); }, [this](const PlenixIdentity& plenix) { return themeButton(plenix); },
            [this] { openDeletion(); }},
        m_band);
    // A widget can carry only one graphics effect, so the opacity sits on the band and the blur on
    // the identity inside it. placeBand() casts them back to these types, so a different effect
    // here would be ignored there.
    m_band->setGraphicsEffect(new QGraphicsOpacityEffect(m_band));
    m_identity->setGraphicsEffect(new QGraphicsBlurEffect(m_identity));
    // Any change in the values below leads to a full build. The subscriptions are kept in
    // m_observations.
    const auto observe = [this](const library::ObservableBase& value) {
        m_observations.push_back(value.subscribe([this] { rebuild(); }));
    };
    observe(session.navigationItems());
    observe(session.navigationRevision());
    observe(session.selected);
    observe(session.ready);
    observe(session.loading);
    observe(session.creating);
    observe(session.temporaryPlenix);
    observe(session.deletingPlenix);
    observe(session.deletionLanding);
    observe(swipe.active);
    observe(session.persistenceError);
    // In this first pass react() only records what it sees, buttons appear without a fade and
    // expand() jumps to its end values.
    rebuild();
}

PlenixIsland::~PlenixIsland()
{
    // The button's and the sheets' callbacks read the island's state, which goes before the
    // children do.
    delete m_themeButton.data();
    delete m_creationSheet.data();
    delete m_deletionSheet.data();
    // The alert is a child of the window, not of the island, so it would outlive it. Disconnecting
    // first keeps its finished handler away from an island that is going.
    if (m_creationAlert) {
        m_creationAlert->disconnect(this);
        m_creationAlert->deleteLater();
    }
}

// Leaves the appearance to the caller, so a random preset doesn't switch the look in use.
// bounded(n) gives 0 to n - 1, an index that fits any list that isn't empty; an empty emoji
// catalogue or preset list takes its fallback instead.
library::PlenixCreation PlenixIsland::randomDraft(themes::ThemeAppearance appearance)
{
    // Name, emoji, preset: in this order, each uniform.
    QRandomGenerator& random = *QRandomGenerator::global();
    const auto& names = PlenixCreationDefaults::names();
    const std::string name(names[random.bounded(quint32(names.size()))]);
    const auto& emoji = emoji::EmojiCatalog::all();
    const std::string symbol = emoji.empty() ? std::string(emoji::EmojiCatalog::fallbackSymbol)
                                             : emoji[random.bounded(quint32(emoji.size()))].symbol;
    const auto& presets = themes::ThemePreset::all();
    themes::ThemePreference theme = themes::ThemePreset::defaultPlenixPreference();
    if (!presets.empty()) {
        const themes::ThemePreset& preset = presets[random.bounded(quint32(presets.size()))];
        theme = themes::ThemePreference(preset.seed, preset.id, appearance, preset.background);
    } else {
        theme.appearance = appearance;
    }
    // Set after both branches, so a default preference carries the current numbers just as a
    // preset does.
    theme.schema = themes::ThemePreference::currentSchema;
    theme.recipe = themes::ThemePreference::currentRecipe;
    // A new identity is a fresh random UUID.
    return library::PlenixCreation {PlenixIdentity {}, name, symbol, std::move(theme)};
}

// Starts a creation but doesn't open its sheet. A successful beginCreation() leaves a temporary
// plenix in the session; the build that sees it calls scheduleCreation(), which presents the sheet
// after a wait.
void PlenixIsland::openCreation()
{
    library::PlenixLibrarySession& session = m_library.session();
    if (!session.canEdit() || session.persistenceError.peek() || !m_themeOwner)
        return;
    // An open name edit has to end first. If it can't, the island is only built again and neither
    // the swipe nor the session is touched.
    if (!m_state->finishRename()) {
        rebuild();
        return;
    }
    leaveForSheet();
    const library::PlenixCreation draft = randomDraft(session.selectedTheme.peek().preference().appearance);
    // The island's update animates the new plenix in with the expansion spring (none with
    // reduced motion).
    const auto outcome = session.beginCreation(draft);
    if (!outcome) {
        // Stored before the alert is asked for, because showCreationError() reads the text from
        // the state and does nothing without it.
        m_state->creationError = outcome.error().message;
        showCreationError();
    }
    rebuild();
}

// Shared by both sheets and called only after their checks and finishRename() have passed, so a
// sheet that is refused leaves a swipe or an open emoji picker alone.
void PlenixIsland::leaveForSheet()
{
    // A sheet starts: the swipe, the emoji picker and the media focus end.
    m_swipe.reset();
    m_state->emojiTarget.reset();
    m_state->returnsEmojiFocus = false;
    m_state->emojiFocused = false;
    m_library.session().userInteracted(std::nullopt);
}

bool PlenixIsland::cancelCreation()
{
    return m_library.session().cancelCreation();
}

// Shows one alert at a time: while one is up, further calls return at once.
void PlenixIsland::showCreationError()
{
    if (!m_state->creationError || m_creationAlert)
        return;
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("plenix.create.error.alert"));
    // The dialog deletes itself when closed, so the finished handler has to drop m_creationAlert;
    // a pointer left behind would also block the next alert.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::NoIcon);
    alert->setText(QStringLiteral("Couldn’t create plenix"));
    alert->setInformativeText(QString::fromStdString(*m_state->creationError));
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    // "OK" and any other way of closing clear the message.
    connect(alert, &QMessageBox::finished, this, [this] {
        m_state->creationError.reset();
        m_creationAlert = nullptr;
        rebuild();
    });
    m_creationAlert = alert;
    // open() returns immediately instead of running a nested event loop, so what follows the
    // answer lives in the finished handler above.
    alert->open();
}

// Called in every build, but acts only when the temporary plenix changes, recognised by its
// draft's id. Without that test each build during the wait would start another timer.
void PlenixIsland::scheduleCreation()
{
    const auto& temporary = m_library.session().temporaryPlenix.peek();
    const std::optional<PlenixIdentity> key = temporary ? std::optional(temporary->draft.id) : std::nullopt;
    if (key == m_creationKey)
        return;
    // A new key cancels the wait of the old one.
    m_creationKey = key;
    // A single-shot timer can't be called back, so each wait remembers its number. If draft A
    // waits as run 1 and is then cancelled, the counter moves to 2, and A's timer finds the
    // difference and returns.
    const std::uint64_t run = ++m_creationRun;
    if (!temporary)
        return;
    // Copied because the session's temporary plenix may be replaced or gone when the timer fires.
    const library::PlenixCreation draft = temporary->draft;
    // Even a delay of 0 goes through the event loop, so the sheet is never presented from inside
    // the build that scheduled it.
    QTimer::singleShot(m_state->reduceMotion ? 0 : 350, this, [this, run, draft] {
        library::PlenixLibrarySession& session = m_library.session();
        if (run != m_creationRun || !session.ready.peek())
            return;
        // The library may have changed during the wait: the sheet opens only if the same draft is
        // still the temporary plenix.
        const auto& now = session.temporaryPlenix.peek();
        if (!now || now->draft.id != draft.id)
            return;
        if (m_themeOwner)
            m_themeOwner->landed(draft.id);
        m_state->creation = PlenixCreationPresentation {draft};
        presentCreation(draft);
        rebuild();
    });
}

void PlenixIsland::presentCreation(const library::PlenixCreation& draft)
{
    if (!m_themeOwner || m_creationSheet || !window())
        return;
    // The sheet reports its closing from its own code, and closeCreation() dismisses that sheet;
    // the zero timer lets the sheet's call return first.
    auto* sheet = new sheets::PlenixCreationSheet(
        m_library.session(), draft, *m_themeOwner, [this] { return cancelCreation(); },
        [this] { QTimer::singleShot(0, this, [this] { closeCreation(); }); });
    uikit::setBrowserTheme(sheet, uikit::browserThemeRef(this));
    m_creationSheet = uikit::ChromeSheet::present(sheet, window());
    // The sheet is the timer's context, so the report is dropped if the sheet is destroyed before
    // the next turn of the loop.
    QTimer::singleShot(0, sheet, [sheet] { sheets::reportSheet(sheet); });
}

void PlenixIsland::closeCreation()
{
    // However the sheet went: a temporary plenix still open goes, and focus returns to Create.
    if (m_creationSheet) {
        m_creationSheet->dismiss();
        sheets::reportSheetClosed(QStringLiteral("plenix.create.sheet"));
    }
    m_creationSheet = nullptr;
    m_state->creation.reset();
    (void)cancelCreation();
    // Set before the build, which then already counts the create button as focused. Real focus can
    // follow only afterwards, because that build decides whether the button is enabled.
    m_state->createFocused = true;
    rebuild();
    if (m_create->isEnabled())
        m_create->setFocus(Qt::OtherFocusReason);
}

void PlenixIsland::openDeletion()
{
    library::PlenixLibrarySession& session = m_library.session();
    if (!session.canDeletePlenix())
        return;
    if (!m_state->finishRename()) {
        rebuild();
        return;
    }
    // Read after finishRename(), which may have changed the name, so the sheet is given the
    // current item. The selection is checked against the list because either may be empty.
    const auto index = m_library.selectedPlenixIndex();
    const auto items = m_library.navigationItems();
    if (!index || *index >= items.size() || !window())
        return;
    leaveForSheet();
    // The item is copied into the state, so the sheet's subject stays available after the session
    // has removed it.
    m_state->deletion = items[*index];

    // The removal runs in the island's update; the island stays open until its motion is
    // logically complete. The session may outlive the island, so the callback holds neither.
    std::weak_ptr<library::PlenixLibrarySession> weak = session.weak_from_this();
    const bool reduced = m_state->reduceMotion;
    // Seconds become whole milliseconds for the timer: a duration of 0.4 gives 400.
    const int settle = int(std::lround(PlenixIslandMotion::expansion().duration * 1000));
    // The sheet hands its removal to this function, which runs it exactly once on each path, even
    // when the session is gone and there is no landing to mark.
    auto publish = [weak, reduced, settle](const std::function<void()>& removal) {
        auto session = weak.lock();
        if (!session) {
            removal();
            return;
        }
        // The landing is set before the removal, so observers that react to the shorter list
        // already find it. The copy taken next ties the delayed finish to this deletion rather
        // than to a later one.
        session->deletionLanding.set(session->deletingPlenix.peek());
        const auto landing = session->deletionLanding.peek();
        removal();
        if (reduced) {
            session->finishDeletionLanding(landing);
            return;
        }
        // The application is the context, so the landing is finished even if the island is
        // destroyed during the motion. The weak pointer covers a session that goes first.
        QTimer::singleShot(settle, qApp, [weak, landing] {
            if (auto alive = weak.lock())
                alive->finishDeletionLanding(landing);
        });
    };
    auto* sheet = new sheets::PlenixDeletionSheet(*m_state->deletion, session, m_unloadPrompt, std::move(publish),
        [this] { QTimer::singleShot(0, this, [this] { closeDeletion(); }); });
    uikit::setBrowserTheme(sheet, uikit::browserThemeRef(this));
    m_deletionSheet = uikit::ChromeSheet::present(sheet, window());
    QTimer::singleShot(0, sheet, [sheet] { sheets::reportSheet(sheet); });
    rebuild();
}

void PlenixIsland::closeDeletion()
{
    if (m_deletionSheet) {
        m_deletionSheet->dismiss();
        sheets::reportSheetClosed(QStringLiteral("plenix.delete.sheet"));
    }
    m_deletionSheet = nullptr;
    m_state->deletion.reset();
    // Built before the focus is chosen, so the buttons below are tested with their new enabled
    // state.
    rebuild();
    // With two plenixes and one deleted, one is left and focus goes to the emoji button. If the
    // deletion was cancelled there are still two, and focus returns to the delete button.
    if (m_library.navigationItems().size() < 2) {
        m_state->emojiFocused = true;
        if (m_identity->emojiButton()->isEnabled())
            m_identity->emojiButton()->setFocus(Qt::OtherFocusReason);
    } else {
        m_state->deleteFocused = true;
        if (m_identity->deleteButton()->isEnabled())
            m_identity->deleteButton()->setFocus(Qt::OtherFocusReason);
    }
    // A second build, because the focus flags were set after the first.
    rebuild();
}

// Only watches: the event goes on to the base class and reaches the button as usual. Comparing
// with the flag avoids a needless build when closeCreation() has already set it before moving the
// focus.
bool PlenixIsland::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_create && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (m_state->createFocused != focused) {
            m_state->createFocused = focused;
            // Focus moves inside Qt's own handlers: the island follows once they have returned.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Turns differences between this pass and the last into effects: starting or committing a rename,
// and ending a swipe or emoji choice that no longer fits. The first pass has nothing to compare
// with and only records.
void PlenixIsland::react()
{
    PlenixIslandState& state = *m_state;
    library::PlenixLibrarySession& session = m_library.session();
    const auto index = m_library.selectedPlenixIndex();
    const auto revision = m_library.navigationRevision();
    const bool first = !m_reacted;
    m_reacted = true;
    // What was seen goes first: the effects below may update the island again.
    const bool nameChanged = state.nameFocused != m_seenNameFocused;
    const bool emojiChanged = state.emojiFocused != m_seenEmojiFocused;
    const bool indexChanged = index != m_seenIndex;
    const bool revisionChanged = revision != m_seenRevision;
    m_seenNameFocused = state.nameFocused;
    m_seenEmojiFocused = state.emojiFocused;
    m_seenIndex = index;
    m_seenRevision = revision;
    if (first)
        return;
    if (nameChanged) {
        if (state.nameFocused) {
            const auto items = m_library.navigationItems();
            if (index && *index < items.size()) {
                // A draft that is already there is kept, so text typed before focus came back
                // isn't lost. A new one starts with the displayed name in both of its texts.
                if (!state.renameDraft) {
                    const std::string shown = displayName(items[*index].name);
                    state.renameDraft = PlenixRenameDraft {items[*index].id, shown, shown};
                }
                session.userInteracted(std::nullopt);
            }
        } else {
            (void)state.commitRename();
        }
    }
    if (indexChanged) {
        state.emojiTarget.reset();
        state.returnsEmojiFocus = false;
        state.emojiFocused = false;
        // The seen copies are brought in line with what this branch changes itself; otherwise the
        // next pass would take the lost focus for a new event and react to it again.
        m_seenEmojiFocused = false;
        (void)state.finishRename();
        m_seenNameFocused = state.nameFocused;
        // A swipe that caused this change expected the new index and may finish. If it expected 2
        // and the selection is 2 it goes on; if the selection is 0 or gone, something else moved
        // it and the swipe is reset.
        const auto expected = m_swipe.expected();
        const std::optional<std::int64_t> landed = index ? std::optional(std::int64_t(*index)) : std::nullopt;
        if (landed != expected)
            m_swipe.reset();
    }
    // A changed catalogue invalidates the positions a swipe counts in, unless the revision is the
    // one noted in the state for the swipe.
    if (revisionChanged && revision != state.swipeRevision)
        m_swipe.reset();
    if (emojiChanged && state.emojiFocused)
        state.returnsEmojiFocus = false;
}

void PlenixIsland::presentThemePicker()
{
    if (!m_themeOwner || m_state->themePicker.isPresented)
        return;
    // Only the state changes here. The build that follows brings the button up to date and emits
    // themePickerChanged.
    m_state->themePicker = {true, false};
    rebuild();
}

bool PlenixIsland::themePickerPresented() const
{
    return m_state->themePicker.isPresented;
}

// Called back by the identity band. Makes the button on first use and afterwards gives the same
// one a fresh configuration, so it keeps its focus and open picker. The button is created without
// a parent, and the island's destructor deletes it. Null means there is no theme owner and so no
// button.
QWidget* PlenixIsland::themeButton(const PlenixIdentity& plenix)
{
    if (!m_themeOwner)
        return nullptr;
    library::PlenixLibrarySession* session = &m_library.session();
    const bool canChange = session->canChangeTheme(plenix);
    themes::ThemePickerButton::Configuration configuration;
    configuration.theme = m_themeOwner;
    configuration.canSelectTheme = canChange;
    // The session outlives the window's theme model, which may call this after the island is gone.
    configuration.saveTheme = [session, plenix](const themes::ThemePreference& preference) {
        // commitTheme() isn't told which plenix it is for, so a save that arrives after the
        // selection has moved is refused here.
        return session->selected.peek() == plenix && session->commitTheme(preference);
    };
    // Read through a function, so the button sees the state of the moment and not a copy from the
    // last build.
    configuration.presentation = [this] { return m_state->themePicker; };
    configuration.setPresentation = [this](themes::ThemePickerPresentation presentation) {
        m_state->themePicker = presentation;
        rebuild();
    };
    configuration.identifier = QStringLiteral("plenix.identity.theme");
    configuration.variant = uikit::ChromeButtonVariant::ghost;
    configuration.size = uikit::ChromeButtonSize::large;
    configuration.tooltip = QStringLiteral("Theme");
    configuration.focus = [this](bool focused) {
        if (m_state->themeFocused == focused)
            return;
        m_state->themeFocused = focused;
        // Focus moves inside Qt's own handlers: the island follows once they have returned.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    };
    if (!m_themeButton)
        m_themeButton = new themes::ThemePickerButton(std::move(configuration));
    else
        m_themeButton->setPicker(std::move(configuration));
    // Both conditions matter: a collapsed island must not offer the button to the keyboard even
    // when the theme may be changed.
    m_themeButton->setEnabled(m_state->isExpanded() && canChange);
    return m_themeButton;
}

// n buttons have n - 1 gaps, so one spacing is taken off. With a side of 24 and a spacing of 4,
// three buttons need 28 × 3 - 4 = 80. No buttons would give -4, which becomes 0.
double PlenixIsland::rowWidth(std::size_t count)
{
    return std::max(0.0, (buttonSide + buttonSpacing) * double(count) - buttonSpacing);
}

// The island sets its own size, so the hint repeats the current one. placeFrame() calls
// updateGeometry() after a resize to have a surrounding layout read it again.
QSize PlenixIsland::sizeHint() const
{
    return size();
}

void PlenixIsland::setWindowWidth(double width)
{
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    rebuild();
}

void PlenixIsland::scrollToSelection(std::optional<PlenixIslandAnimation> animation)
{
    const auto index = m_library.selectedPlenixIndex();
    if (!index)
        return;
    // The selected button is centred as far as the ends allow. With 100 of room and a row of 300,
    // centres at 40, 150 and 290 give offsets of 0, 100 and 200. A row that fits has an upper
    // bound of 0 and never scrolls.
    const double centre = (buttonSide + buttonSpacing) * double(*index) + buttonSide / 2;
    const int room = m_viewport->width();
    const int offset = std::clamp(int(std::lround(centre - room / 2.0)), 0, std::max(0, m_row->width() - room));
    if (!m_scroll) {
        // Created once and kept. The row moves through this connection in both cases below,
        // whether the value jumps or is animated.
        m_scroll = new uikit::ChromeSpringAnimation(springOf(PlenixIslandMotion::selection()), this);
        connect(m_scroll, &uikit::ChromeSpringAnimation::valueChanged, m_row,
            [this](const QVariant& value) { m_row->move(-int(std::lround(value.toDouble())), 0); });
    }
    if (animation && offset != scrollOffset()) {
        // Starts from where the row stands now, which may be the middle of an earlier scroll.
        m_scroll->setValue(double(scrollOffset()));
        m_scroll->setSpring(springOf(*animation).spring);
        m_scroll->animateTo(double(offset));
    } else {
        m_scroll->setValue(double(offset));
    }
}

// Fades a button in, or fades it out and then deletes it, so after a call with `in` false the
// caller must not keep the pointer. The effect and the animation belong to the button and go with
// it.
void PlenixIsland::fade(QWidget* button, bool in)
{
    auto* effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(in ? 0 : 1);
    button->setGraphicsEffect(effect);
    QAbstractAnimation* animation = nullptr;
    if (m_state->reduceMotion) {
        // Reduced motion keeps the fade, on the short ease-out.
        auto* curve = new QVariantAnimation(button);
        const PlenixIslandAnimation& reduced = PlenixIslandMotion::reduced();
        uikit::TimingCurveAnimation {uikit::ChromeMotion::easeOut(), reduced.duration}.apply(*curve);
        curve->setStartValue(in ? 0.0 : 1.0);
        curve->setEndValue(in ? 1.0 : 0.0);
        connect(curve, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
        animation = curve;
    } else {
        auto* spring = new uikit::ChromeSpringAnimation(springOf(PlenixIslandMotion::expansion()), button);
        spring->setValue(in ? 0.0 : 1.0);
        // A spring can pass its target, so the value is held between 0 and 1 before it is used as
        // an opacity.
        connect(spring, &uikit::ChromeSpringAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setOpacity(std::clamp(v.toDouble(), 0.0, 1.0)); });
        spring->animateTo(in ? 1.0 : 0.0);
        animation = spring;
    }
    // After fading in, the effect is removed so that the button is painted directly again.
    connect(animation, &QAbstractAnimation::finished, button, [button, in] {
        if (in)
            button->setGraphicsEffect(nullptr);
        else
            button->deleteLater();
    });
    // The curve hasn't been started at this point, while the spring may already be running from
    // animateTo().
    if (animation->state() == QAbstractAnimation::Stopped)
        animation->start();
}

bool PlenixIsland::event(QEvent* event)
{
    // The mask keeps hover and clicks to the rounded panel.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_state->isHovered = event->type() == QEvent::Enter;
        rebuild();
    } else if (event->type() == uikit::EnvironmentChangeEvent::eventType()) {
        // A theme that arrives or goes also decides whether the island has content at all, so a
        // repaint alone wouldn't be enough.
        rebuild();
    }
    return QWidget::event(event);
}

void PlenixIsland::paintEvent(QPaintEvent*)
{
    const auto& theme = uikit::browserThemeRef(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (theme) {
        const double radius = std::min(PlenixIslandSelectorGeometry::cornerRadius, bounds.height() / 2);
        uikit::ChromeNavigationSurface {*theme, {radius, radius, radius, radius}}.paint(painter, bounds);
    } else {
        painter.fillPath(panelShape(bounds), palette().color(QPalette::Window));
    }
}

// Moves both progress values towards 0 (collapsed) or 1 (expanded). The first call jumps, since
// there is no earlier state to animate from; a call with an unchanged state starts nothing and
// only places the frame and band again for new geometry.
void PlenixIsland::expand(bool expanded)
{
    const bool reduced = m_state->reduceMotion;
    const double target = expanded ? 1 : 0;
    if (!m_expanded || !m_built) {
        m_frameShown = m_bandShown = target;
    } else if (*m_expanded != expanded) {
        // Frames: the expansion spring, none with reduced motion; the band: the spring, or the
        // chrome's short emphasis with reduced motion.
        if (reduced) {
            m_frameShown = target;
        } else {
            if (!m_frameMotion) {
                m_frameMotion = new uikit::ChromeSpringAnimation(springOf(PlenixIslandMotion::expansion()), this);
                connect(m_frameMotion, &uikit::ChromeSpringAnimation::valueChanged, this, [this](const QVariant& v) {
                    m_frameShown = v.toDouble();
                    placeFrame();
                });
            }
            // Starts from the progress reached so far, so a hover that ends halfway turns the
            // motion round without a jump.
            m_frameMotion->setValue(m_frameShown);
            m_frameMotion->animateTo(target);
        }
        if (m_bandMotion) {
            // Never deleted at once: a hide runs this while Qt walks a copy of the island's
            // children, and a child deleted under that walk is read after it is freed.
            m_bandMotion->stop();
            m_bandMotion->disconnect(this);
            m_bandMotion->deleteLater();
        }
        const auto show = [this](const QVariant& v) {
            // The band's progress is clamped because it feeds an opacity; the frame's isn't, so
            // its spring may overshoot.
            m_bandShown = std::clamp(v.toDouble(), 0.0, 1.0);
            placeBand();
        };
        if (reduced) {
            // The band's motion is made anew each time because its type depends on reduced motion,
            // which can change between two calls.
            auto* curve = new QVariantAnimation(this);
            uikit::ChromeMotion::emphasis().apply(*curve);
            curve->setStartValue(m_bandShown);
            curve->setEndValue(target);
            connect(curve, &QVariantAnimation::valueChanged, this, show);
            m_bandMotion = curve;
            curve->start();
        } else {
            auto* spring = new uikit::ChromeSpringAnimation(springOf(PlenixIslandMotion::expansion()), this);
            connect(spring, &uikit::ChromeSpringAnimation::valueChanged, this, show);
            m_bandMotion = spring;
            spring->setValue(m_bandShown);
            spring->animateTo(target);
        }
    }
    // Recorded before the placing, because placeBand() reads it: at the start of an expansion the
    // progress is still 0 and this flag alone makes the band visible.
    m_expanded = expanded;
    placeFrame();
    placeBand();
}

// Sets the island's real size from the progress, at each step of the motion and in each build.
// With widths of 100 and 300, a progress of 0.5 gives 200 and an overshoot of 1.05 gives 310.
void PlenixIsland::placeFrame()
{
    const auto collapsed = m_geometry.frame(false);
    const auto expanded = m_geometry.frame(true);
    const double t = m_frameShown;
    const QSize size(int(std::lround(collapsed.width + (expanded.width - collapsed.width) * t)),
        int(std::lround(collapsed.height + (expanded.height - collapsed.height) * t)));
    if (!m_hasContent) {
        // Without content the island shrinks to nothing, and the old mask goes with it.
        resize(0, 0);
        clearMask();
    } else {
        if (this->size() != size) {
            resize(size);
            updateGeometry();
        }
        // The content is centred, so collapsed the frame shows the middle of its top row.
        m_content->move(int(std::lround((size.width() - m_geometry.expandedWidth) / 2)), 0);
        // A mask doesn't follow a resize, so it is made again for the current size.
        setMask(QRegion(panelShape(QRectF(QPointF(0, 0), QSizeF(size))).toFillPolygon().toPolygon()));
    }
    if (PlenixSwipeTrackingView* tracking = swipeTracking())
        tracking->setGeometry(rect());
    // Comes after the resize, because the region is read from the widget's width and height.
    publishRegion();
    update();
}

// Applies the band's progress as offset, opacity and blur. At 0.5 it sits 3 points high with a
// blur radius of 1. While collapsing it stays visible until the progress reaches 0.
void PlenixIsland::placeBand()
{
    const double shown = m_bandShown;
    const bool reduced = m_state->reduceMotion;
    // Hidden, the band sits 6 points higher and blurred by 2 (neither with reduced motion).
    m_band->move(int(std::lround(PlenixIslandSelectorGeometry::bandInset / 2)),
        int(stripHeight) - (reduced ? 0 : int(std::lround(6 * (1 - shown)))));
    if (auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(m_band->graphicsEffect()))
        opacity->setOpacity(shown);
    if (auto* blur = qobject_cast<QGraphicsBlurEffect*>(m_identity->graphicsEffect())) {
        blur->setBlurRadius(reduced ? 0 : 2 * (1 - shown));
        // Switched off once fully shown, so the identity is then drawn without passing through the
        // blur.
        blur->setEnabled(!reduced && shown < 1);
    }
    // Collapsed, the band is not exposed (and takes no input).
    m_band->setVisible(shown > 0 || m_expanded.value_or(false));
}

void PlenixIsland::rebuild()
{
    PlenixIslandState& state = *m_state;
    // Refreshed first, because the steps below and the motions they start read it from the state.
    state.reduceMotion = m_reduceMotion && m_reduceMotion();
    // Runs before the items and the selection are read: it may commit a rename, and the build
    // should show the result.
    react();
    scheduleCreation();
    const std::vector<PlenixNavigationItem> items = m_library.navigationItems();
    const std::optional<PlenixIdentity> selected = m_library.selected();
    const std::optional<std::size_t> selectedIndex = m_library.selectedPlenixIndex();
    // Another plenix shown closes the theme picker.
    if (m_built && selected != m_shownSelection)
        state.themePicker = {};
    m_shownSelection = selected;

    // Buttons follow their plenix by id, so a plenix keeps its button (and its focus).
    std::vector<uikit::ChromeButton*> buttons;
    // Each button that matches an item is taken out of m_buttons, so what is left there has lost
    // its plenix. With buttons A, B, C and items A, C, D, the first and last are reused, D is made
    // and fades in, and B fades out below.
    for (std::size_t index = 0; index < items.size(); ++index) {
        const PlenixNavigationItem& item = items[index];
        const QString identifier = QString::fromStdString(buttonIdentifier(item.id));
        const QString name = QString::fromStdString(displayName(item.name));
        uikit::ChromeButton::Configuration configuration;
        configuration.title = name;
        configuration.identifier = identifier;
        configuration.variant = uikit::ChromeButtonVariant::ghost;
        configuration.size = uikit::ChromeButtonSize::medium;
        configuration.artworkHoverEnabled = true;
        configuration.isSelected = selected == item.id;
        configuration.tooltip = name;
        configuration.tooltipEnabled = state.tooltipEnabled();
        configuration.focusOnActivation = true;
        // Captures the id and not the index, which may belong to another plenix by the time of the
        // click.
        configuration.action = [this, id = item.id] { m_state->click(id, uptime()); };

        auto found = std::find_if(m_buttons.begin(), m_buttons.end(),
            [&](uikit::ChromeButton* button) { return button->objectName() == identifier; });
        uikit::ChromeButton* button = nullptr;
        if (found != m_buttons.end()) {
            button = *found;
            m_buttons.erase(found);
            button->setConfiguration(std::move(configuration));
            if (auto* emoji = qobject_cast<uikit::ChromeEmoji*>(button->label()))
                emoji->setSymbol(QString::fromStdString(item.emoji));
        } else {
            auto* emoji = new uikit::ChromeEmoji(QString::fromStdString(item.emoji), uikit::ChromeButtonSize::medium);
            button = new uikit::ChromeButton(std::move(configuration), emoji, m_row);
            // A child added to a parent that is already visible stays hidden until it is shown.
            button->show();
            if (m_built)
                fade(button, true);
        }
        button->setGeometry(int(std::lround((buttonSide + buttonSpacing) * double(index))), int(std::lround(rowTop)),
            int(buttonSide), int(buttonSide));
        buttons.push_back(button);
    }
    for (uikit::ChromeButton* gone : m_buttons) {
        gone->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without its name a fading button can't be found by the search above, so a plenix that
        // returns during the fade gets a new button rather than one about to be deleted.
        gone->setObjectName(QString());
        gone->clearFocus();
        // A button that is leaving must not hold or take the keyboard focus while it fades.
        gone->setFocusPolicy(Qt::NoFocus);
        fade(gone, false);
    }
    m_buttons = std::move(buttons);
    m_built = true;

    // The row ignores the pointer while a creation runs, and is disabled while the library
    // cannot switch for another reason.
    const bool temporary = m_library.hasTemporaryPlenix();
    m_row->setEnabled(m_library.canSelectPlenix() || temporary);
    m_row->setAttribute(Qt::WA_TransparentForMouseEvents, temporary || state.deletion.has_value());

    const QSize rowSize(int(std::ceil(rowWidth(items.size()))), int(stripHeight));
    // Sized before scrollToSelection() runs, which reads the widths of the row and the viewport.
    m_row->resize(rowSize);
    m_geometry = PlenixIslandSelectorGeometry::of(m_windowWidth, items.size());
    // Either missing plenixes or a missing theme empties the island; placeFrame() then gives it no
    // size.
    m_hasContent = !items.empty() && uikit::browserThemeRef(this).has_value();
    m_content->setVisible(m_hasContent);
    m_content->resize(int(std::lround(m_geometry.expandedWidth)), int(PlenixIslandSelectorGeometry::expandedHeight));
    // The top row: strip, separator and create button 4 apart, centred.
    const int strip = int(std::lround(m_geometry.stripWidth));
    // The strip and the 35 after it are centred as one block: a strip of 165 in a panel of 300
    // starts at (300 - 200) / 2 = 50.
    const int top = int(std::lround((m_geometry.expandedWidth - (m_geometry.stripWidth + 35)) / 2));
    m_viewport->setGeometry(top, 0, strip, int(stripHeight));
    m_separator->move(top + strip + 4, 0);
    m_create->setGeometry(top + strip + 11, int(std::lround(rowTop)), int(buttonSide), int(buttonSide));
    {
        // The configuration is read back and only isPresented changes, so the title, action and
        // other settings from the constructor stay.
        auto configuration = m_create->configuration();
        configuration.isPresented = state.creation.has_value();
        m_create->setConfiguration(std::move(configuration));
    }
    // Repeats the conditions that openCreation() checks and adds that no deletion may be open, so
    // the button isn't offered when a press would do nothing.
    m_create->setEnabled(m_themeOwner && m_library.session().canEdit() && !m_library.session().persistenceError.peek()
        && !state.deletion);
    const bool expanded = state.isExpanded();
    const auto& theme = uikit::browserThemeRef(this);
    m_identity->update({items, selectedIndex, m_geometry.bandWidth, theme, m_library.session().canEdit() && expanded,
        m_library.session().canDeletePlenix() && expanded});
    // While a swipe or a click switch runs the row stays; it follows the selection after.
    // The selection spring follows a switch that has just finished.
    const bool swipeActive = m_swipe.active.peek();
    // The build that first sees the swipe inactive lets the row glide to the selection; later
    // builds find m_swipeWasActive false and put it in place at once.
    if (!swipeActive)
        scrollToSelection(
            m_swipeWasActive && !state.reduceMotion ? std::optional(PlenixIslandMotion::selection()) : std::nullopt);
    m_swipeWasActive = swipeActive;
    if (selectedIndex) {
        m_dot->update({*selectedIndex, items.size()}, state.reduceMotion);
        m_dot->show();
        // Buttons made in this build lie above older children of the row, so the dot is lifted
        // over them again.
        m_dot->raise();
    } else {
        m_dot->hide();
    }
    updateSwipeTracking(items, selectedIndex);
    // The band may not have asked for the button (no selection), and a closed picker still shows.
    if (m_themeButton && !state.themePicker.isPresented && m_themeButton->selector())
        m_themeButton->setPicker(m_themeButton->picker());
    // Comes after the geometry and m_hasContent are set, because it ends in placeFrame() and
    // placeBand(), which use both.
    expand(expanded);
    // Emitted last and only when the picker's state differs from the one last announced, so a
    // listener finds the island fully built.
    if (std::exchange(m_pickerShown, state.themePicker.isPresented) != state.themePicker.isPresented)
        emit themePickerChanged();
}

// Replaces any earlier tracking. It is brought up to date at once, since no build may follow soon.
void PlenixIsland::trackSwipes(ChromeScrollHost& host)
{
    m_tracking = std::make_unique<PlenixSwipeTracking>(&host, false, nullptr, this);
    m_tracking->view()->setGeometry(rect());
    updateSwipeTracking(m_library.navigationItems(), m_library.selectedPlenixIndex());
}

void PlenixIsland::stopTrackingSwipes()
{
    m_tracking.reset();
}

void PlenixIsland::updateSwipeTracking(const std::vector<PlenixNavigationItem>& items,
    std::optional<std::size_t> selectedIndex)
{
    if (!m_tracking)
        return;
    // Each report is handled with the catalogue, selection and width of this build.
    m_tracking->update(m_state->canSwipe(),
        [this, items, selectedIndex, width = m_geometry.bandWidth](const PlenixSwipeAction& action) {
        m_state->handleSwipe(action, items, selectedIndex, width, uptime());
    });
}

// Announces the island's size only when it differs from the last one published, because
// placeFrame() calls this at each step of a motion and in each build. Without content the value
// stays at its default, which withdraws the region.
void PlenixIsland::publishRegion()
{
    PlenixIslandRegionKey::Value next;
    if (m_hasContent)
        PlenixIslandRegionKey::reduce(next, PlenixIslandWindowRegion {double(width()), double(height())});
    if (next == m_region)
        return;
    m_region = next;
    emit regionChanged();
}

} // namespace plenix::island
