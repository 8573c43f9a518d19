/*
 * Shows the profile settings as a window-modal sheet centred over a content widget, with a section
 * list on one side and the selected section's pane on the other. The selected section in
 * ProfileSettings drives everything: clicks, arrow keys and Done only call select(), and its
 * sectionChanged signal then updates the dialog and opens or closes the sheet. Having a section
 * means open, having none means closed. The dialog derives its sizes from the content's size and
 * its colours from the theme or palette, and swaps panes with a cross-fade. The sheet object
 * outlives each dialog it presents and can present again.
 */
#include "app/settings/ProfileSettingsSheet.h"

#include "app/settings/CookieSettingsSheet.h"
#include "app/settings/PasswordImportPane.h"
#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/SettingsMotion.h"
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ChromeDialog.h"
#include "app/uikit/ChromeFloatingSurface.h"
#include "app/uikit/ViewEnvironment.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace plenix::settings {

namespace {

using Section = ProfileSettings::Section;

constexpr int rowHeight = 38;
constexpr double rowRadius = 10;

QFrame* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// An empty gap whose height is assigned by applyMetrics(), so it can change with the window size.
QWidget* spacer(QWidget* parent)
{
    auto* space = new QWidget(parent);
    space->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return space;
}

// The rows of the sidebar: one per listed section, its title the section's raw value.
class SectionListModel final : public QAbstractListModel {
public:
    // Carries the section as an int, which lets the delegate and the click handler recover it from
    // an index without knowing the row order.
    static constexpr int sectionRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;
    void setSections(std::vector<Section> sections)
    {
        // A model reset makes the view drop its current row and selection, so an unchanged list is
        // left alone. After a real reset refreshSections() calls refreshDisplayed() to set the
        // current row again.
        if (sections == m_sections)
            return;
        beginResetModel();
        m_sections = std::move(sections);
        endResetModel();
    }
    const std::vector<Section>& sections() const { return m_sections; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat: rows exist only under the invalid root index.
        return parent.isValid() ? 0 : int(m_sections.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_sections.size()))
            return {};
        const Section section = m_sections[std::size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return ProfileSettings::rawValue(section);
        if (role == sectionRole)
            return int(section);
        return {};
    }

private:
    std::vector<Section> m_sections;
};

// Paints a row: the title, the selection fill behind the selected row and, while the list has
// the focus, the focus ring over it.
class SectionDelegate final : public QStyledItemDelegate {
public:
    // Keeps a reference to the dialog, which must outlive the delegate; it does, as the delegate
    // is a child of the dialog's list.
    SectionDelegate(ProfileSettingsDialog& dialog, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_dialog(dialog)
    {
    }

    // Selection comes from the dialog's displayed section and not from the view's selection state
    // in `option`. A change of section, focus, colour or metrics therefore shows only once the
    // viewport is repainted, which the dialog and the list request themselves.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto section = Section(index.data(SectionListModel::sectionRole).toInt());
        const bool selected = section == m_dialog.displayedSection();
        const ProfileSettingsColors colors = m_dialog.colors();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect);
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(row, rowRadius, rowRadius);
            painter->fillPath(fill, colors.selectionFill);
            if (m_dialog.sectionList()->hasFocus()) {
                // Stroked inside the edge: the path is inset by half the line.
                QPen ring(colors.focusRing, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                ring.setMiterLimit(10);
                painter->setPen(ring);
                painter->setBrush(Qt::NoBrush);
                // The radius shrinks along with the inset, 10 to 9, so the ring's curve stays
                // concentric with the fill's corner.
                painter->drawRoundedRect(row.adjusted(1, 1, -1, -1), rowRadius - 1, rowRadius - 1);
            }
        }
        painter->setFont(settingsFont(15, selected ? QFont::DemiBold : QFont::Normal));
        painter->setPen(selected ? colors.title : colors.description);
        const int padding = m_dialog.metrics().rowTitlePadding;
        painter->drawText(option.rect.adjusted(padding, 0, -padding, 0), Qt::AlignLeft | Qt::AlignVCenter,
            index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Every row has the same height, which the list depends on when it turns on uniform item
        // sizes.
        return {option.rect.width(), rowHeight};
    }

private:
    ProfileSettingsDialog& m_dialog;
};

// The cast is valid because the dialog's constructor gives the list a SectionListModel and nothing
// here replaces it.
SectionListModel* listModel(const QListView* list)
{
    return static_cast<SectionListModel*>(list->model());
}

} // namespace

