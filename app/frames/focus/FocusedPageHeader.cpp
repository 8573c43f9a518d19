/*
 * Draws the title row above a focused page and keeps it in step with its frame. Observed frame
 * values, hover, focus, theme and motion changes lead to refresh(), which reads the state again,
 * sets texts, buttons and loading visuals, and ends in layoutRow(). At rest a plain title shows;
 * when revealed, a copy button and a clickable title take its place. While the page loads, a
 * backdrop shows progress and a shimmer cuts into the plain title unless motion is reduced.
 * Commands go through a weakly held model, so they do nothing once it is gone.
 */
#include "app/frames/focus/FocusedPageHeader.h"

#include "app/frames/actions/FrameActions.h"
#include "app/frames/header/LoadingVisuals.h"
#include "app/uikit/AccessibleFactory.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/ChromeContentArtwork.h"
#include "app/uikit/ChromeTemplateImage.h"
#include "app/uikit/ThemeQt.h"
#include "app/window/ShortcutLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace plenix::frames {

namespace {

using window::WebNavigationAction;

using uikit::TemplateGlyph;

// FrameMinimize lives in the focus folder and other names in the header folder, so "FrameCopyURL"
// becomes ":/frames/header/FrameCopyURL.svg".
QString assetPath(const QString& asset)
{
    return asset == QStringLiteral("FrameMinimize") ? QStringLiteral(":/frames/focus/FrameMinimize.svg")
                                                    : QStringLiteral(":/frames/header/%1.svg").arg(asset);
}

QColor role(const themes::ResolvedTheme& theme, themes::ThemeRole which)
{
    return uikit::toQColor(uikit::roleColor(theme.content, which));
}

} // namespace

QImage shimmeredTitle(const QImage& title, const QImage& shimmer)
{
    // The band's picture takes its alpha out of the title's.
    QImage cut = title.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&cut);
    // DestinationOut multiplies the title by one minus the shimmer's alpha and ignores its colour.
    // Where the shimmer's alpha is 0.25, three quarters of the title remains. Both pictures need
    // the same size and pixel ratio to line up.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(0, 0, shimmer);
    return cut;
}

