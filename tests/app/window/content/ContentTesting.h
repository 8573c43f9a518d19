/*
 * Both helpers replace the outer ends of the content layer and keep what lies between them real.
 * Calls that would reach the native view end up in plain vectors and a counter, in call order,
 * ready to be compared. Theme resolution runs the production resolver immediately, but its result
 * waits on the given executor until the test runs it. The remaining functions build and compare
 * theme values for such checks.
 */
#pragma once

// A bridge that records what the window content sends it, and a theme presentation whose
// resolutions complete on a manual main queue, so tests decide when a theme lands.

#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "app/window/content/ContentServices.h"
#include "app/window/content/ThemeFlow.h"
#include "platform/Executor.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace plenix::window::content::testing {

class RecordingBridge final : public ContentBridge {
public:
    explicit RecordingBridge(QWidget* view = nullptr)
        : m_view(view)
    {
    }
    // Deletes the view just when withPlainView created it; a view passed to the constructor stays
    // with its owner. If a parent widget has already destroyed the view, the QPointer is null and
    // the delete does nothing.
    ~RecordingBridge() override
    {
        if (m_ownsView)
            delete m_view.data();
    }

    // A plain widget stands for the native plenix view.
    static std::unique_ptr<RecordingBridge> withPlainView()
    {
        auto bridge = std::make_unique<RecordingBridge>(new QWidget);
        bridge->m_view->setObjectName(QStringLiteral("test.hostView"));
        bridge->m_ownsView = true;
        return bridge;
    }

    QWidget* hostView() const override { return m_view; }
    bool manualFrames() const override { return true; }
    // Every report is appended, repeated values included, so a test can check how often the
    // content reports as well as what it sends.
    void updateCameraFitInsets(const EdgeInsets& insets) override { insetReports.push_back(insets); }
    void completeRevealLayout(QSizeF size, bool contextual) override { revealLayouts.push_back({size, contextual}); }
    void setThemeSelection(const ThemeSelectionColors& colors, std::uint64_t revision) override
    {
        themeSelections.push_back({colors, revision});
    }
    void clearWindowActions() override { ++clearedActions; }
    void returnToPlenixFittingSwitchedTab(bool fit) override { returns.push_back(fit); }

    struct RevealLayout {
        QSizeF size;
        bool contextual = false;
    };
    struct ThemeSelection {
        ThemeSelectionColors colors;
        std::uint64_t revision = 0;
    };
    std::vector<EdgeInsets> insetReports;
    std::vector<RevealLayout> revealLayouts;
    std::vector<ThemeSelection> themeSelections;
    std::vector<bool> returns;
    int clearedActions = 0;

private:
    QPointer<QWidget> m_view;
    bool m_ownsView = false;
};

// Resolves at once with the real resolver and delivers on `main`.
inline std::unique_ptr<themes::ThemePresentation> manualThemePresentation(platform::ManualExecutor& main)
{
    // Completes before it returns, so there is no background work to wait for. What remains
    // pending is the delivery through `main`.
    auto resolve = [](const themes::ThemeInput& input, themes::ThemePresentation::Completion completion) {
        completion(themes::ThemeResolver::resolve(input));
    };
    return std::make_unique<themes::ThemePresentation>(resolve, main);
}

// Compares field by field. A colour added to ThemeSelectionColors has to be added here as well, or
// differences in it go unnoticed.
inline bool sameColors(const ThemeSelectionColors& a, const ThemeSelectionColors& b)
{
    return a.selection == b.selection && a.selectionBacking == b.selectionBacking && a.connector == b.connector
        && a.shell == b.shell && a.edge == b.edge && a.shadow == b.shadow && a.ambient == b.ambient
        && a.focus == b.focus && a.grip == b.grip && a.loadingFill == b.loadingFill && a.loadingEdge == b.loadingEdge;
}

// Wraps the preference in the Valid alternative, the form of a stored preference that holds a
// usable value.
inline themes::StoredThemePreference stored(const themes::ThemePreference& preference)
{
    return themes::StoredThemePreference {themes::StoredThemePreference::Valid {preference}};
}

} // namespace plenix::window::content::testing