// Leaves a margin around the sheet and caps its size. A 1200 by 800 window gives 944 by 608; a 700
// by 500 one gives 676 by 468, which is compact (below 720) but keeps labels beside their controls
// (not below 620). A window under 24 wide or 32 high gives a negative size, which applyMetrics()
// clamps.
ProfileSettingsMetrics ProfileSettingsMetrics::of(QSizeF windowSize)
{
    ProfileSettingsMetrics metrics;
    metrics.width = std::min(windowSize.width() - 24, 944.0);
    metrics.height = std::min(windowSize.height() - 32, 608.0);
    metrics.compact = metrics.width < 720;
    metrics.compactFields = metrics.width < 620;
    const bool c = metrics.compact;
    metrics.sidebarWidth = c ? 148 : 224;
    metrics.sidebarHorizontalPadding = c ? 6 : 14;
    metrics.sidebarTopPadding = c ? 16 : 32;
    metrics.rowTitlePadding = c ? 8 : 12;
    metrics.detailHorizontalPadding = c ? 16 : 40;
    metrics.detailTopPadding = c ? 16 : 32;
    metrics.detailBottomPadding = c ? 12 : 24;
    metrics.spaceBelowHeader = c ? 12 : 22;
    metrics.spaceAbovePane = c ? 12 : 24;
    return metrics;
}

ProfileSettingsColors ProfileSettingsColors::of(const std::optional<themes::ResolvedTheme>& theme,
    const QPalette& palette)
{
    ProfileSettingsColors colors;
    // Without a theme the sidebar background and colour scheme are not assigned: the sidebar is
    // then not filled, and the sheet keeps the palette it has.
    if (!theme) {
        colors.title = uikit::resolveStyleColor(uikit::PlatformColor::primaryForeground, palette);
        colors.description = uikit::resolveStyleColor(uikit::PlatformColor::secondaryForeground, palette);
        // Reading the active group explicitly keeps the fill the same when the window loses
        // activation.
        colors.selectionFill = palette.color(QPalette::Active, QPalette::Highlight);
        colors.focusRing = uikit::resolveStyleColor(uikit::PlatformColor::accent, palette);
        return colors;
    }
    const bool dark = theme->input.mode == themes::ThemeMode::dark;
    colors.title = uikit::toQColor(theme->dialog.title);
    colors.description = uikit::toQColor(theme->dialog.description);
    colors.selectionFill = dark ? uikit::toQColor(uikit::roleColor(theme->content, themes::ThemeRole::selected))
                                : uikit::toQColor(theme->actionButton.secondaryHover);
    colors.focusRing = uikit::toQColor(uikit::roleColor(theme->content, themes::ThemeRole::focus));
    if (dark) {
        // A dark theme always yields a sidebar colour here; a light one does so only if its scale
        // has the faint background step. Otherwise the dialog's surface shows through the sidebar.
        colors.sidebarBackground = uikit::toQColor(uikit::roleColor(theme->content, themes::ThemeRole::chrome));
    } else if (const auto faint =
                   theme->foundations.color(themes::ThemeScaleFamily::backgroundDark, themes::ThemeEmphasis::faint)) {
        colors.sidebarBackground = uikit::toQColor(faint->display);
    }
    colors.colorScheme = theme->input.mode;
    return colors;
}

