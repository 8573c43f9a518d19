/*
 * Shows the saved camera and microphone rules one site at a time and lets the user change or reset
 * them. CapturePermissionsSettings turns the store's map into a sorted list at the start and again
 * on savedChanged, and hands it to SavedCaptureSites. There keepSelectionValid chooses the
 * selection and any focus move, and apply carries them out through select, which refills the
 * picker and rebuilds the device rows when the site differs. Edits go straight to the store's
 * change method, and the list of sites follows only when the store signals back.
 */
#include "app/settings/CapturePermissionsSettings.h"

#include "app/capture/CaptureRuleRow.h"
#include "app/capture/CaptureSiteRules.h"
#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/SettingsMotion.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace plenix::settings {

using capture::CaptureInput;
using capture::CaptureRule;
using capture::CaptureSiteRules;

std::vector<std::string> savedCaptureOrigins(const capture::CaptureRuleMap& saved)
{
    std::vector<std::string> origins;
    origins.reserve(saved.size());
    for (const auto& [origin, rules] : saved)
        origins.push_back(origin);
    // Byte order of UTF-8 text is code-point order.
    std::sort(origins.begin(), origins.end(), [](const std::string& a, const std::string& b) {
        // Where char is signed, the lead byte 0xC3 would compare as -61 and sort before "a" (97).
        // As an unsigned value it is 195 and sorts after it.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    return origins;
}

// Works on values alone, so the order of the tests below is the whole rule. With before {a, b, c}
// and b selected, after {a, c} gives c, because b stood at index 1 and c stands there now. With c
// selected and after {a, b}, index 2 is past the end and the last site, b, is taken.
SavedSitesChoice keepSelectionValid(const std::vector<std::string>& before, const std::vector<std::string>& after,
    const std::optional<std::string>& selection)
{
    // The last site has just gone and the picker is hidden with the list, so the focus goes to
    // Done. This must come before the test for a missing selection, which asks for no focus move.
    if (after.empty() && !before.empty())
        return {std::nullopt, SavedSitesFocus::done};
    // The path of the first display and of a list that was empty until now: the first site is
    // taken and the focus stays where the user has it.
    if (!selection)
        return {after.empty() ? std::nullopt : std::optional(after.front()), std::nullopt};
    if (std::find(after.begin(), after.end(), *selection) != after.end())
        return {selection, std::nullopt};
    // Reached only when both lists are empty and a selection is left over; it is dropped without a
    // focus move.
    if (after.empty())
        return {std::nullopt, std::nullopt};
    const auto was = std::find(before.begin(), before.end(), *selection);
    // A selection that the old list did not hold either counts as index 0, so the first remaining
    // site is taken.
    const std::size_t at = was == before.end() ? 0 : std::size_t(std::distance(before.begin(), was));
    return {at < after.size() ? after[at] : after.back(), SavedSitesFocus::sites};
}

namespace {

QFrame* rowDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A row with `inset` above and below.
QWidget* inset(QWidget* inner, int vertical)
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->addWidget(inner);
    return row;
}

bool isArrow(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Up || key.key() == Qt::Key_Down;
}

} // namespace

SavedCaptureSites::SavedCaptureSites(std::shared_ptr<CaptureSiteRules> rules, std::vector<std::string> origins,
    std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_dismiss(std::move(dismiss))
    , m_origins(std::move(origins))
{
    m_empty = new SettingsDetail(tr(emptyLine));
    m_empty->setObjectName(QStringLiteral("settings.permissions.empty"));
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_empty->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);

    // The site row: "Site", a spacer and the menu of sites.
    auto* siteRow = new QWidget;
    auto* siteLayout = new QHBoxLayout(siteRow);
    siteLayout->setContentsMargins(0, 16, 0, 16);
    siteLayout->setSpacing(12);
    siteLayout->addWidget(new QLabel(tr("Site")), 0, Qt::AlignVCenter);
    siteLayout->addStretch(1);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("settings.permissions.sites"));
    m_picker->setAccessibleName(tr("Sites with saved permissions"));
    m_picker->setMaximumWidth(240);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setFocusPolicy(Qt::StrongFocus);
    // The filter sees the arrow keys before the combo box does, which lets stepSelection handle
    // them.
    m_picker->installEventFilter(this);
    siteLayout->addWidget(m_picker, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex, so refilling the
    // picker does not come back through here.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < m_origins.size())
            select(m_origins[std::size_t(index)]);
    });

    m_devices = new QWidget;
    m_deviceRows = new QVBoxLayout(m_devices);
    m_deviceRows->setContentsMargins(0, 0, 0, 0);
    m_deviceRows->setSpacing(0);
    auto* sites = new SettingsGroup;
    sites->addRow(siteRow);
    sites->addRow(m_devices);

    m_selected = new QWidget;
    m_selectedRows = new QVBoxLayout(m_selected);
    m_selectedRows->setContentsMargins(0, 0, 0, 0);

    m_list = new QWidget;
    auto* column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SettingsHeading(tr("Saved permissions")));
    column->addWidget(sites);
    column->addWidget(m_selected);

    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_empty);
    body->addWidget(m_list);
    body->addStretch(1);

    m_done = new SettingsDoneButton([this] {
        if (m_dismiss)
            m_dismiss();
    });
    m_done->setObjectName(QStringLiteral("settings.permissions.done"));
    m_done->setFocusPolicy(Qt::StrongFocus);
    m_done->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsPane(true, content, m_done));

    // This covers later changes only; rebuildSelected reads saving() itself for a button made
    // while a save is running. m_reset is null while no site is selected.
    connect(m_rules.get(), &CaptureSiteRules::savingChanged, this, [this](bool saving) {
        if (m_reset)
            m_reset->setEnabled(!saving);
    });

    // With no sites, the apply call below returns early in select, since selection and rows are
    // both unset, and rebuildSelected never runs. These two must therefore be hidden here.
    m_devices->hide();
    m_selected->hide();
    // The first state is set directly; setOrigins fades only when the list later changes between
    // empty and filled.
    m_listShown = !m_origins.empty();
    m_empty->setVisible(!m_listShown);
    m_list->setVisible(m_listShown);
    fillPicker();
    // As first shown: the first site is selected.
    apply(keepSelectionValid(m_origins, m_origins, m_selection));
}

