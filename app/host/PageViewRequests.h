#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>

class QWidget;

namespace plenix::host {

class ChromiumViewportClip;
class PlenixChromiumPage;

// What the app asks of a page's view. The engine hands the view out only as a widget, so each
// request goes by name; a view that does not take it (not the engine's) answers false.
namespace page_view {

// The page reports pickups out of its documents to its viewport clip, with `currentToo` out of
// the one it shows as well; a press held still on the clip then lifts what lies under it.
enum class Documents { next, currentToo };
bool reportPickups(PlenixChromiumPage& adapter, Documents documents = Documents::next);
// The page reports the PDFs it shows to its viewport clip, which reads them for the document's
// viewer.
bool reportPDFs(PlenixChromiumPage& adapter);
// The link dragged out of the clip's page is no longer named by `token`.
void endLinkDrag(ChromiumViewportClip* clip, std::uint64_t token);
// Runs one of the page's edit commands by its name ("copy", "paste", "selectAll", ...).
bool editAction(QWidget* view, const QString& name);

} // namespace page_view

} // namespace plenix::host