QString sectionDescription(Section section)
{
    // There is no default case; a value that matches none of the cases falls through to the empty
    // string below.
    switch (section) {
    case Section::cookies:
        return QStringLiteral("Review and remove cookies stored by sites in this profile.");
    case Section::passwords:
        return QStringLiteral("Bring saved logins from another browser into this profile.");
    case Section::sitePermissions:
        return QStringLiteral("Manage camera and microphone access for individual sites.");
    case Section::usageStats:
        return QStringLiteral("Choose whether to share basic usage information with Plenix.");
    case Section::updates:
        return QStringLiteral("Choose when Plenix checks for and installs browser updates.");
    }
    return {};
}

ProfileSettingsSectionList::ProfileSettingsSectionList(ProfileSettingsDialog& dialog)
    : QListView(&dialog)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("settings.sections"));
    setAccessibleName(tr("Settings sections"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row for all, which is correct as long as the delegate's height is
    // constant.
    setUniformItemSizes(true);
    // One point around every row: two between rows and, with the margin, two at the edges.
    setSpacing(1);
    setViewportMargins(1, 1, 1, 1);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// Moves the selected section by one, with Right acting as Down and Left as Up. The list does not
// move its own current row; the dialog does that when sectionChanged arrives. Other keys go to
// QListView.
void ProfileSettingsSectionList::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    // A local copy, which the iterators below point into for the rest of the function.
    const auto sections = m_dialog.sections();
    ProfileSettings* settings = m_dialog.settings();
    const auto selected = settings ? settings->section() : std::nullopt;
    const auto at = selected ? std::find(sections.begin(), sections.end(), *selected) : sections.end();
    // With no settings, no selection or a section that is not listed there is nothing to step
    // from, and ignoring the event lets a parent widget have the key.
    if (at == sections.end()) {
        event->ignore();
        return;
    }
    const auto target = (at - sections.begin()) + step;
    // There is no wrapping. With three sections, Down on the last gives target 3 and Up on the
    // first gives -1; neither selects anything, yet the key still counts as handled.
    if (target >= 0 && target < std::ptrdiff_t(sections.size()))
        settings->select(sections[std::size_t(target)]);
    event->accept();
}

// The focus ring belongs to the displayed section's row, and the delegate draws it by asking
// whether the list has focus. A repaint on gaining and losing focus makes it appear and disappear.
void ProfileSettingsSectionList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void ProfileSettingsSectionList::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

ProfileSettingsDialog::ProfileSettingsDialog(ProfileSettings* settings, SitePermissionsPane sitePermissions,
    QSizeF windowSize, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_sitePermissions(std::move(sitePermissions))
    , m_windowSize(windowSize)
{
    setObjectName(QStringLiteral("settings.dialog"));
    setAccessibleName(tr("Profile Settings"));
    setWindowTitle(tr("Settings"));
    setFont(settingsFont(15, QFont::Normal));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("settings.sidebar"));
    m_sidebarColumn = new QVBoxLayout(m_sidebar);
    m_sidebarColumn->setSpacing(20);
    m_heading = new QLabel(tr("Settings"), m_sidebar);
    m_heading->setFont(settingsFont(20, QFont::DemiBold));
    m_heading->setContentsMargins(12, 0, 0, 0);
    m_heading->setAccessibleName(m_heading->text());
    m_sidebarColumn->addWidget(m_heading);
    m_list = new ProfileSettingsSectionList(*this);
    // Neither setModel() nor setItemDelegate() takes ownership, so both objects get the list as
    // parent to be destroyed with it.
    m_list->setModel(new SectionListModel(m_list));
    m_list->setItemDelegate(new SectionDelegate(*this, m_list));
    m_sidebarColumn->addWidget(m_list, 1);
    row->addWidget(m_sidebar);
    row->addWidget(divider(this, Qt::Vertical));

    m_detail = new QWidget(this);
    m_detailColumn = new QVBoxLayout(m_detail);
    m_detailColumn->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    m_title = new QLabel(m_detail);
    m_title->setObjectName(QStringLiteral("settings.title"));
    m_title->setFont(settingsFont(22, QFont::DemiBold));
    m_title->setTextFormat(Qt::PlainText);
    m_description = new QLabel(m_detail);
    m_description->setObjectName(QStringLiteral("settings.description"));
    m_description->setFont(settingsFont(15, QFont::Normal));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    header->addWidget(m_title);
    header->addWidget(m_description);
    m_detailColumn->addLayout(header);
    m_belowHeader = spacer(m_detail);
    m_detailColumn->addWidget(m_belowHeader);
    m_detailColumn->addWidget(divider(m_detail, Qt::Horizontal));
    m_abovePane = spacer(m_detail);
    m_detailColumn->addWidget(m_abovePane);
    auto* paneArea = new QWidget(m_detail);
    m_panes = new QStackedLayout(paneArea);
    // The old pane stays over the new one while it fades out.
    m_panes->setStackingMode(QStackedLayout::StackAll);
    m_detailColumn->addWidget(paneArea, 1);
    row->addWidget(m_detail, 1);

    // A click goes through the settings object, just like the arrow keys, so the highlight moves
    // when the resulting signal comes back.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (m_settings)
            m_settings->select(Section(index.data(SectionListModel::sectionRole).toInt()));
        m_list->setFocus(Qt::MouseFocusReason);
    });
    // Without settings the dialog still works as a shell: it shows the Cookies header over an
    // empty pane and never changes section.
    if (m_settings) {
        connect(m_settings, &ProfileSettings::sectionChanged, this, &ProfileSettingsDialog::refreshDisplayed);
        connect(m_settings, &ProfileSettings::usageChanged, this, &ProfileSettingsDialog::refreshSections);
        connect(m_settings, &ProfileSettings::updatesChanged, this, &ProfileSettingsDialog::refreshSections);
    }
    // No pane exists yet, so this pass sizes only the frame; replacePane() applies the compact
    // state to the first pane when it is made.
    applyMetrics();
    applyColors();
    refreshSections();
    refreshDisplayed();
}

