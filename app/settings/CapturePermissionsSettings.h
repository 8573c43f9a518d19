#pragma once

// The settings pane of saved camera and microphone permissions: every site with a saved decision
// in the profile's rules store, one of them picked, its two device rules, the failed save's
// retry, and a reset to Ask. Edits go straight to the store, not through a window's coordinator.

#include "app/capture/CaptureRuleRow.h"
#include "app/settings/ProfileSettingsLayout.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace plenix::settings {

// The sites of the pane: the saved map's keys in plain code-point order (case-sensitive, no locale).
std::vector<std::string> savedCaptureOrigins(const capture::CaptureRuleMap& saved);

// The pane's two focus stops: the site row and Done.
enum class SavedSitesFocus { sites, done };

// The selection after the list changed from `before` to `after`, and the focus move it asks for.
struct SavedSitesChoice {
    std::optional<std::string> selection;
    std::optional<SavedSitesFocus> focus;
    bool operator==(const SavedSitesChoice&) const = default;
};
SavedSitesChoice keepSelectionValid(const std::vector<std::string>& before, const std::vector<std::string>& after,
    const std::optional<std::string>& selection);

// The pane's own view: it holds the selection and moves the focus; the list comes from outside.
class SavedCaptureSites : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* emptyLine = "No saved camera or microphone permissions";

    SavedCaptureSites(std::shared_ptr<capture::CaptureSiteRules> rules, std::vector<std::string> origins,
        std::function<void()> dismiss, QWidget* parent = nullptr);

    void setOrigins(std::vector<std::string> origins);
    const std::vector<std::string>& origins() const { return m_origins; }
    const std::optional<std::string>& selection() const { return m_selection; }

    // "settings.permissions.sites"
    QComboBox* picker() const { return m_picker; }
    // Only while a site is selected.
    capture::CaptureRuleRow* ruleRow(capture::CaptureInput input) const;
    capture::CaptureRuleSaveError* saveError() const { return m_saveError; }
    uikit::ChromeActionButton* resetButton() const { return m_reset; }
    // "settings.permissions.done"
    SettingsDoneButton* doneButton() const { return m_done; }
    // The empty text, shown only while no site is listed.
    SettingsDetail* emptyText() const { return m_empty; }
    // Whether the empty text, or the list, is meant to show (either may still be fading).
    bool showsEmptyText() const { return m_origins.empty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const SavedSitesChoice& choice);
    void select(std::optional<std::string> origin);
    void fillPicker();
    void rebuildSelected();
    void requestFocus(SavedSitesFocus focus);
    void moveFocus(SavedSitesFocus focus);
    void reset();
    bool stepSelection(int key);

    std::shared_ptr<capture::CaptureSiteRules> m_rules;
    std::function<void()> m_dismiss;
    std::vector<std::string> m_origins;
    std::optional<std::string> m_selection;
    // The site the device rows and the reset were made for.
    std::optional<std::string> m_rowsOrigin;
    std::optional<SavedSitesFocus> m_restoreFocus;
    std::uint64_t m_focusRequest = 0;
    bool m_listShown = false;

    SettingsDetail* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QComboBox* m_picker = nullptr;
    QWidget* m_devices = nullptr;
    QVBoxLayout* m_deviceRows = nullptr;
    QWidget* m_selected = nullptr;
    QVBoxLayout* m_selectedRows = nullptr;
    QPointer<capture::CaptureRuleRow> m_camera;
    QPointer<capture::CaptureRuleRow> m_microphone;
    QPointer<capture::CaptureRuleSaveError> m_saveError;
    QPointer<uikit::ChromeActionButton> m_reset;
    SettingsDoneButton* m_done = nullptr;
};

// The pane of the "Site Permissions" section over the profile's rules store; `dismiss` closes it.
class CapturePermissionsSettings : public QWidget {
    Q_OBJECT
public:
    CapturePermissionsSettings(std::shared_ptr<capture::CaptureSiteRules> rules, std::function<void()> dismiss,
        QWidget* parent = nullptr);

    SavedCaptureSites* sites() const { return m_sites; }

private:
    std::shared_ptr<capture::CaptureSiteRules> m_rules;
    SavedCaptureSites* m_sites = nullptr;
};

} // namespace plenix::settings
