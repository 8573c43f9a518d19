#pragma once

// What every part of the plenix island shares, without Qt: its view states, the rules that open
// it and that allow a swipe, the region it publishes to the window, its animation constants,
// the rename of the selected plenix, the strip's click and swipe switching, and the selection
// dot's placement. Main thread only.

#include "app/library/creation/PlenixCreation.h"
#include "app/library/records/Identity.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/plenixes/island/PlenixSwipePresentation.h"
#include "app/plenixes/themes/ThemePickerPresentation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::island {

using library::PlenixIdentity;
using library::PlenixNavigationItem;

// The name a plenix is shown under: the library's own name for a plenix it made is "Home".
std::string displayName(std::string_view name);
// The accessibility identifier of a plenix's button in the strip.
std::string buttonIdentifier(const PlenixIdentity& plenix);

// The island's animations. Spring ones are critically damped or under-damped springs given by
// response and damping fraction; the reduced one is an ease-out of a fixed duration.
struct PlenixIslandAnimation {
    enum class Kind { spring, easeOut };
    Kind kind = Kind::spring;
    // The response of a spring, the duration of the ease-out; seconds.
    double duration = 0;
    double dampingFraction = 1;
    friend bool operator==(const PlenixIslandAnimation&, const PlenixIslandAnimation&) = default;
};

struct PlenixIslandMotion {
    PlenixIslandMotion() = delete;
    // The selected plenix in the strip and the selection dot's move.
    static const PlenixIslandAnimation& selection();
    // Collapsed and expanded, the count of strip entries, the sheets opening and closing.
    static const PlenixIslandAnimation& expansion();
    // Strip entries fading in and out when motion is reduced.
    static const PlenixIslandAnimation& reduced();
};

// The island's panel as the window's other views keep clear of it.
struct PlenixIslandWindowRegion {
    static constexpr double islandTop = 14;
    double width = 0;
    double height = 0;
    double top = islandTop;
    friend bool operator==(const PlenixIslandWindowRegion&, const PlenixIslandWindowRegion&) = default;
};

// How the regions published in one window combine: the last one present wins; none means no
// island.
struct PlenixIslandRegionKey {
    using Value = std::optional<PlenixIslandWindowRegion>;
    static Value defaultValue() { return std::nullopt; }
    static void reduce(Value& value, const Value& next);
};

struct PlenixRenameDraft {
    PlenixIdentity id;
    std::string original;
    std::string value;
    friend bool operator==(const PlenixRenameDraft&, const PlenixRenameDraft&) = default;
};

struct PlenixCreationPresentation {
    library::PlenixCreation draft;
    const PlenixIdentity& id() const { return draft.id; }
    friend bool operator==(const PlenixCreationPresentation&, const PlenixCreationPresentation&) = default;
};

// The window's theme picker as the island reads and binds it.
using themes::ThemePickerPresentation;

// What the island reads of the window's library session and asks of it.
class PlenixIslandLibrary {
public:
    virtual ~PlenixIslandLibrary() = default;
    virtual std::vector<PlenixNavigationItem> navigationItems() const = 0;
    virtual std::uint64_t navigationRevision() const = 0;
    virtual std::optional<PlenixIdentity> selected() const = 0;
    virtual std::optional<std::size_t> selectedPlenixIndex() const = 0;
    virtual std::optional<std::size_t> navigationIndex(const PlenixIdentity& plenix) const = 0;
    virtual bool canSelectPlenix() const = 0;
    virtual bool hasTemporaryPlenix() const = 0;
    virtual bool hasDeletionLanding() const = 0;
    // The completion comes later, on the main thread, true once the plenix is shown.
    virtual void selectPlenix(const PlenixIdentity& plenix, std::function<void(bool)> completion) = 0;
    [[nodiscard]] virtual bool rename(std::string_view name, const PlenixIdentity& plenix) = 0;
};

// The island's library over the window's session, which outlives it.
class SessionIslandLibrary final : public PlenixIslandLibrary {
public:
    explicit SessionIslandLibrary(library::PlenixLibrarySession& session)
        : m_session(session)
    {
    }
    library::PlenixLibrarySession& session() const { return m_session; }