ProfileSettingsDialog::~ProfileSettingsDialog() = default;

// The order here is both the order of the rows and the order the arrow keys follow. The last three
// sections appear only when their pane factory or model is present, which is why a change of usage
// or updates refreshes the list.
std::vector<Section> ProfileSettingsDialog::sections() const
{
    std::vector<Section> listed {Section::cookies, Section::passwords};
    if (m_sitePermissions)
        listed.push_back(Section::sitePermissions);
    if (m_settings && m_settings->usage())
        listed.push_back(Section::usageStats);
    if (m_settings && m_settings->updates())
        listed.push_back(Section::updates);
    return listed;
}

// Cookies stands in when nothing is selected, so callers get a section to show even while the
// sheet is closing.
Section ProfileSettingsDialog::displayedSection() const
{
    return m_settings && m_settings->section() ? *m_settings->section() : Section::cookies;
}

ProfileSettingsColors ProfileSettingsDialog::colors() const
{
    return ProfileSettingsColors::of(uikit::browserThemeRef(this), palette());
}

// Called by the sheet on each resize and move; a move leaves the size equal and costs no relayout.
void ProfileSettingsDialog::setWindowSize(QSizeF windowSize)
{
    if (windowSize == m_windowSize)
        return;
    m_windowSize = windowSize;
    applyMetrics();
}

void ProfileSettingsDialog::applyMetrics()
{
    m_metrics = ProfileSettingsMetrics::of(m_windowSize);
    // Rounds to whole pixels and holds the result at zero or more. A content width of 20 gives 20
    // - 24 = -4, which becomes 0.
    setFixedSize(std::max(0, int(std::lround(m_metrics.width))), std::max(0, int(std::lround(m_metrics.height))));
    m_sidebar->setFixedWidth(m_metrics.sidebarWidth);
    m_sidebarColumn->setContentsMargins(m_metrics.sidebarHorizontalPadding, m_metrics.sidebarTopPadding,
        m_metrics.sidebarHorizontalPadding, 0);
    m_detailColumn->setContentsMargins(m_metrics.detailHorizontalPadding, m_metrics.detailTopPadding,
        m_metrics.detailHorizontalPadding, m_metrics.detailBottomPadding);
    m_belowHeader->setFixedHeight(m_metrics.spaceBelowHeader);
    m_abovePane->setFixedHeight(m_metrics.spaceAbovePane);
    // The new width may have crossed the limit for compact fields, so the pane on screen is
    // switched as well.
    compactPaneFields();
    // The delegate reads the title padding from the metrics while painting, so the rows need a
    // repaint and not a relayout.
    m_list->viewport()->update();
}

