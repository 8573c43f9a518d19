#pragma once

// The downloads button of a regular window's content, with the layer its files' tiles fly
// through, and the panel's presentation state. The content view places it at its resting spot
// near the bottom-left corner and tells it whether the plenix shows; it shows the button while
// the presentation says so and tells the shelf it is mounted while placed. A window without a
// shelf (a private one) shows none. Main thread only.

#include <QObject>
#include <QPointer>
#include <QRect>

#include "app/downloads/control/DownloadFileFlight.h"
#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/control/DownloadsPresentation.h"
#include "app/library/observation/Observation.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QWidget;

namespace plenix::window::content {

class ContentDownloads : public QObject {
    Q_OBJECT
public:
    static constexpr int side = 36;
    static constexpr int plenixLeft = 168;
    static constexpr int focusLeft = 16;
    static constexpr int bottom = 16;

    explicit ContentDownloads(QWidget* content);
    ~ContentDownloads() override;

    downloads::DownloadsPresentation& presentation() { return m_presentation; }
    downloads::DownloadsButton* button() const { return m_button; }
    downloads::DownloadFileFlight* flight() const { return m_flight; }

    // Builds the button once a shelf and a theme are there; follows a new theme.
    void refresh(downloads::DownloadShelf* shelf, const std::optional<themes::ResolvedTheme>& theme, bool reduced);
    // Lays the button at its resting spot in the content's `whole` rectangle.
    void place(const QRect& whole, bool onPlenix);
    // "Show Downloads" and Tab onto the button: the keyboard focus goes to the button.
    void focusButton();
    void close();

protected:
    // Escape and the arrow keys reach the open panel, and clicks outside it close it, whichever
    // widget of the window holds the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool routeKey(QKeyEvent& key);
    void showOrHide();
    void phaseChanged();
    void logValue();
    void logReceipt();

    QWidget* m_content;
    downloads::DownloadsPresentation m_presentation;
    downloads::DownloadShelf* m_shelf = nullptr;
    QPointer<downloads::DownloadsButton> m_button;
    QPointer<downloads::DownloadFileFlight> m_flight;
    bool m_onPlenix = true;
    QRect m_whole;
    std::string m_loggedValue;
    // The text field with an input-method composition under way, for Escape to cancel first.
    QPointer<QWidget> m_composing;
    quint64 m_lastPress = 0;
    std::vector<library::ObservationToken> m_observations;
};

} // namespace plenix::window::content
