#include "native/view/CameraRest.h"

#include <cstdio>

namespace plenix::view {

void CameraRest::published(bool travelling, Shown submitted, Camera camera)
{
    if (travelling) {
        // A travel started again before the last rest was shown: only the new one's rest counts.
        m_travelling = true;
        m_rest.reset();
        return;
    }
    if (!m_travelling)
        return;
    m_travelling = false;
    m_rest = Rest {submitted, camera};
}

std::optional<std::string> CameraRest::presented(std::optional<Shown> shown)
{
    if (!m_rest)
        return std::nullopt;
    // A frame painted before the landing publication still shows the travel.
    if (shown && (shown->plenix != m_rest->submitted.plenix || shown->revision < m_rest->submitted.revision))
        return std::nullopt;
    char line[128];
    std::snprintf(line, sizeof line, "The board's camera came to rest at %.1f,%.1f, scale %.3f", m_rest->camera.x,
        m_rest->camera.y, m_rest->camera.scale);
    m_rest.reset();
    return line;
}

} // namespace plenix::view