void ProfileSettingsDialog::compactPaneFields()
{
    if (!m_pane)
        return;
    // The search is recursive and reaches fields nested deep in a pane. Fields a pane creates
    // later keep their own setting until the next call.
    for (auto* field : m_pane->findChildren<SettingsFieldStyle*>())
        field->setCompact(m_metrics.compactFields);
}

void ProfileSettingsDialog::applyColors()
{
    const ProfileSettingsColors shown = colors();
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, shown.title);
    m_title->setPalette(title);
    // The sidebar heading uses the same colour as the section title, so one palette serves both.
    m_heading->setPalette(title);
    QPalette description = m_description->palette();
    description.setColor(QPalette::WindowText, shown.description);
    m_description->setPalette(description);
    // Turning the fill off is enough when the new colours have no sidebar background; the old
    // colour stays in the palette but is not painted.
    m_sidebar->setAutoFillBackground(shown.sidebarBackground.has_value());
    if (shown.sidebarBackground) {
        QPalette sidebar = m_sidebar->palette();
        sidebar.setColor(QPalette::Window, *shown.sidebarBackground);
        m_sidebar->setPalette(sidebar);
    }
    m_list->viewport()->update();
    update();
}

void ProfileSettingsDialog::refreshSections()
{
    // The model must be up to date first, because refreshDisplayed() looks up the row in the
    // model's list.
    listModel(m_list)->setSections(sections());
    refreshDisplayed();
}

// Brings header, list and pane in line with the settings. Moving from Cookies to Passwords
// replaces the pane; a repeated call for the same section does not, since m_paneSection already
// matches. With nothing selected a pane is made only if there has been none yet, so a dialog
// always has one.
void ProfileSettingsDialog::refreshDisplayed()
{
    const Section displayed = displayedSection();
    m_title->setText(ProfileSettings::rawValue(displayed));
    m_title->setAccessibleName(m_title->text());
    m_description->setText(sectionDescription(displayed));
    const auto& listed = listModel(m_list)->sections();
    const auto at = std::find(listed.begin(), listed.end(), displayed);
    // The displayed section can be missing from the list, for instance when its model is absent;
    // then no row is marked.
    if (at != listed.end())
        m_list->setCurrentIndex(m_list->model()->index(int(at - listed.begin()), 0));
    else
        m_list->clearSelection();
    m_list->viewport()->update();
    // While the sheet goes away the pane stays as it was; only the header falls back to Cookies.
    if (m_settings && m_settings->section() && m_paneSection != displayed)
        replacePane(displayed);
    else if (!m_paneSection)
        replacePane(displayed);
}

// Returns a pane without a parent, which replacePane() adopts at once, and never returns null.
QWidget* ProfileSettingsDialog::makePane(Section section)
{
    // The dismiss callback is copied into panes and may be called after the settings object is
    // gone; the guarded pointer turns that call into a no-op. Otherwise it clears the selection,
    // which makes the sheet take itself down.
    QPointer<ProfileSettings> settings = m_settings;
    const auto dismiss = [settings] {
        if (settings)
            settings->select(std::nullopt);
    };
    QWidget* made = nullptr;
    if (settings) {
        switch (section) {
        case Section::cookies:
            made = new CookieSettingsSheet(&settings->cookies(), dismiss);
            break;
        case Section::passwords:
            made = new PasswordImportPane(&settings->passwords(), dismiss);
            break;
        case Section::sitePermissions:
            made = m_sitePermissions ? m_sitePermissions(dismiss) : nullptr;
            break;
        case Section::usageStats:
            made = settings->usage() ? settings->usage()->makePane(dismiss) : nullptr;
            break;
        case Section::updates:
            made = settings->updates() ? settings->updates()->makePane(dismiss) : nullptr;
            break;
        }
    }
    // A section whose model has gone shows an empty pane area.
    return made ? made : new QWidget;
}