// The plain title at rest: drawn into a picture that the shimmer cuts while the page loads.
class FocusPlainTitle final : public QLabel {
public:
    explicit FocusPlainTitle(QWidget* parent)
        : QLabel(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // One repaint every 33 ms is about 30 a second. The timer runs only while a shimmer is
        // set, so a title at rest costs nothing.
        m_tick.setInterval(33);
        connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    void setShimmer(WebFrameShimmer* shimmer)
    {
        // The pointer is borrowed: the header creates and deletes the shimmer, and must pass the
        // new value or null here before the label paints again.
        m_shimmer = shimmer;
        if (shimmer)
            m_tick.start();
        else
            m_tick.stop();
        update();
    }
    WebFrameShimmer* shimmer() const { return m_shimmer; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_shimmer) {
            QLabel::paintEvent(event);
            return;
        }
        const qreal scale = devicePixelRatioF();
        // The picture is made in device pixels: a 200 by 40 label at scale 2 gets 400 by 80.
        // Setting the ratio on it lets the drawing below keep using label coordinates.
        QImage title(size() * scale, QImage::Format_ARGB32_Premultiplied);
        title.setDevicePixelRatio(scale);
        title.fill(Qt::transparent);
        {
            // The inner scope ends this painter, so the title is complete before it is cut.
            QPainter painter(&title);
            painter.setFont(font());
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect(), int(alignment()), text());
        }
        // The shimmer widget stays hidden and serves as a source for a picture, so it takes the
        // label's size here, at each paint, instead of from a layout.
        m_shimmer->resize(size());
        QImage band(size() * scale, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(scale);
        band.fill(Qt::transparent);
        // DrawWindowBackground is left out on purpose: a background's alpha would be cut out of
        // the title along with the band.
        m_shimmer->render(&band, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(this);
        painter.drawImage(0, 0, shimmeredTitle(title, band));
    }

private:
    WebFrameShimmer* m_shimmer = nullptr;
    QTimer m_tick;
};

namespace {

class FocusTitleAccessible final : public QAccessibleWidget {
public:
    explicit FocusTitleAccessible(uikit::ChromeButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    // The casts hold because the factory builds this object for FocusTitleButton alone.
    FocusedPageHeader* header() const { return static_cast<FocusTitleButton*>(widget())->header(); }
    QString text(QAccessible::Text t) const override
    {
        // The name comes from the configuration, where refresh() puts plain text, as the visible
        // label holds HTML.
        if (t == QAccessible::Name)
            return static_cast<uikit::ChromeButton*>(widget())->configuration().title;
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    // The label inside the button is kept out of the accessibility tree, so the title is not
    // offered a second time as a child.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* focusTitleFactory(const QString& className, QObject* object)
{
    // Qt asks its factories by class name. Null for other classes leaves them to the next factory,
    // and the name must follow the class if it is renamed or moved to another namespace.
    if (className == QLatin1String("plenix::frames::FocusTitleButton") && object->isWidgetType())
        return new FocusTitleAccessible(static_cast<uikit::ChromeButton*>(object));
    return nullptr;
}

} // namespace

FocusTitleButton::FocusTitleButton(Configuration configuration, QWidget* label, FocusedPageHeader* header)
    : ChromeButton(std::move(configuration), label, header)
    , m_header(header)
{
}

// The children are created first, then the subscriptions, then the first refresh(), which touches
// nearly all of them. A new child that refresh() or layoutRow() uses must exist before that point.
FocusedPageHeader::FocusedPageHeader(window::BrowserModel& model, std::shared_ptr<window::FramePresentation> frame,
    themes::ResolvedTheme theme, bool reduced, FocusedPageHeaderActions actions, QWidget* parent)
    : QWidget(parent)
    , m_model(model.weak_from_this())
    , m_frame(std::move(frame))
    , m_theme(std::move(theme))
    , m_reduced(reduced)
    , m_actions(std::move(actions))
{
    uikit::installAccessibleFactory(focusTitleFactory);
    setObjectName(QStringLiteral("webpage.focusHeader"));
    setFixedHeight(height);
    setAttribute(Qt::WA_Hover);

    m_backdrop = new FocusLoadingBackground({uikit::toQColor(m_theme.webFrameLoadingFill()),
                                                uikit::toQColor(m_theme.webFrameLoadingEdge())},
        m_reduced, this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->hide();

    m_favicon = new uikit::ChromeContentArtwork(m_frame->favicon(), uikit::ChromeContentArtworkSize::caption, this);
    m_favicon->setTheme(m_theme);
    m_plainTitle = new FocusPlainTitle(this);
    QFont plain = m_plainTitle->font();
    plain.setPixelSize(14);
    m_plainTitle->setFont(plain);

    const QString copyHelp = QStringLiteral("Copy URL (%1)")
                                 .arg(QString::fromStdString(window::displayLabel(
                                     QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C))));
    m_copy = iconButton(QStringLiteral("Copy URL"), QStringLiteral("FrameCopyURL"),
        QStringLiteral("webpage.focus.copyURL"), copyHelp, [this] {
            // The address is asked for again at the click, as the frame may have lost it since the
            // button was enabled.
            if (m_actions.copyURL && m_frame->copyAddress())
                m_actions.copyURL();
        });

    uikit::ChromeButton::Configuration title;
    title.identifier = QStringLiteral("webpage.focusTitle");
    title.variant = uikit::ChromeButtonVariant::ghost;
    title.size = uikit::ChromeButtonSize::large;
    title.layout = uikit::ChromeButtonStyle::Layout::frameTitle;
    title.showsHelp = true;
    title.tooltip =
        QStringLiteral("Open Location… (%1)")
            .arg(QString::fromStdString(window::displayLabel(QKeyCombination(Qt::ControlModifier, Qt::Key_L))));
    title.action = [this] {
        if (m_actions.editLocation)
            m_actions.editLocation();
    };
    m_titleLabel = new QLabel;
    m_titleLabel->setTextFormat(Qt::RichText);
    m_titleLabel->setContentsMargins(5, 0, 5, 0);
    m_title = new FocusTitleButton(std::move(title), m_titleLabel, this);
    m_title->setObjectName(QStringLiteral("webpage.focusTitle"));

    const auto navigation = [this](WebNavigationAction action) {
        // One name drives the title, picture and identifier: "Back" gives the asset "FrameBack"
        // and the identifier "webpage.focus.back". Changing a navigation title therefore also
        // changes which picture is looked up.
        const QString name = navigationTitle(action);
        return iconButton(name, QStringLiteral("Frame") + name, QStringLiteral("webpage.focus.") + name.toLower(),
            QString::fromStdString(window::help(action)), [this, action] { navigate(action); });
    };
    m_back = navigation(WebNavigationAction::back);
    m_forward = navigation(WebNavigationAction::forward);
    m_return = iconButton(QStringLiteral("Return to Plenix"), QStringLiteral("FrameMinimize"),
        QStringLiteral("webpage.minimize"), QStringLiteral("Return to Plenix"), [this] {
            if (const auto model = m_model.lock())
                model->bridge().returnToPlenixFittingSwitchedTab(true);
        });
    // This button starts as reload; refresh() turns it into whatever the frame's load action is.
    m_load = navigation(WebNavigationAction::reload);
    m_divider = new QWidget(this);
    m_divider->setFixedSize(1, 15);
    m_divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_actionsButton = iconButton(QStringLiteral("Tab actions"), QStringLiteral("FrameActions"),
        QStringLiteral("webpage.focusActions"), QStringLiteral("Tab actions"), [this] { openActions(); });

    // Focus on either of these keeps the row revealed, so eventFilter() must hear of their focus
    // changes.
    for (QWidget* control : {static_cast<QWidget*>(m_copy), static_cast<QWidget*>(m_title)})
        control->installEventFilter(this);
    // The capture control is optional: the callback may be missing or return null, and the layout
    // then leaves no room for it.
    if (m_actions.captureControl)
        m_capture = m_actions.captureControl(m_frame->id(), this);
    // The badge's width follows its frame's sharing; the row makes room for it.
    if (m_capture)
        m_capture->installEventFilter(this);
    for (const library::ObservableBase* value : std::initializer_list<const library::ObservableBase*> {&m_frame->state,
             &m_frame->pageTitle, &m_frame->name, &m_frame->displayedDomain, &m_frame->documentAddress,
             &m_frame->progress, &m_frame->liveFavicon, &m_frame->navigation, &m_frame->closing, &m_frame->removed,
             &m_frame->pixelsReady, &m_frame->awaitingDocumentPixels, &m_frame->savedCaption, &m_frame->content})
        m_observations.push_back(value->subscribe([this] { refresh(); }));
    // The starting offset is set directly, so the first layout is in place without an animation.
    m_shownLeading = contentLeading();
    refresh();
}

FocusedPageHeader::~FocusedPageHeader() = default;

uikit::ChromeButton* FocusedPageHeader::iconButton(const QString& title, const QString& asset,
    const QString& identifier, const QString& help, std::function<void()> action)
{
    uikit::ChromeButton::Configuration configuration;
    configuration.title = title;
    configuration.identifier = identifier;
    configuration.variant = uikit::ChromeButtonVariant::ghost;
    configuration.size = uikit::ChromeButtonSize::large;
    configuration.showsHelp = true;
    configuration.tooltip = help;
    configuration.action = std::move(action);
    auto* button = new uikit::ChromeButton(std::move(configuration), new TemplateGlyph(assetPath(asset)), this);
    button->setObjectName(identifier);
    button->setProperty("asset", asset);
    return button;
}

uikit::ChromeButton* FocusedPageHeader::button(const QString& identifier) const
{
    // The load button's identifier follows its action, so it is found under the current one only.
    // An unknown identifier gives null.
    for (uikit::ChromeButton* control :
        {m_copy, static_cast<uikit::ChromeButton*>(m_title), m_back, m_forward, m_return, m_load, m_actionsButton})
        if (control->objectName() == identifier)
            return control;
    return nullptr;
}

void FocusedPageHeader::setTheme(themes::ResolvedTheme theme)
{
    if (m_theme == theme)
        return;
    m_theme = std::move(theme);
    m_favicon->setTheme(m_theme);
    refresh();
}

void FocusedPageHeader::setReduced(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    // The backdrop's shimmer is made for the motion setting it starts with.
    delete m_backdrop;
    // A new child is stacked above its siblings and is hidden here. The refresh() below restores
    // its visibility and progress, and layoutRow() lowers it behind the controls.
    m_backdrop = new FocusLoadingBackground({uikit::toQColor(m_theme.webFrameLoadingFill()),
                                                uikit::toQColor(m_theme.webFrameLoadingEdge())},
        m_reduced, this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->hide();
    refresh();
}

void FocusedPageHeader::setWindowControlsWidth(double width)
{
    if (m_windowControlsWidth == width)
        return;
    // The width is stored first because contentLeading() and revealed() both read it. Going from 0
    // to 70 moves the target from 12 to 82.
    m_windowControlsWidth = width;
    const double to = contentLeading();
    if (m_leadingMotion)
        m_leadingMotion->stop();
    if (m_reduced || !isVisible()) {
        m_shownLeading = to;
    } else {
        // An ease-out of 0.15 s, as the window buttons reveal.
        auto* motion = new QVariantAnimation(this);
        // Starting from the offset shown now, not from the old target, avoids a jump when the
        // width changes during a running motion.
        motion->setStartValue(m_shownLeading);
        motion->setEndValue(to);
        motion->setDuration(150);
        motion->setEasingCurve(QEasingCurve::OutCubic);
        connect(motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shownLeading = value.toDouble();
            // A step moves the row without a full refresh(), as texts and button states do not
            // depend on the offset.
            layoutRow();
        });
        m_leadingMotion = motion;
        motion->start(QAbstractAnimation::DeleteWhenStopped);
    }
    refresh();
}

void FocusedPageHeader::setVoiceOver(bool running)
{
    if (m_voiceOver == running)
        return;
    m_voiceOver = running;
    refresh();
}

bool FocusedPageHeader::revealed() const
{
    // A focused copy or title button keeps the pair shown. Otherwise a keyboard user would lose
    // the control being used as soon as the pointer left.
    const bool identityFocus = m_copy->hasFocus() || m_title->hasFocus();
    return m_hovering || m_windowControlsWidth > 0 || identityFocus || m_voiceOver;
}

bool FocusedPageHeader::loading() const
{
    return m_frame->loadAction() == WebNavigationAction::stop || m_frame->showsLoadingStatus();
}

double FocusedPageHeader::contentLeading() const
{
    return m_windowControlsWidth + 12;
}

bool FocusedPageHeader::titleShimmers() const
{
    return static_cast<FocusPlainTitle*>(m_plainTitle)->shimmer() != nullptr;
}

void FocusedPageHeader::navigate(WebNavigationAction action)
{
    const auto model = m_model.lock();
    // Checked again at the click, since the frame may have changed since refresh() enabled the
    // button. If any condition fails, the command is dropped silently.
    if (!model || !model->isCurrent(*m_frame) || !m_frame->hasDetachedHeader() || !m_frame->supports(action))
        return;
    model->cancelLinkReveal();
    model->command(static_cast<std::uint32_t>(action), *m_frame, true);
}

void FocusedPageHeader::openActions()
{
    const auto model = m_model.lock();
    if (!model)
        return;
    auto* menu = new QMenu(this);
    // Each opening builds a new menu that deletes itself on closing, so its items reflect the
    // frame at that moment. popup() returns at once, so nothing after it may assume a choice was
    // made.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FrameActionItems {m_actions.allowsBranchEditing && m_actions.allowsBranchEditing(), *model, m_frame,
        m_actions.inspect, m_actions.tidyBranch}
        .addTo(*menu);
    menu->popup(m_actionsButton->mapToGlobal(QPoint(0, m_actionsButton->height())));
}

void FocusedPageHeader::refresh()
{
    // The tab model's navigation state of the frame decides back, forward and stop too.
    if (const auto& navigation = m_frame->navigation.peek(); navigation != m_watchedNavigation.lock()) {
        // These subscriptions are replaced only when the frame gets another navigation object. A
        // change within the same object comes back through refresh() and leaves them alone. The
        // object is remembered weakly, so the header does not keep it alive.
        m_navigationObservations.clear();
        m_watchedNavigation = navigation;
        if (navigation)
            for (const library::ObservableBase* value :
                std::initializer_list<const library::ObservableBase*> {&navigation->canBack, &navigation->canForward,
                    &navigation->acquiring})
                m_navigationObservations.push_back(value->subscribe([this] { refresh(); }));
    }
    const QString title = QString::fromStdString(m_frame->captionTitle());
    const QString domain = QString::fromStdString(m_frame->captionDomain());
    m_plainTitle->setText(title);
    QPalette plain = m_plainTitle->palette();
    plain.setColor(QPalette::WindowText, role(m_theme, themes::ThemeRole::textPrimary));
    m_plainTitle->setPalette(plain);
    // The label reads HTML, so title and domain are escaped: "A < B" must go in as "A &lt; B", or
    // markup in a page's title would be interpreted. An empty domain drops the slash too.
    m_titleLabel->setText(QStringLiteral("<span style='font-size:13px;font-weight:500;color:%1'>%2</span>")
                              .arg(role(m_theme, themes::ThemeRole::textPrimary).name(), title.toHtmlEscaped())
        + (domain.isEmpty()
                ? QString()
                : QStringLiteral("&nbsp;&nbsp;<span style='font-size:13px;color:%1'>/ %2</span>")
                      .arg(role(m_theme, themes::ThemeRole::textSecondary).name(), domain.toHtmlEscaped())));
    // The configuration is copied, changed and set back, which keeps the button's action,
    // identifier and tooltip.
    auto configuration = m_title->configuration();
    configuration.title = domain.isEmpty() ? title : title + QStringLiteral(" / ") + domain;
    m_title->setConfiguration(configuration);
    m_favicon->setSource(m_frame->favicon());

    m_copy->setEnabled(m_frame->copyAddress().has_value());
    m_back->setEnabled(m_frame->supports(WebNavigationAction::back));
    m_forward->setEnabled(m_frame->supports(WebNavigationAction::forward));
    const WebNavigationAction load = m_frame->loadAction();
    const QString loadName = navigationTitle(load);
    auto loadConfiguration = m_load->configuration();
    // refresh() runs on each progress change, so the button is rebuilt only when its action's name
    // differs. Name, tooltip, picture and action change together.
    if (loadConfiguration.title != loadName) {
        loadConfiguration.title = loadName;
        loadConfiguration.identifier = QStringLiteral("webpage.focus.") + loadName.toLower();
        loadConfiguration.tooltip = QString::fromStdString(window::help(load));
        // The action is captured by value, so a click sends what the button was showing, even if
        // the frame's load action has changed since.
        loadConfiguration.action = [this, load] { navigate(load); };
        m_load->setConfiguration(loadConfiguration);
        m_load->setLabel(new TemplateGlyph(assetPath(QStringLiteral("Frame") + loadName)));
        m_load->setObjectName(loadConfiguration.identifier);
    }
    m_load->setEnabled(m_frame->supports(load));

    // The plain title and the copy and title pair occupy the same space, so exactly one side is
    // visible.
    const bool shown = revealed();
    m_plainTitle->setVisible(!shown);
    m_copy->setVisible(shown);
    m_title->setVisible(shown);

    const bool busy = loading();
    m_backdrop->setVisible(busy);
    if (busy)
        m_backdrop->setProgress(m_frame->progress.peek());
    auto* plainTitle = static_cast<FocusPlainTitle*>(m_plainTitle);
    const bool shimmers = busy && !m_reduced;
    if (shimmers && !m_shimmer) {
        // The label uses only the alpha of what this widget draws, so the black is never seen. It
        // is hidden because it would otherwise paint itself over the row.
        m_shimmer = new WebFrameShimmer(Qt::transparent, QColor::fromRgbF(0, 0, 0, 0.288f), this);
        m_shimmer->hide();
    } else if (!shimmers && m_shimmer) {
        // The label still holds the old pointer here; the setShimmer() call below replaces it
        // before any paint can happen.
        delete m_shimmer;
        m_shimmer = nullptr;
    }
    plainTitle->setShimmer(m_shimmer);
    layoutRow();
    update();
}

// Places the row from both ends and gives the title what is left. With a width of 800, an offset
// of 12, a 16-point icon and no capture control, the trailing side starts at 786 and the back
// button lands at 619. The title starts at 37 and gets 619 - 8 - 37 = 574.
void FocusedPageHeader::layoutRow()
{
    const int leading = int(std::lround(m_shownLeading));
    const int trailing = width() - 14;
    const int middle = height / 2;
    m_backdrop->setGeometry(rect());
    // Repeated at each layout because setReduced() may have put a new backdrop on top.
    m_backdrop->lower();
    int x = leading;
    m_favicon->adjustSize();
    // Without a valid size hint the icon still takes 16 by 16, so the title's start stays defined.
    const QSize icon = m_favicon->sizeHint().isValid() ? m_favicon->sizeHint() : QSize(16, 16);
    m_favicon->setGeometry(x, middle - icon.height() / 2, icon.width(), icon.height());
    x += icon.width() + 9;
    // The trailing controls, right to left.
    int right = trailing;
    const auto place = [&](QWidget* control, int side) {
        // The running edge moves left before the control is set, so the order of the calls is the
        // order on screen from right to left.
        right -= side;
        control->setGeometry(right, middle - side / 2, side, side);
    };
    place(m_actionsButton, 32);
    right -= 3;
    right -= 1;
    m_divider->setGeometry(right, middle - 7, 1, 15);
    right -= 3;
    place(m_load, 32);
    place(m_return, 32);
    place(m_forward, 32);
    place(m_back, 32);
    if (m_capture) {
        right -= 2;
        // The capture control keeps its own width. At 60 wide, in the example above, its left edge
        // is 619 - 2 - 60 = 557, and the title gets 512.
        const int side = m_capture->width();
        right -= side;
        m_capture->move(right, middle - m_capture->height() / 2);
    }
    const int available = std::max(0, right - 8 - x);
    m_plainTitle->setGeometry(x, 0, available, height);
    m_copy->setGeometry(x, middle - 16, 32, 32);
    // The copy button takes 32 of the space. With 24 available the result is -8, which the next
    // line raises to 0, so a narrow header never sets a negative width.
    const int titleWidth = std::min(available - 32, std::max(0, m_title->sizeHint().width()));
    m_title->setGeometry(x + 32, middle - 16, std::max(0, titleWidth), 32);
}

void FocusedPageHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

void FocusedPageHeader::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    refresh();
}

void FocusedPageHeader::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    refresh();
}

bool FocusedPageHeader::eventFilter(QObject* watched, QEvent* event)
{
    // A width change of the capture control moves its neighbours but alters no state, so a layout
    // is enough.
    if (watched == m_capture && event->type() == QEvent::Resize) {
        layoutRow();
        return QWidget::eventFilter(watched, event);
    }
    // The filter runs before the control has handled the event, and refresh() may hide that very
    // control. Waiting for the next turn of the event loop lets the focus change finish first.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        QTimer::singleShot(0, this, [this] { refresh(); });
    return QWidget::eventFilter(watched, event);
}

void FocusedPageHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), uikit::toQColor(m_theme.webFrameSurface()));
    // The divider widget only holds the place; the line itself is painted here, so it takes the
    // theme's colour at each repaint.
    painter.fillRect(m_divider->geometry(), uikit::toQColor(m_theme.iconButton.divider));
}

