/*
 * Builds a pane with one switch bound to the automatic-check setting. The constructor does all the
 * work: it reads the setting for the switch's first state, then makes two connections, one that
 * writes a click to the setting and one that brings the setting's change signal back to the
 * switch. The click handler keeps a reference to `updates`, so that object must outlive this
 * widget.
 */
#include "app/settings/BrowserUpdatePreferences.h"

#include "app/settings/ProfileSettingsLayout.h"
#include "platform/qt/updater/BrowserUpdates.h"

#include <QBoxLayout>
#include <QLabel>

namespace plenix::settings {

BrowserUpdatePreferences::BrowserUpdatePreferences(platform::UpdateSettings& updates, std::function<void()> dismiss,
    QWidget* parent)
    : QWidget(parent)
{
    const QString label = tr("Automatically check for updates");
    auto* title = new QLabel(label);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* toggle = new SettingsSwitchStyle(label);
    toggle->setObjectName(QStringLiteral("updates.automaticChecks"));
    toggle->setCheckable(true);
    toggle->setChecked(updates.automaticChecks());
    m_checks = toggle;
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 16, 0, 16);
    rowLayout->addWidget(title, 1);
    rowLayout->addWidget(toggle, 0, Qt::AlignVCenter);
    auto* group = new SettingsGroup;
    group->addRow(row);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SettingsHeading(tr("Automatic updates")));
    column->addWidget(group);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(true, std::move(dismiss), content);
    outer->addWidget(m_pane);

    // A flip writes the setting; the switch shows what the setting then says.
    connect(toggle, &QAbstractButton::clicked, this, [&updates, toggle](bool on) {
        // QAbstractButton emits clicked for a click but not for setChecked, so neither the
        // read-back below nor the change signal can start another write.
        updates.setAutomaticChecks(on);
        // If the setting stays off after a click to on, this puts the switch back to off.
        toggle->setChecked(updates.automaticChecks());
    });
    connect(&updates, &platform::UpdateSettings::automaticChecksChanged, toggle, &QAbstractButton::setChecked);
}

} // namespace plenix::settings