// Makes the new pane current and retires the old one. Several panes can be fading out after quick
// changes; m_pane tracks only the newest, and each older one deletes itself when its fade ends.
void ProfileSettingsDialog::replacePane(Section section)
{
    QWidget* old = m_pane;
    m_paneSection = section;
    m_pane = makePane(section);
    m_pane->setParent(m_panes->parentWidget());
    m_panes->addWidget(m_pane);
    // A new pane starts with its own field arrangement, so it is matched to the current width
    // before it is seen.
    compactPaneFields();
    if (!old)
        return;
    // The old pane no longer answers (its Done's Escape would collide with the new one's).
    old->setEnabled(false);
    // Nothing is on screen to fade, so the old pane is deleted right away, which also removes it
    // from the stacked layout.
    if (!isVisible()) {
        delete old;
        return;
    }
    const auto animation = settingsAnimation(uikit::accessibilityReduceMotion(this));
    // The widget owns the effect it is given, and the animation is a child of the widget, so both
    // go with the pane if it is deleted mid-fade. An animation that ends deletes itself.
    const auto fade = [&animation](QWidget* widget, double from, double to) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(from);
        widget->setGraphicsEffect(effect);
        auto* running = new QPropertyAnimation(effect, "opacity", widget);
        animation.apply(*running);
        running->setStartValue(from);
        running->setEndValue(to);
        running->start(QAbstractAnimation::DeleteWhenStopped);
        return running;
    };
    QWidget* fresh = m_pane;
    // The effect is dropped once the pane is opaque, because an installed effect makes Qt render
    // the whole pane off screen at each repaint. Using the pane as context breaks the connection
    // if it is deleted first.
    connect(fade(fresh, 0.0, 1.0), &QAbstractAnimation::finished, fresh,
        [fresh] { fresh->setGraphicsEffect(nullptr); });
    // Deletion is deferred because the animation sending this signal is a child of the pane being
    // deleted.
    connect(fade(old, 1.0, 0.0), &QAbstractAnimation::finished, old, [old] { old->deleteLater(); });
    old->raise();
}

bool ProfileSettingsDialog::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // applyColors() sets palettes on child widgets only, so it does not send this dialog another
    // palette change and cannot loop.
    if (event->type() == uikit::EnvironmentChangeEvent::eventType() || event->type() == QEvent::PaletteChange)
        applyColors();
    return handled;
}

// Both branches paint a surface of radius 20, matching the mask that place() puts on the sheet;
// the two values have to change together.
void ProfileSettingsDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& theme = uikit::browserThemeRef(this);
    if (theme) {
        uikit::ChromeFloatingSurface {*theme, 20, uikit::accessibilityReduceTransparency(this)}.paint(painter,
            QRectF(rect()));
        return;
    }
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 20, 20);
    painter.fillPath(background, palette().color(QPalette::Window));
}

void ProfileSettingsDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The section list takes the keyboard focus when the dialog comes on screen.
    m_list->setFocus(Qt::OtherFocusReason);
}

// Becomes a child of the content widget. Without settings or content it stays inert: no filter, no
// connection and no sheet.
ProfileSettingsSheet::ProfileSettingsSheet(ProfileSettings* settings, SitePermissionsPane sitePermissions,
    std::function<void()> onDismiss, QWidget* content)
    : QObject(content)
    , m_settings(settings)
    , m_sitePermissions(std::move(sitePermissions))
    , m_onDismiss(std::move(onDismiss))
    , m_content(content)
{
    if (!m_settings || !m_content)
        return;
    m_content->installEventFilter(this);
    connect(m_settings, &ProfileSettings::sectionChanged, this, &ProfileSettingsSheet::sectionChanged);
    // A section may already be selected at this point, in which case no signal would come and the
    // sheet must be presented here.
    sectionChanged();
}

