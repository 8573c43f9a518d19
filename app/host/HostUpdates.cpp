/*
 * Sets up the process's update check and shows its answers as message boxes. The factory first
 * asks whether this distribution takes updates at all, then gathers the feed source, current
 * version, settings file and presenter, and starts the check before handing the object out. The
 * settings pane works on the same settings object as the running check.
 */
#include "app/host/HostUpdates.h"

#include "app/host/HostLog.h"
#include "app/settings/BrowserUpdatePreferences.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/qt/Bundle.h"
#include "platform/qt/updater/BrowserUpdates.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace plenix::host {
namespace {

// The answers as alerts over no window in particular; each line also goes to the host's log.
class AlertPresenter final : public platform::UpdatePresenter {
public:
    void showError(const QString& text) override { show(text, std::nullopt); }
    void showAvailable(const platform::UpdateRelease& release) override
    {
        show(QStringLiteral("Plenix %1 is available.").arg(release.version), release.downloadPage);
    }
    void showUpToDate() override { show(QStringLiteral("Plenix is up to date."), std::nullopt); }

private:
    static void show(const QString& text, const std::optional<QUrl>& page)
    {
        hostLog().debug("Updates: " + text.toStdString());
        // The box is on the heap and deletes itself on closing, because open() returns at once and
        // the box outlives this call.
        auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Updates"), text);
        alert->setObjectName(QStringLiteral("updates.alert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        if (page) {
            QPushButton* open = alert->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
            alert->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
            // The address is copied into the handler: the click comes after show has returned,
            // when the reference may no longer be valid.
            QObject::connect(open, &QPushButton::clicked, [page = *page] { QDesktopServices::openUrl(page); });
        } else {
            alert->addButton(QMessageBox::Ok);
        }
        alert->open();
    }
};

// A key the bundle lacks becomes an empty string, so callers cannot tell it from an empty value.
QString bundleText(const platform::Bundle& bundle, const char* key)
{
    return QString::fromStdString(bundle.string(key).value_or(""));
}

} // namespace

std::shared_ptr<HostUpdates> HostUpdates::configured(const platform::Bundle& bundle,
    std::function<bool()> allowsCommand)
{
    // Callers must expect null here; nothing has been created or started at this point.
    if (!platform::distributesUpdates(bundle.string("PlenixDistribution")))
        return nullptr;
    platform::UpdateFeedSource source;
    source.environment = [](const char* name) { return platform::environmentValue(name); };
    source.bundleFeed = bundleText(bundle, "PlenixUpdateFeedURL");
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/Updates.ini");
    auto updates = std::make_unique<platform::BrowserUpdates>(platform::updateFeedURL(source),
        bundleText(bundle, "CFBundleShortVersionString"), std::move(allowsCommand), std::make_shared<AlertPresenter>(),
        std::make_unique<platform::UpdateSettings>(file));
    updates->start();
    return std::make_shared<HostUpdates>(std::move(updates));
}

HostUpdates::HostUpdates(std::unique_ptr<platform::BrowserUpdates> updates)
    : m_updates(std::move(updates))
{
}

// Defined here because the header only forward-declares BrowserUpdates, and unique_ptr needs the
// complete type to delete it.
HostUpdates::~HostUpdates() = default;

QWidget* HostUpdates::makePane(std::function<void()> dismiss)
{
    return new settings::BrowserUpdatePreferences(m_updates->settings(), std::move(dismiss));
}

} // namespace plenix::host
