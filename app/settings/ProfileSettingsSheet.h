#pragma once

// The settings window of a regular browser window: a sheet over the window content, up while
// the window's ProfileSettings has a section selected, holding one dialog with a sidebar of
// sections and the selected section's title, description and pane.

#include "app/settings/ProfileSettings.h"

#include "app/uikit/ThemeQt.h"

#include <QColor>
#include <QDialog>
#include <QListView>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QBoxLayout;

namespace plenix::settings {

// Sizes of the dialog from the size of the window content it covers.
struct ProfileSettingsMetrics {
    double width = 0;
    double height = 0;
    bool compact = false;
    bool compactFields = false;
    int sidebarWidth = 0;
    int sidebarHorizontalPadding = 0;
    int sidebarTopPadding = 0;
    int rowTitlePadding = 0;
    int detailHorizontalPadding = 0;
    int detailTopPadding = 0;
    int detailBottomPadding = 0;
    int spaceBelowHeader = 0;
    int spaceAbovePane = 0;

    static ProfileSettingsMetrics of(QSizeF windowSize);
};

// The dialog's colours under the window's theme, or the platform's without one.
struct ProfileSettingsColors {
    QColor title;
    QColor description;
    QColor selectionFill;
    QColor focusRing;
    // None draws no sidebar background.
    std::optional<QColor> sidebarBackground;
    // None keeps the window's own scheme.
    std::optional<themes::ThemeMode> colorScheme;

    static ProfileSettingsColors of(const std::optional<themes::ResolvedTheme>& theme, const QPalette& palette);
};

// The description under a section's title, verbatim.
QString sectionDescription(ProfileSettings::Section section);

// Makes the Site Permissions pane, whose own Done runs `dismiss` (which selects no section).
using SitePermissionsPane = std::function<QWidget*(std::function<void()> dismiss)>;

class ProfileSettingsDialog;

// The section list: it alone takes the keyboard focus (its rows never do), and the arrow keys
// step through the sections without wrapping.
class ProfileSettingsSectionList : public QListView {
    Q_OBJECT
public:
    explicit ProfileSettingsSectionList(ProfileSettingsDialog& dialog);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ProfileSettingsDialog& m_dialog;
};

// The sheet's content. It keeps no selection of its own: it shows the model's section (Cookies
// while none is selected, as while the sheet goes away) and changes it only through `select`.
class ProfileSettingsDialog : public QWidget {
    Q_OBJECT
public:
    ProfileSettingsDialog(ProfileSettings* settings, SitePermissionsPane sitePermissions, QSizeF windowSize,
        QWidget* parent = nullptr);
    ~ProfileSettingsDialog() override;

    // The window content changed size.
    void setWindowSize(QSizeF windowSize);
    const ProfileSettingsMetrics& metrics() const { return m_metrics; }

    std::vector<ProfileSettings::Section> sections() const;
    ProfileSettings::Section displayedSection() const;
    ProfileSettingsColors colors() const;
    // The colour behind the selected row.
    QColor selectionFill() const { return colors().selectionFill; }

    ProfileSettingsSectionList* sectionList() const { return m_list; }
    QWidget* sidebar() const { return m_sidebar; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    // The pane of the displayed section (the one fading in during a change).
    QWidget* pane() const { return m_pane; }
    ProfileSettings* settings() const { return m_settings; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ProfileSettingsSectionList;
    void applyMetrics();
    void applyColors();
    void refreshSections();
    void refreshDisplayed();
    QWidget* makePane(ProfileSettings::Section section);
    void replacePane(ProfileSettings::Section section);
    void compactPaneFields();

    QPointer<ProfileSettings> m_settings;
    SitePermissionsPane m_sitePermissions;
    QSizeF m_windowSize;
    ProfileSettingsMetrics m_metrics;
    QWidget* m_sidebar = nullptr;
    QBoxLayout* m_sidebarColumn = nullptr;
    QLabel* m_heading = nullptr;
    ProfileSettingsSectionList* m_list = nullptr;
    QWidget* m_detail = nullptr;
    QBoxLayout* m_detailColumn = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_belowHeader = nullptr;
    QWidget* m_abovePane = nullptr;
    QStackedLayout* m_panes = nullptr;
    QWidget* m_pane = nullptr;
    std::optional<ProfileSettings::Section> m_paneSection;
};

// Attaches the settings sheet to `content`: a window-modal frameless dialog, centred over the
// content at the dialog's size and placed again when the content moves or resizes. It is up
// exactly while the model has a section; taking it down any other way (a close, Escape where no
// Done takes it) selects none. `onDismiss` runs after the sheet has gone.
class ProfileSettingsSheet : public QObject {
    Q_OBJECT
public:
    ProfileSettingsSheet(ProfileSettings* settings, SitePermissionsPane sitePermissions,
        std::function<void()> onDismiss, QWidget* content);
    ~ProfileSettingsSheet() override;

    // The sheet while it is up.
    QDialog* sheet() const { return m_sheet; }
    ProfileSettingsDialog* dialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionChanged();
    void present();
    void takeDown();
    void place();

    QPointer<ProfileSettings> m_settings;
    SitePermissionsPane m_sitePermissions;
    std::function<void()> m_onDismiss;
    QPointer<QWidget> m_content;
    QPointer<QDialog> m_sheet;
    QPointer<ProfileSettingsDialog> m_dialog;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace plenix::settings
