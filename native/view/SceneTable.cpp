/*
 * Keeps the scenes in a map that owns them, and a plain pointer, `m_scene`, to the one shown.
 * `make` sets up both for the view's mode; afterwards `show` moves the pointer to another entry
 * and `replaceScene` changes pointer and entry together. Since the pointer owns nothing, the entry
 * behind it has to stay in the map, which is why `discardPlenix` refuses the shown plenix.
 */
#include "native/view/SceneTable.h"

namespace plenix::view {

SceneTable::SceneTable(bool root, bool manualFrames, std::uint64_t plenixID)
    : m_root(root)
    , m_manualFrames(manualFrames)
    , m_plenixID(plenixID)
{
}

SceneTable::~SceneTable() = default;

// Takes ownership of `scene`. Null leaves the present entry alone; otherwise the entry's former
// scene is destroyed, and pointers handed out to it go stale.
void SceneTable::store(std::uint64_t plenix, PlenixScene* scene)
{
    if (scene != nullptr)
        m_scenes[plenix].reset(scene);
}

std::unique_ptr<SceneTable> SceneTable::make(const ViewSettings& settings, ViewSize construction,
    ViewSize creationWindow)
{
    std::unique_ptr<SceneTable> table(new SceneTable(settings.root, settings.manualFrames, settings.plenixID));
    if (settings.root && settings.manualFrames) {
        table->store(1, plenix_scene_empty(1));
        table->store(2, plenix_scene_empty(2));
        table->m_scene = table->sceneForPlenix(1);
        plenix_scene_insert(table->m_scene, false, true, 0, 0, construction.width, construction.height, firstFrameInset,
            creationWindow.width, creationWindow.height, 0);
        return table;
    }
    if (settings.sceneDemo) {
        // Fixture scenes are not part of this renderer build; the view reports the fixture
        // as refused when it starts.
        return table;
    }
    table->m_scene = plenix_scene_single(settings.pageSize.width, settings.pageSize.height, settings.placement.x,
        settings.placement.y, settings.placement.scale);
    // A child view's one scene lives under key 0, the key `replaceScene` uses for it as well.
    if (!settings.root) {
        plenix_scene_lifecycle(table->m_scene, 0);
        table->store(0, table->m_scene);
    } else {
        table->store(table->m_plenixID, table->m_scene);
    }
    return table;
}

std::vector<PlenixScenePair> SceneTable::pairs() const
{
    std::vector<PlenixScenePair> pairs;
    if (!m_root)
        return pairs;
    pairs.reserve(m_scenes.size());
    for (const auto& [plenix, scene] : m_scenes)
        pairs.push_back({plenix, scene.get()});
    return pairs;
}

PlenixScene* SceneTable::sceneForPlenix(std::uint64_t plenix) const
{
    if (!m_root)
        return m_scene;
    const auto found = m_scenes.find(plenix);
    return found == m_scenes.end() ? nullptr : found->second.get();
}

bool SceneTable::ensurePlenix(std::uint64_t plenix)
{
    // Looked up before the limit, so a plenix that has its scene succeeds even in a full table.
    // Beside the two scenes manual frames start with, 32 more fit.
    if (m_scenes.contains(plenix))
        return true;
    if (plenix == 0 || !m_manualFrames || m_scenes.size() >= maximumScenes)
        return false;
    PlenixScene* scene = plenix_scene_empty(plenix);
    if (scene == nullptr)
        return false;
    store(plenix, scene);
    return true;
}

bool SceneTable::replaceScene(PlenixScene* scene)
{
    if (scene == nullptr)
        return false;
    m_scene = scene;
    store(m_root ? m_plenixID : 0, scene);
    return true;
}

bool SceneTable::show(std::uint64_t plenix)
{
    if (!m_root)
        return false;
    PlenixScene* scene = sceneForPlenix(plenix);
    if (scene == nullptr)
        return false;
    // Handle and pointer change together and only after the lookup succeeded, so a refusal leaves
    // both as they were.
    m_plenixID = plenix;
    m_scene = scene;
    return true;
}

bool SceneTable::discardPlenix(std::uint64_t plenix, const std::function<bool(std::uint64_t)>& hasPages)
{
    // A handle without an entry is not refused: the erase finds nothing and the answer is true.
    if (plenix == m_plenixID || (hasPages && hasPages(plenix)))
        return false;
    m_scenes.erase(plenix);
    return true;
}

PlenixSceneStatus SceneTable::statusForPlenix(std::uint64_t plenix) const
{
    return plenix_scene_status(sceneForPlenix(plenix));
}

} // namespace plenix::view
