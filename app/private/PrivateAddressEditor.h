#pragma once

// The command bar of a private window: one address-and-search field in a raised panel, no result
// list and no live search. Return turns the text into one intent; the controller first makes
// sure the private session is open (and, for a new tab, that a page slot is free), and only then
// is the intent handed to the window. A failed attempt leaves its message under the field.

#include "app/commandbar/CommandBarValues.h"
#include "app/private/IncognitoBrowsing.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

namespace plenix::incognito {

// What the editor reads of the window's command-bar panel.
struct EditorPanel {
    // The panel is opening or visible.
    std::function<bool()> shown;
    std::function<std::uint64_t()> generation;
    // Where the submission lands; none for a panel opened for a preview.
    std::function<std::optional<SubmissionTarget>()> target;
    // The panel's own submission error, shown while the editor has none.
    std::function<std::optional<std::string>()> submissionError;
};

class PrivateAddressEditor final : public QWidget {
public:
    using Prepare = std::function<void(SubmissionTarget, std::function<void(std::expected<void, SubmissionError>)>,
        sdk::ChromiumCancellation)>;

    static constexpr int fieldHeight = 52;
    static constexpr int horizontalPadding = 20;
    static constexpr int panelMaximumWidth = 720;
    static constexpr int cornerRadius = 20;

    // `prepare` is the controller's submission preparation.
    PrivateAddressEditor(Prepare prepare, EditorPanel panel, const std::string& initialQuery, bool reduced,
        QWidget* parent = nullptr);
    ~PrivateAddressEditor() override;

    std::function<void()> dismiss;
    std::function<void(const commandbar::CommandBarIntent&, std::uint64_t generation)> submit;

    QLineEdit* field() const { return m_field; }
    QLabel* message() const { return m_message; }
    // The panel's scale: 1 once visible or with reduced motion, else 0.98.
    double scale() const;
    bool attemptInFlight() const { return m_opening.has_value(); }
    // The panel's submission error may have changed.
    void refreshMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void navigate();
    void escape();
    void textEdited();
    void cancelAttempt();
    void showError(std::optional<std::string> error);

    Prepare m_prepare;
    EditorPanel m_panel;
    bool m_reduced = false;
    QWidget* m_surface = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_message = nullptr;
    std::optional<std::string> m_error;
    // The attempt in flight.
    std::optional<sdk::ChromiumCancellation> m_opening;
    // An input-method composition is under way in the field.
    bool m_composing = false;
};

} // namespace plenix::incognito
