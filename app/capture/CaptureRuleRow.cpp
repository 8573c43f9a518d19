/*
 * Shows one device's rule for one site with a menu to change it, and a notice that offers to retry
 * failed saves. Neither widget alters the store itself: a choice or retry goes out through the
 * callback given at construction, and the store's signals bring the result back into refresh().
 * Both also consult the store's saving flag, so no change is requested from here while a save
 * runs.
 */
#include "app/capture/CaptureRuleRow.h"

#include "app/capture/CaptureDeviceIcons.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace plenix::capture {

namespace {

// Looks up with find, so asking about an unknown site adds no entry and answers Ask.
CaptureRule ruleIn(const CaptureRuleMap& map, const std::string& origin, CaptureInput input)
{
    const auto found = map.find(origin);
    return found == map.end() ? CaptureRule::ask : found->second[input];
}

// Scales the widget's own font to nine tenths: 10 points become 9.
QFont subheadline(const QWidget& widget)
{
    QFont font = widget.font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

} // namespace

QString deviceName(CaptureInput input)
{
    return input == CaptureInput::camera ? QStringLiteral("Camera") : QStringLiteral("Microphone");
}

// The label is the very text stored in the rules file, so changing storedText for the sake of the
// display would change the file format too.
QString ruleName(CaptureRule rule)
{
    return QString::fromUtf8(storedText(rule).data(), qsizetype(storedText(rule).size()));
}

CaptureRule CaptureRuleRow::savedRule(const CaptureSiteRules& rules, const std::string& origin, CaptureInput input)
{
    return ruleIn(rules.saved(), origin, input);
}

CaptureRule CaptureRuleRow::ruleInForce(const CaptureSiteRules& rules, const std::string& origin, CaptureInput input)
{
    return ruleIn(rules.effective(), origin, input);
}

CaptureRuleRow::CaptureRuleRow(std::shared_ptr<CaptureSiteRules> rules, std::string origin, CaptureInput input,
    std::function<void(CaptureRule)> change, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_origin(std::move(origin))
    , m_input(input)
    , m_change(std::move(change))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->addWidget(
        new CaptureDeviceIcons(input == CaptureInput::camera ? CaptureDevices::camera : CaptureDevices::microphone, 16,
            this));
    row->addWidget(new QLabel(deviceName(input), this));
    row->addStretch(1);
    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("webpage.siteRule.") + deviceName(input));
    m_menu->setAccessibleName(deviceName(input));
    m_menu->setAccessibleDescription(QString::fromUtf8(hint));
    m_menu->setToolTip(QString::fromUtf8(hint));
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menu->setFocusPolicy(Qt::StrongFocus);
    auto* menu = new QMenu(m_menu);
    auto* group = new QActionGroup(menu);
    // One checkable entry for each rule. The action group makes them exclusive, and the rule's
    // integer value is kept as data so that refresh() can find the entry to check.
    for (const CaptureRule rule : allCaptureRules) {
        QAction* choice = menu->addAction(ruleName(rule));
        choice->setCheckable(true);
        choice->setData(int(rule));
        group->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, rule] {
            // Disabling the button does not stop a choice from a menu that was already open when a
            // save began, so the flag is tested again here.
            if (m_change && !m_rules->saving())
                m_change(rule);
        });
    }
    // setMenu does not take ownership; the menu lives as long as the button because the button is
    // its parent.
    m_menu->setMenu(menu);
    // The filter sees Up and Down before the button does, which would otherwise use them to move
    // the focus.
    m_menu->installEventFilter(this);
    row->addWidget(m_menu);
    stack->addLayout(row);
    m_applied = new QLabel(this);
    m_applied->setFont(subheadline(*this));
    stack->addWidget(m_applied);

    connect(m_rules.get(), &CaptureSiteRules::savedChanged, this, &CaptureRuleRow::refresh);
    connect(m_rules.get(), &CaptureSiteRules::effectiveChanged, this, &CaptureRuleRow::refresh);
    connect(m_rules.get(), &CaptureSiteRules::savingChanged, this, &CaptureRuleRow::refresh);
    refresh();
}

void CaptureRuleRow::refresh()
{
    const CaptureRule saved = savedRule(*m_rules, m_origin, m_input);
    const CaptureRule inForce = ruleInForce(*m_rules, m_origin, m_input);
    m_menu->setText(ruleName(saved));
    // setChecked emits toggled but not triggered, so redrawing the menu never calls the change
    // callback.
    for (QAction* choice : m_menu->menu()->actions())
        choice->setChecked(choice->data().toInt() == int(saved));
    m_menu->setEnabled(!m_rules->saving());
    m_applied->setText(QStringLiteral("Currently applied \u00B7 ") + ruleName(inForce));
    // With Block saved and Allow still in force, the line reads "Currently applied · Allow"; once
    // both agree it disappears.
    m_applied->setVisible(inForce != saved);
}

// Returns false during a save, so the filter passes the key on. Otherwise it returns true even at
// either end of the list, where nothing changes but the key must not move the focus.
bool CaptureRuleRow::step(int key)
{
    if (m_rules->saving())
        return false;
    const CaptureRule saved = savedRule(*m_rules, m_origin, m_input);
    const auto at =
        std::find(std::begin(allCaptureRules), std::end(allCaptureRules), saved) - std::begin(allCaptureRules);
    // The index is signed, so Up from Ask gives -1 and Down from Block gives 3, and both fail the
    // range test below. From Allow, at 1, Down gives 2, which is Block. Any key other than Down
    // counts as Up, so callers must pass one of the two.
    const auto next = key == Qt::Key_Down ? at + 1 : at - 1;
    if (next >= 0 && next < std::ssize(allCaptureRules) && m_change)
        m_change(allCaptureRules[next]);
    return true;
}

// Takes Up and Down on the menu button alone; other keys, and steps refused by step(), continue on
// their normal way.
bool CaptureRuleRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_menu && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && step(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

CaptureRuleSaveError::CaptureRuleSaveError(std::shared_ptr<CaptureSiteRules> rules, std::string origin,
    std::function<void(const CaptureSiteRules::Edit&)> retry, QWidget* parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_origin(std::move(origin))
    , m_retryEdit(std::move(retry))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(QStringLiteral("Couldn\u2019t save the site decision."), this);
    text->setObjectName(QStringLiteral("webpage.captureRuleError"));
    text->setWordWrap(true);
    stack->addWidget(text);
    m_retry = new QPushButton(QStringLiteral("Retry save"), this);
    m_retry->setObjectName(QStringLiteral("webpage.captureRuleRetry"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // An empty callback is allowed and makes the button do nothing.
        if (m_rules->saving() || !m_retryEdit)
            return;
        // Every failed edit, in the store's order.
        for (const auto& edit : m_rules->failedEdits(m_origin))
            m_retryEdit(edit);
    });
    stack->addWidget(m_retry, 0, Qt::AlignLeft);
    connect(m_rules.get(), &CaptureSiteRules::failuresChanged, this, &CaptureRuleSaveError::refresh);
    connect(m_rules.get(), &CaptureSiteRules::savingChanged, this, &CaptureRuleSaveError::refresh);
    refresh();
}

// The notice stays visible while this origin has failed edits, even during a save, when just its
// button is disabled.
void CaptureRuleSaveError::refresh()
{
    setVisible(!m_rules->failedEdits(m_origin).empty());
    m_retry->setEnabled(!m_rules->saving());
}

} // namespace plenix::capture