std::vector<QString> FocusedPageHeader::accessibilityActions() const
{
    std::vector<QString> names;
    // A command is a function asked on each call, so the list follows the present state. Those
    // that are missing, give no value or are disabled are left out.
    const auto offer = [&](const QString& name, const auto& command) {
        if (!command)
            return;
        const auto value = command();
        if (value && value->isEnabled)
            names.push_back(name);
    };
    offer(QStringLiteral("Show Bookmarks Dock"), m_actions.showBookmarks);
    offer(QStringLiteral("Show Tab Bar"), m_actions.showTabs);
    offer(QStringLiteral("Show Downloads"), m_actions.showDownloads);
    return names;
}

void FocusedPageHeader::performAccessibilityAction(const QString& name)
{
    // These names must match the ones offered in accessibilityActions() exactly. Any other name
    // picks an empty function and ends at the check below.
    const auto& command = name == QStringLiteral("Show Bookmarks Dock") ? m_actions.showBookmarks
        : name == QStringLiteral("Show Tab Bar")                        ? m_actions.showTabs
        : name == QStringLiteral("Show Downloads")                      ? m_actions.showDownloads
                                                                        : decltype(m_actions.showTabs) {};
    if (!command)
        return;
    // The command is looked up again because it may have been disabled or withdrawn since its name
    // was offered.
    if (const auto value = command(); value && value->isEnabled && value->perform)
        value->perform();
}

namespace {

QStringList FocusTitleAccessible::actionNames() const
{
    QStringList names;
    for (const QString& name : header()->accessibilityActions())
        names.push_back(name);
    return names;
}

void FocusTitleAccessible::doAction(const QString& name)
{
    // Names go to the header unchecked, which ignores those it does not know.
    header()->performAccessibilityAction(name);
}

} // namespace

} // namespace plenix::frames
