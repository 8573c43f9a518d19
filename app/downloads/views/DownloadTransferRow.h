#pragma once

// The view of one row of the downloads list: the file tile and name and, by phase and by
// whether the pointer or the keyboard is on it, either a short status at its trailing end or a
// detail line under the name with the row's action buttons. A receiving row of known size fills
// from its leading edge; a saved row opens its file on a click anywhere over its tile and name
// and offers a button that shows the file in the file manager. Its buttons reach the downloads
// controller only through the transfer's commands. Main thread only.

#include "app/downloads/panel/DownloadTransfer.h"
#include "app/downloads/views/DownloadRowRules.h"
#include "app/library/observation/Observation.h"
#include "app/uikit/ThemeQt.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace plenix::uikit {
class ChromeButton;
}

namespace plenix::downloads {

class DownloadFileTile;
class DownloadOpenButton;

namespace detail {
class DownloadRowText;
class DownloadRowActionButton;
} // namespace detail

// The two bindings the rows list owns and hands to every row: the row whose open button has
// keyboard focus, and the search result chosen with the keyboard.
class DownloadRowBindings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<platform::Uuid>& openFocus() const { return m_openFocus; }
    void setOpenFocus(std::optional<platform::Uuid> id);
    const std::optional<platform::Uuid>& selected() const { return m_selected; }
    void setSelected(std::optional<platform::Uuid> id);

signals:
    void openFocusChanged();
    void selectedChanged();

private:
    std::optional<platform::Uuid> m_openFocus;
    std::optional<platform::Uuid> m_selected;
};

// What a row calls outside itself.
struct DownloadRowCallbacks {
    std::function<void()> dismiss;
    std::function<void(const SavedDownloadFile&)> openFile;
    std::function<void(const SavedDownloadFile&)> reveal;
    std::function<void(bool pressed)> pressChanged;
};

class DownloadTransferRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 40;
    static constexpr double cornerRadius = 9;

    DownloadTransferRow(DownloadTransferRef transfer, themes::ResolvedTheme theme, DownloadRowCallbacks callbacks,
        DownloadRowBindings* bindings, QWidget* parent = nullptr);
    ~DownloadTransferRow() override;

    const DownloadTransferRef& transfer() const { return m_transfer; }
    // "downloads.transfer." followed by the upper-case row id.
    static QString identifier(const platform::Uuid& id);

    void setTheme(const themes::ResolvedTheme& theme);
    void setReduced(bool reduced);
    void setSearching(bool searching);
    bool searching() const { return m_searching; }
    bool reduced() const { return m_reduced; }

    // What the row's rules read now.
    DownloadRowInput input() const;
    std::optional<DownloadRowFocus> focused() const;
    bool restoresActionFocus() const { return m_restoreActionFocus; }
    bool highlighted() const;
    // The fill's width as drawn now, in points.
    double shownFillWidth() const;

    // The text column, the row's own focus target.
    QWidget* textColumn() const;
    // The detail line as drawn; empty while it does not show.
    QString detailText() const;
    // The status at the trailing end as drawn ("42%"); empty while it does not show.
    QString trailingText() const;

    // Runs an action for a button, with the guards of a press: nothing while an action is
    // pending or for the second click of a double click.
    void activate(DownloadRowAction action, DownloadRowFocus focus, bool secondClick = false);
    // The accessibility actions, which perform directly.
    std::vector<std::string> accessibilityActionNames() const;
    void performAccessibilityAction(const std::string& name);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void observe();
    void refresh();
    void layoutChildren();
    void pendingActionChanged();
    void focusTarget(DownloadRowFocus target);
    QWidget* widgetFor(DownloadRowFocus target) const;
    std::optional<SavedDownloadFile> savedFile() const;
    void setFillTarget(double width);
    void appear(QWidget* widget, bool scaled);

    DownloadTransferRef m_transfer;
    themes::ResolvedTheme m_theme;
    DownloadRowCallbacks m_callbacks;
    QPointer<DownloadRowBindings> m_bindings;
    bool m_reduced = false;
    bool m_searching = false;
    bool m_hovered = false;
    bool m_restoreActionFocus = false;
    std::optional<DownloadRowAction> m_lastPending;

    DownloadOpenButton* m_open = nullptr;
    DownloadFileTile* m_tile = nullptr;
    QWidget* m_column = nullptr;
    detail::DownloadRowText* m_name = nullptr;
    detail::DownloadRowText* m_detail = nullptr;
    detail::DownloadRowText* m_trailing = nullptr;
    uikit::ChromeButton* m_reveal = nullptr;
    detail::DownloadRowActionButton* m_cancel = nullptr;
    detail::DownloadRowActionButton* m_restart = nullptr;
    detail::DownloadRowActionButton* m_origin = nullptr;

    double m_fillWidth = 0;
    QVariantAnimation* m_fill = nullptr;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::downloads