capture::CaptureRuleRow* SavedCaptureSites::ruleRow(CaptureInput input) const
{
    return input == CaptureInput::camera ? m_camera.data() : m_microphone.data();
}

void SavedCaptureSites::setOrigins(std::vector<std::string> origins)
{
    // A saved change that leaves the set of sites as it was ends here, so the picker, the rows and
    // the focus are not disturbed.
    if (origins == m_origins)
        return;
    // The old order is needed after the replacement, to find where a removed selection stood.
    const std::vector<std::string> before = std::move(m_origins);
    m_origins = std::move(origins);
    if (m_listShown != !m_origins.empty()) {
        m_listShown = !m_origins.empty();
        setShownFaded(m_empty, !m_listShown);
        setShownFaded(m_list, m_listShown);
    }
    // select returns early when the selection survives, so without this call the picker would go
    // on listing the old sites.
    fillPicker();
    apply(keepSelectionValid(before, m_origins, m_selection));
}

void SavedCaptureSites::apply(const SavedSitesChoice& choice)
{
    select(choice.selection);
    if (choice.focus)
        requestFocus(*choice.focus);
}

void SavedCaptureSites::select(std::optional<std::string> origin)
{
    // Both must match: m_selection is what is wanted, m_rowsOrigin what the rows were built for.
    if (origin == m_selection && origin == m_rowsOrigin)
        return;
    m_selection = std::move(origin);
    fillPicker();
    if (m_rowsOrigin != m_selection)
        rebuildSelected();
}

void SavedCaptureSites::fillPicker()
{
    // Clearing and filling moves the current index several times; listeners must not take those
    // steps for choices.
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    for (const auto& origin : m_origins)
        m_picker->addItem(QString::fromStdString(origin), QString::fromStdString(origin));
    // The first site shows while none is selected yet.
    const auto shown = m_selection ? std::find(m_origins.begin(), m_origins.end(), *m_selection) : m_origins.begin();
    // An empty list gives -1. A selection missing from the list shows index 0 for the moment:
    // setOrigins refills before apply has chosen the replacement, and select then refills again.
    m_picker->setCurrentIndex(shown == m_origins.end() ? (m_origins.empty() ? -1 : 0) : int(shown - m_origins.begin()));
}

