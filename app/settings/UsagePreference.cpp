/*
 * Builds the usage pane and keeps its switch and failure line in step with the UsageStatistics
 * model. A click goes to the model through choose(), and both the click and the model's changed
 * signal lead to render(), which reads the choice, the saving state and the failure back from it.
 */
#include "app/settings/UsagePreference.h"

#include "app/services/UsageStatistics.h"
#include "app/settings/ProfileSettingsLayout.h"
#include "app/settings/SettingsMotion.h"

#include <QBoxLayout>
#include <QLabel>

namespace plenix::settings {

using services::UsageChoice;
using services::UsageStatistics;

const char* const UsagePreference::failureLine = "Couldn\u2019t save your choice. Try again.";

UsagePreference::UsagePreference(UsageStatistics* usage, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_usage(usage)
{
    const QString label = tr("Share basic usage stats");
    auto* title = new QLabel(label);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    auto* labels = settings::settingsStack(4, {title, new settings::SettingsDetail(tr("On by default."))});
    labels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* toggle = new settings::SettingsSwitchStyle(label);
    toggle->setObjectName(QStringLiteral("usage.preference"));
    toggle->setCheckable(true);
    m_toggle = toggle;
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 16, 0, 16);
    // The labels take all the spare width, which keeps the switch at the far end of the row.
    rowLayout->addWidget(labels, 1);
    rowLayout->addWidget(toggle, 0, Qt::AlignVCenter);
    auto* group = new settings::SettingsGroup;
    group->addRow(row);

    m_failure = new settings::SettingsDetail(tr(failureLine));
    // Hidden explicitly to match m_failureShown being false: setShownFaded() goes by isHidden(),
    // which is false for a child that was merely never shown.
    m_failure->hide();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new settings::SettingsHeading(tr("Usage reporting")));
    column->addWidget(group);
    column->addWidget(m_failure);
    column->addWidget(settings::settingsStack(4,
        {new settings::SettingsHeading(tr("What gets shared")),
            new settings::SettingsDetail(tr("Plenix sends PostHog your first open and the days you use "
                                            "a regular window. A random ID connects those days."))},
        12));
    column->addWidget(settings::settingsStack(4,
        {new settings::SettingsHeading(tr("What stays private")),
            new settings::SettingsDetail(tr("Browsing history and private window activity are excluded."))},
        8));
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pane = new settings::SettingsPane(true, std::move(dismiss), content);
    outer->addWidget(m_pane);

    // A flip asks the model; the switch then shows the model's choice, which changes only
    // once the write has succeeded.
    connect(toggle, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_usage)
            m_usage->choose(on);
        // The click has already flipped the switch by itself, so it is set back to the model's
        // choice even if the model emits nothing.
        render();
    });
    if (m_usage)
        connect(m_usage, &UsageStatistics::changed, this, [this] { render(); });
    render();
}

void UsagePreference::render()
{
    if (!m_usage)
        return;
    // setChecked() emits toggled when the value changes; blocking it keeps an update from the
    // model from looking like a user's change.
    const QSignalBlocker quiet(m_toggle);
    m_toggle->setChecked(m_usage->choice() == UsageChoice::enabled);
    // Disabled while a write runs, so a second click cannot ask for another choice in the
    // meantime.
    m_toggle->setEnabled(!m_usage->saving());
    // Only a change of the failure state starts a fade. The flag holds the target, so
    // failureText() is empty as soon as the line begins to fade out.
    if (m_failureShown != m_usage->saveFailed()) {
        m_failureShown = m_usage->saveFailed();
        settings::setShownFaded(m_failure, m_failureShown);
    }
}

QString UsagePreference::failureText() const
{
    return m_failureShown ? m_failure->text() : QString();
}

} // namespace plenix::settings
