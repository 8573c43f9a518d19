#pragma once

// The scenes of a plenix view, one per open plenix, keyed by plenix handle. The table owns
// every scene in it and destroys them with itself.

#include "renderer/capi/plenix.h"

#include "native/view/ViewSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plenix::view {

class SceneTable {
public:
    static constexpr std::size_t maximumScenes = 34;
    // Header inset of the first frame of a new manual plenix, in points.
    static constexpr double firstFrameInset = 88;

    // The scenes a view starts with: in the shipped mode two empty plenixes, the first with
    // one frame; a single page scene outside scene mode; a fixture otherwise. A refused
    // fixture leaves the current scene null. `creationWindow` is the window size the first
    // frame is made for (the construction size when the view has no window yet).
    static std::unique_ptr<SceneTable> make(const ViewSettings& settings, ViewSize construction,
        ViewSize creationWindow);

    ~SceneTable();
    SceneTable(const SceneTable&) = delete;
    SceneTable& operator=(const SceneTable&) = delete;

    std::uint64_t plenixID() const { return m_plenixID; }
    PlenixScene* scene() const { return m_scene; }
    std::size_t size() const { return m_scenes.size(); }

    // A child view answers its one scene for any handle; a root view the table's entry or null.
    PlenixScene* sceneForPlenix(std::uint64_t plenix) const;
    // The (plenix handle, scene) pairs of a root view, which finished pictures are published
    // into; a child view has none.
    std::vector<PlenixScenePair> pairs() const;
    // True when the plenix has a scene afterwards; refuses handle 0, views outside manual
    // frames and a scene beyond the limit.
    bool ensurePlenix(std::uint64_t plenix);
    // Refuses the shown plenix and one that still has pages (`hasPages`); true otherwise.
    bool discardPlenix(std::uint64_t plenix, const std::function<bool(std::uint64_t)>& hasPages);
    PlenixSceneStatus statusForPlenix(std::uint64_t plenix) const;
    // Takes `scene` as the shown plenix's scene, destroying the one it replaces; null is refused.
    bool replaceScene(PlenixScene* scene);
    // Makes the plenix's scene the shown one; false (nothing changes) for a child view or a
    // plenix without a scene.
    bool show(std::uint64_t plenix);

private:
    SceneTable(bool root, bool manualFrames, std::uint64_t plenixID);
    void store(std::uint64_t plenix, PlenixScene* scene);

    struct Destroy {
        void operator()(PlenixScene* scene) const { plenix_scene_destroy(scene); }
    };
    bool m_root;
    bool m_manualFrames;
    std::uint64_t m_plenixID;
    PlenixScene* m_scene = nullptr;
    std::unordered_map<std::uint64_t, std::unique_ptr<PlenixScene, Destroy>> m_scenes;
};

} // namespace plenix::view