void SavedCaptureSites::rebuildSelected()
{
    // The rows and the reset belong to one site; another site gets rows of its own.
    m_rowsOrigin = m_selection;
    // takeAt hands over the layout item but leaves the widget a child of its container, so each
    // widget is hidden at once. deleteLater holds back its destruction, because this can run
    // inside a signal from one of these same widgets.
    for (QVBoxLayout* rows : {m_deviceRows, m_selectedRows})
        while (auto* item = rows->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    // The QPointers would clear themselves only when the deferred deletion happens. Until then the
    // accessors would return widgets of the previous site.
    m_camera = nullptr;
    m_microphone = nullptr;
    m_saveError = nullptr;
    m_reset = nullptr;
    m_devices->setVisible(m_selection.has_value());
    m_selected->setVisible(m_selection.has_value());
    if (!m_selection)
        return;
    // The handlers below capture this copy, not m_selection, so a row edits the site it was built
    // for even if the selection has moved on.
    const std::string origin = *m_selection;
    for (const CaptureInput input : {CaptureInput::camera, CaptureInput::microphone}) {
        m_deviceRows->addWidget(rowDivider());
        auto* row = new capture::CaptureRuleRow(m_rules, origin, input, [this, origin, input](CaptureRule rule) {
            (void)m_rules->change({origin, capture::kindOf(input), rule});
        });
        m_deviceRows->addWidget(inset(row, 12));
        (input == CaptureInput::camera ? m_camera : m_microphone) = row;
    }

    auto* group = new SettingsGroup;
    // The retry passes the failed edit back to the store unchanged.
    m_saveError = new capture::CaptureRuleSaveError(m_rules, origin,
        [this](const CaptureSiteRules::Edit& edit) { (void)m_rules->change(edit); });
    group->addRow(m_saveError);
    auto* detail = new SettingsDetail(tr(
        "Reset returns both devices to Ask, clears visit access, and stops capture in every open tab for this site."));
    m_reset = new uikit::ChromeActionButton(tr("Reset permissions for this site"), settingsAction(false));
    m_reset->setObjectName(QStringLiteral("settings.permissions.reset"));
    m_reset->setFocusPolicy(Qt::StrongFocus);
    m_reset->setAccessibleDescription(tr("Reset camera and microphone access for ") + QString::fromStdString(origin));
    m_reset->setEnabled(!m_rules->saving());
    connect(m_reset.data(), &QAbstractButton::clicked, this, &SavedCaptureSites::reset);
    group->addRow(settingsStack(12, {detail, m_reset.data()}, 12, 12));
    m_selectedRows->addWidget(group);
}

void SavedCaptureSites::reset()
{
    // The button is disabled during a save as well; this test holds even if the slot is reached in
    // some other way.
    if (!m_selection || m_rules->saving())
        return;
    // The focus moves at once: to Done when the list is about to become empty.
    moveFocus(m_origins.size() == 1 ? SavedSitesFocus::done : SavedSitesFocus::sites);
    // Both kinds are joined in one mask, so a single edit returns both devices to Ask.
    const std::uint32_t both = capture::kindOf(CaptureInput::camera) | capture::kindOf(CaptureInput::microphone);
    (void)m_rules->change({*m_selection, both, CaptureRule::ask});
}

void SavedCaptureSites::requestFocus(SavedSitesFocus focus)
{
    m_restoreFocus = focus;
    // Two requests in the same turn get, say, 1 and 2. The first timer finds 2 in m_focusRequest
    // and does nothing; the second moves the focus.
    const std::uint64_t request = ++m_focusRequest;
    // Once the view has taken the change; a later request supersedes this one.
    QTimer::singleShot(0, this, [this, request] {
        if (request != m_focusRequest || !m_restoreFocus)
            return;
        const SavedSitesFocus focus = *m_restoreFocus;
        m_restoreFocus.reset();
        moveFocus(focus);
    });
}

void SavedCaptureSites::moveFocus(SavedSitesFocus focus)
{
    QWidget* stop = focus == SavedSitesFocus::done ? static_cast<QWidget*>(m_done) : m_picker;
    stop->setFocus(Qt::OtherFocusReason);
}

// True means the key is used up, false leaves it to the combo box. At either end of the list the
// result is still true, so Down on the last site neither wraps nor goes further.
bool SavedCaptureSites::stepSelection(int key)
{
    if (!m_selection || !m_picker->hasFocus())
        return false;
    const auto at = std::find(m_origins.begin(), m_origins.end(), *m_selection);
    if (at == m_origins.end())
        return false;
    if (key == Qt::Key_Down && std::next(at) != m_origins.end())
        select(*std::next(at));
    else if (key == Qt::Key_Up && at != m_origins.begin())
        select(*std::prev(at));
    return true;
}

bool SavedCaptureSites::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // stepSelection stands last because it changes the selection; the tests before it must have
    // passed. Arrows with a modifier stay with the combo box.
    if (watched == m_picker && key->modifiers() == Qt::NoModifier && isArrow(*key) && stepSelection(key->key()))
        return true;
    if (watched == m_done && isArrow(*key)) {
        // Done has no use for the arrows: they go on to the pane's host.
        key->ignore();
        // Returning true keeps the button from handling the arrow, and the ignored state makes Qt
        // offer the key to the parent widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

CapturePermissionsSettings::CapturePermissionsSettings(std::shared_ptr<CaptureSiteRules> rules,
    std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
{
    // m_rules is used here because the `rules` parameter was moved from in the initializer list.
    m_sites = new SavedCaptureSites(m_rules, savedCaptureOrigins(m_rules->saved()), std::move(dismiss));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_sites);
    connect(m_rules.get(), &CaptureSiteRules::savedChanged, this,
        [this] { m_sites->setOrigins(savedCaptureOrigins(m_rules->saved())); });
}

} // namespace plenix::settings