ProfileSettingsSheet::~ProfileSettingsSheet()
{
    // The dialog is a child of the content widget and not of this object, so it has to be deleted
    // explicitly. This path bypasses takeDown(), so the dismiss callback is not run.
    delete m_sheet;
}

// Also runs when one section gives way to another. present() then returns early, as the sheet is
// up, and the dialog swaps the pane through its own connection.
void ProfileSettingsSheet::sectionChanged()
{
    if (m_settings && m_settings->section())
        present();
    else
        takeDown();
}

void ProfileSettingsSheet::present()
{
    if (m_sheet || !m_content)
        return;
    auto* sheet = new QDialog(m_content, Qt::Dialog | Qt::FramelessWindowHint);
    sheet->setObjectName(QStringLiteral("settings.sheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(tr("Settings"));
    const auto colors = ProfileSettingsColors::of(uikit::browserThemeRef(m_content), m_content->palette());
    // Set before the child widgets are created so they inherit a palette that matches the theme's
    // light or dark mode.
    if (colors.colorScheme)
        sheet->setPalette(uikit::colorSchemePalette(*colors.colorScheme == themes::ThemeMode::dark
                ? uikit::ChromeColorScheme::dark
                : uikit::ChromeColorScheme::light));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the sheet to the dialog's fixed size, so the two stay equal whenever the metrics
    // change.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The pane factory is passed as a copy, so this object keeps its own for the next
    // presentation.
    m_dialog = new ProfileSettingsDialog(m_settings, m_sitePermissions, QSizeF(m_content->size()), sheet);
    layout->addWidget(m_dialog);
    // The view layer taking the sheet down (a close, Escape that no Done takes) selects none.
    connect(sheet, &QDialog::rejected, this, [this] {
        if (m_settings)
            m_settings->select(std::nullopt);
    });
    // Assigned before place(), which returns early while m_sheet is null.
    m_sheet = sheet;
    m_watchedWindow = m_content->window();
    // Moving the window leaves the content's position within its parent unchanged, so the content
    // gets no move event; the window is watched too for the sheet to follow it.
    if (m_watchedWindow && m_watchedWindow != m_content)
        m_watchedWindow->installEventFilter(this);
    // Sized and positioned before it is shown, so it does not appear elsewhere first and jump.
    place();
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

void ProfileSettingsSheet::takeDown()
{
    if (!m_sheet)
        return;
    QDialog* sheet = m_sheet;
    // Cleared first, so a nested call triggered by hiding or by the dismiss callback finds no
    // sheet and returns, and a new sheet can be presented from the callback.
    m_sheet = nullptr;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    sheet->hide();
    // Deletion is deferred because this often runs inside a click on the sheet's own Done button,
    // whose handler is still on the stack.
    sheet->deleteLater();
    // The keyboard goes back to the window; without a window manager nothing else gives it back.
    if (m_content && m_content->window()->isVisible())
        m_content->window()->activateWindow();
    if (m_onDismiss)
        m_onDismiss();
}

void ProfileSettingsSheet::place()
{
    if (!m_sheet || !m_content || !m_dialog)
        return;
    // The dialog computes its fixed size from the content first; the sheet size, mask and position
    // below all derive from it.
    m_dialog->setWindowSize(QSizeF(m_content->size()));
    const QSize size(m_dialog->width(), m_dialog->height());
    m_sheet->resize(size);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 20, 20);
    // The mask clips the window itself to the rounded outline and depends on the size, so it is
    // rebuilt at each call.
    m_sheet->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    const QPoint centre = m_content->mapToGlobal(m_content->rect().center());
    // For content of 1200 by 800 the sheet is 944 by 608; the centre (599, 399) minus (472, 304)
    // puts its corner at (127, 95) within the content, converted to global coordinates.
    m_sheet->move(centre - QPoint(size.width() / 2, size.height() / 2));
}

bool ProfileSettingsSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Serves both watched widgets and does nothing while no sheet is up. place() changes only the
    // sheet and the dialog, which are not watched, so it cannot trigger itself. The event is
    // passed on unconsumed.
    if (m_sheet && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace plenix::settings
