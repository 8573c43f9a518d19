#pragma once

#include "app/settings/SiteCookies.h"

#include <QAbstractListModel>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QListView;

class QProgressBar;

namespace plenix::settings {

class SettingsPane;

// "1 cookie"; any other count, 0 included, as the number and " cookies".
QString cookieCountText(std::int64_t count);

// The rows of the site list, in the inventory's order.
class CookieSiteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { siteRole = Qt::UserRole + 1, countTextRole };
    using QAbstractListModel::QAbstractListModel;
    void setSites(const std::vector<sdk::ChromiumCookieSite>& sites);
    const std::vector<sdk::ChromiumCookieSite>& sites() const { return m_sites; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<sdk::ChromiumCookieSite> m_sites;
};

// Draws a row (site, count, "Remove…") and turns a click on its button into removeRequested.
class CookieSiteDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setRemoving(bool removing) { m_removing = removing; }
    // The "Remove…" button inside a row's rectangle.
    static QRect removeButtonRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

signals:
    void removeRequested(const QModelIndex& index);

private:
    bool m_removing = false;
};

// The page of the Cookies section: the sites with their counts, Refresh, and a
// confirmed removal of one site's cookies. It keeps only the list selection;
// everything else is the inventory's.
class CookieSettingsSheet : public QWidget {
    Q_OBJECT
public:
    CookieSettingsSheet(SiteCookies* cookies, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~CookieSettingsSheet() override;

    // The selected site, kept by its text; not pruned when a listing drops it.
    const std::optional<sdk::ChromiumCookieSite>& selection() const { return m_selection; }

    QAbstractButton* refreshButton() const { return m_refresh; }
    QListView* list() const { return m_list; }
    QLabel* emptyText() const { return m_empty; }
    QLabel* messageText() const { return m_message; }
    QProgressBar* spinner() const { return m_spinner; }
    // The confirmation alert while it is shown.
    QMessageBox* alert() const { return m_alert; }
    SettingsPane* pane() const { return m_pane; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderAlert();
    void selectionChanged();
    void deleteCommand();
    void placeEmptyText();

    QPointer<SiteCookies> m_cookies;
    std::optional<sdk::ChromiumCookieSite> m_selection;
    SettingsPane* m_pane = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QProgressBar* m_spinner = nullptr;
    QListView* m_list = nullptr;
    CookieSiteListModel* m_model = nullptr;
    CookieSiteDelegate* m_delegate = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_message = nullptr;
    QPointer<QMessageBox> m_alert;
    bool m_syncingSelection = false;
};

} // namespace plenix::settings
