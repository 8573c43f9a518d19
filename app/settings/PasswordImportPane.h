#pragma once

#include "app/settings/PasswordImport.h"

#include <QFileDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

class QLabel;
class QProgressBar;

namespace plenix::settings {

class SettingsFieldStyle;
class SettingsPane;

// The "%lld added · %lld already present · N conflict(s) · %lld rejected" line,
// the noun of the conflicts agreeing with its count.
QString passwordImportSummary(const sdk::ChromiumPasswordImportCounts& counts);

// The Passwords section's page: one action, importing logins from a CSV file,
// with the progress and the result of the import the model keeps.
class PasswordImportPane : public QWidget {
    Q_OBJECT
public:
    PasswordImportPane(PasswordImport* importer, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~PasswordImportPane() override;

    QAbstractButton* importButton() const { return m_import; }
    // The file picker while it is presented.
    QFileDialog* picker() const { return m_picker; }
    const std::optional<QUuid>& ticket() const { return m_ticket; }
    SettingsFieldStyle* fileField() const { return m_field; }
    SettingsPane* pane() const { return m_pane; }
    // The status area's texts as shown; empty when a part is hidden.
    QString importingText() const;
    QStringList resultTexts() const;
    QString failureText() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void startImport();
    void render();

    QPointer<PasswordImport> m_importer;
    std::optional<QUuid> m_ticket;
    QPointer<QFileDialog> m_picker;
    bool m_couldChoose = false;
    SettingsPane* m_pane = nullptr;
    SettingsFieldStyle* m_field = nullptr;
    QAbstractButton* m_import = nullptr;
    QWidget* m_importing = nullptr;
    QLabel* m_importingLabel = nullptr;
    QWidget* m_result = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_conflictNote = nullptr;
    QLabel* m_emptyNote = nullptr;
    QLabel* m_failure = nullptr;
};

} // namespace plenix::settings