    std::vector<PlenixNavigationItem> navigationItems() const override;
    std::uint64_t navigationRevision() const override;
    std::optional<PlenixIdentity> selected() const override;
    std::optional<std::size_t> selectedPlenixIndex() const override;
    std::optional<std::size_t> navigationIndex(const PlenixIdentity& plenix) const override;
    bool canSelectPlenix() const override;
    bool hasTemporaryPlenix() const override;
    bool hasDeletionLanding() const override;
    void selectPlenix(const PlenixIdentity& plenix, std::function<void(bool)> completion) override;
    bool rename(std::string_view name, const PlenixIdentity& plenix) override;

private:
    library::PlenixLibrarySession& m_session;
};

// What the swipe tracking reports of a horizontal two-finger scroll; distances in points.
struct PlenixSwipeAction {
    enum class Kind { begin, move, end, pass, consume, cancel };
    Kind kind = Kind::pass;
    // Only begin, move and end carry one; the others keep 0.
    double distance = 0;
    friend bool operator==(const PlenixSwipeAction&, const PlenixSwipeAction&) = default;
};

// The dot under the selected plenix's button: 24-point buttons 4 points apart.
struct PlenixIslandSelectionDot {
    static constexpr double step = 28;
    static constexpr double leading = 10.5;
    static constexpr double top = 36;
    static constexpr double side = 3;
    struct Offset {
        double x = 0;
        double y = 0;
        friend bool operator==(const Offset&, const Offset&) = default;
    };
    // The dot's offset from the row's top-leading corner at row position p.
    static Offset offset(double p) { return {step * p + leading, top}; }
    // What the dot is given on one update.
    struct Inputs {
        std::size_t index = 0;
        std::size_t count = 0;
    };
    // The animation of the dot's move from one update to the next: none follows the swipe
    // presentation's position step by step.
    static std::optional<PlenixIslandAnimation> animation(const Inputs& previous, const Inputs& next, bool swipeActive,
        bool reduceMotion);
};

// The island's view states and the actions over them. The island widget owns one and keeps it
// while it stays in the window; focus mode drops it with the widget.
class PlenixIslandState {
public:
    // Both are borrowed and outlive the state.
    PlenixIslandState(PlenixIslandLibrary& library, PlenixSwipePresentation& swipe);

    PlenixIslandLibrary& library() const { return m_library; }
    PlenixSwipePresentation& swipe() const { return m_swipe; }

    // The view states, with the values they begin with.
    bool isHovered = false;
    std::uint64_t swipeRevision = 0;
    std::optional<PlenixRenameDraft> renameDraft;
    std::optional<PlenixNavigationItem> emojiTarget;
    bool returnsEmojiFocus = false;
    std::optional<PlenixCreationPresentation> creation;
    std::optional<std::string> creationError;
    std::optional<PlenixNavigationItem> deletion;
    bool nameFocused = false;
    bool emojiFocused = false;
    bool createFocused = false;
    bool deleteFocused = false;
    bool themeFocused = false;
    // The window's theme picker and motion setting.
    ThemePickerPresentation themePicker;
    bool reduceMotion = false;

    bool isExpanded() const;
    bool canSwipe() const;
    // Whether the strip's buttons may show their name tooltips now.
    bool tooltipEnabled() const;

    // The name field's text binding over the library's items and selected position.
    std::string nameText(const std::vector<PlenixNavigationItem>& items,
        std::optional<std::size_t> selectedIndex) const;
    void setNameText(const std::vector<PlenixNavigationItem>& items, std::optional<std::size_t> selectedIndex,
        std::string text);
    // Ends a rename, saving it, and takes focus from the name field; false when the library
    // refused the name, and then draft and focus stay.
    [[nodiscard]] bool finishRename();
    // Ends a rename as the field loses focus; focus is not touched.
    bool commitRename();

    // A click on a plenix's button in the strip; `now` is the steady clock in seconds.
    void click(const PlenixIdentity& plenix, double now);
    // One report of the swipe tracking; `width` is the points of one plenix step.
    void handleSwipe(const PlenixSwipeAction& action, const std::vector<PlenixNavigationItem>& items,
        std::optional<std::size_t> selectedIndex, double width, double now);

private:
    void finishSwipe(bool cancelled, const std::vector<PlenixNavigationItem>& items, double now);

    PlenixIslandLibrary& m_library;
    PlenixSwipePresentation& m_swipe;
};

} // namespace plenix::island
