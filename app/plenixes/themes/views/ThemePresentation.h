#pragma once

// The theme a window shows and the state of its theme picker. Resolution runs off the main
// thread; a result is published only while it still answers the newest request of the
// plenix on screen, and a picked theme is saved only once it is on screen.

#include "app/library/identity/Identity.h"
#include "app/plenixes/themes/ThemePreference.h"
#include "app/plenixes/themes/ThemeResolver.h"
#include "platform/Executor.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plenix::themes {

// Observable model, one per window, confined to the main thread. Each property's signal
// fires only when the property takes a different value.
class ThemePresentation final : public QObject {
    Q_OBJECT

public:
    // The resolved theme on screen with the plenix and revision it was resolved for.
    struct Applied {
        library::PlenixIdentity plenix;
        std::uint64_t revision = 0;
        ResolvedTheme theme;

        friend bool operator==(const Applied&, const Applied&) = default;
    };

    using Completion = std::move_only_function<void(ThemeResult<ResolvedTheme>)>;
    // Resolves an input and calls the completion exactly once, from any thread. Must be safe
    // to call while an earlier call is still running elsewhere.
    using Resolve = std::function<void(const ThemeInput& input, Completion completion)>;
    // Stores a picked preference; true when it was stored.
    using Save = std::function<bool(const ThemePreference& preference)>;

    static constexpr const char* resolveFailedMessage =
        "Could not generate a complete theme. The previous theme is still active.";
    static constexpr const char* saveFailedMessage = "The theme could not be saved. Select a color to try again.";
    static constexpr const char* unsupportedMessage = "This theme recipe is unavailable.";

    // `main` is where results come back to (the main queue; tests pump a manual executor)
    // and must outlive every resolution the model starts.
    ThemePresentation(Resolve resolve, platform::Executor& main, QObject* parent = nullptr);
    // With the standard resolver, delivering on the main queue.
    explicit ThemePresentation(QObject* parent = nullptr);
    ~ThemePresentation() override;

    // Resolves on a worker thread of its own, so the main thread never waits.
    static Resolve standardResolver();

    void select(std::optional<library::PlenixIdentity> plenix, const StoredThemePreference& stored,
        bool waitForLanding);
    void updateEnvironment(ThemeMode system, ThemeContrast contrast, ThemeTransparency transparency);
    // The animated switch to `plenix` has come to rest.
    void landed(const library::PlenixIdentity& plenix);
    // Previews the picked preference and saves it through `save` once its theme is applied.
    void choose(const ThemePreference& preference, Save save);
    // Shows a preference without saving it.
    void preview(const ThemePreference& preference);
    bool canCommit() const;
    std::optional<ThemePreference> commit();

    const std::optional<Applied>& applied() const { return m_applied; }
    const std::optional<library::PlenixIdentity>& plenix() const { return m_plenix; }
    const ThemePreference& committed() const { return m_committed; }
    const std::optional<ThemePreference>& preview() const { return m_preview; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::optional<std::string>& recoveryNotice() const { return m_recoveryNotice; }
    bool resolving() const { return m_resolving; }
    std::uint64_t revision() const { return m_revision; }

signals:
    void appliedChanged();
    void plenixChanged();
    void committedChanged();
    void previewChanged();
    void errorChanged();
    void recoveryNoticeChanged();
    void resolvingChanged();
    void revisionChanged();

private:
    struct Request {
        library::PlenixIdentity plenix;
        std::uint64_t revision = 0;
        ThemeInput input;
    };

    void request(bool force);
    void startNext();
    void finish(const Request& request, ThemeResult<ResolvedTheme> outcome);
    void publishPrepared();
    void finishSelection();

    void setApplied(std::optional<Applied> applied);
    void setError(std::optional<std::string> error);
    void setPreview(std::optional<ThemePreference> preview);
    void setResolving(bool resolving);
    void setRevision(std::uint64_t revision);

    Resolve m_resolve;
    platform::Executor& m_main;
    // Results hold this weakly, so one that arrives after the model is gone is dropped.
    std::shared_ptr<ThemePresentation*> m_self;

    std::optional<Applied> m_applied;
    std::optional<library::PlenixIdentity> m_plenix;
    ThemePreference m_committed;
    std::optional<ThemePreference> m_preview;
    std::optional<std::string> m_error;
    std::optional<std::string> m_recoveryNotice;
    bool m_editedUnavailablePreference = false;
    bool m_resolving = false;
    std::uint64_t m_revision = 0;

    ThemeMode m_system = ThemeMode::light;
    ThemeContrast m_contrast = ThemeContrast::normal;
    ThemeTransparency m_transparency = ThemeTransparency::standard;
    std::optional<Request> m_pending;
    bool m_running = false;
    std::optional<ThemeInput> m_requested;
    Save m_selectionSave;
    bool m_awaitingLanding = false;
    std::optional<Applied> m_prepared;
};

} // namespace plenix::themes
