#include "app/host/RuntimeHandlers.h"

#include "sdk/core/ChromiumRuntime.h"

namespace plenix::host {

void RuntimeObjectHandlers::setHostWindow(HostWindow handler) { m_runtime.hostWindow = std::move(handler); }
void RuntimeObjectHandlers::setOnReady(Action handler) { m_runtime.onReady = std::move(handler); }
void RuntimeObjectHandlers::setOnReopen(Action handler) { m_runtime.onReopen = std::move(handler); }
void RuntimeObjectHandlers::setOnQuitRequested(QuitRequested handler) { m_runtime.onQuitRequested = std::move(handler); }
void RuntimeObjectHandlers::setPopupPolicy(PopupPolicy handler) { m_runtime.popupPolicy = std::move(handler); }
void RuntimeObjectHandlers::setOnPopupOpenAccepted(PopupOpenAccepted handler) { m_runtime.onPopupOpenAccepted = std::move(handler); }
void RuntimeObjectHandlers::setOnPopupOpenFinished(PopupOpenFinished handler) { m_runtime.onPopupOpenFinished = std::move(handler); }
void RuntimeObjectHandlers::setOnPopupWithDisposition(PopupWithDisposition handler)
{
    m_runtime.onPopupWithDisposition = std::move(handler);
}
void RuntimeObjectHandlers::setOnDownload(Download handler) { m_runtime.onDownload = std::move(handler); }
void RuntimeObjectHandlers::setOnWillStop(Action handler) { m_runtime.onWillStop = std::move(handler); }

} // namespace plenix::host
