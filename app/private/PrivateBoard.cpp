/*
 * Carries out a private controller's requests on the model, its bridge and its library session.
 * The pieces arrive ready-made in the parts; session, undo manager and library may be absent, and
 * the calls that use them then do nothing or answer at once. Closing all pages is the one step
 * with lasting state: once it succeeds, later requests succeed without asking the bridge again.
 */
#include "app/private/PrivateBoard.h"

#include "app/library/session/PlenixLibrarySession.h"
#include "app/window/BrowserModel.h"
#include "app/window/FramePresentation.h"
#include "platform/Log.h"
#include "platform/UndoManager.h"

namespace plenix::incognito {

namespace {

const platform::Log& boardLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

} // namespace

PrivateBoard::PrivateBoard(PrivateBoardParts parts)
    : m_parts(std::move(parts))
{
}

PrivateBoard::~PrivateBoard()
{
    // The callback may refer to an owner that goes away with the board, so it is removed while
    // m_parts still keeps the model.
    if (m_parts.session)
        m_parts.session->setPrivatePlenixEmptied(nullptr);
}

std::shared_ptr<host::PlenixChromiumPage> PrivateBoard::activePage() const
{
    const auto frame = m_parts.routes->currentFrame();
    return frame ? m_parts.routes->activePage(*frame) : nullptr;
}

bool PrivateBoard::closeShownTab()
{
    auto& model = *m_parts.model;
    auto frame = model.focusedWebpage.peek();
    if (!frame)
        frame = model.selectedWebpage();
    if (!frame)
        return false;
    frame->editing.set(false);
    // Closed, not archived: nothing of a private tab is kept.
    model.bridge().removeFrame(frame->id().frame, frame->id().plenix);
    boardLog().debug("A private tab is closed");
    return true;
}

void PrivateBoard::setPlenixEmptied(std::function<void()> emptied)
{
    if (m_parts.session)
        m_parts.session->setPrivatePlenixEmptied(std::move(emptied));
}

std::size_t PrivateBoard::frameCount() const
{
    if (!m_parts.session)
        return 0;
    const auto count = m_parts.session->frameCount.peek();
    // A negative count would turn into a huge unsigned number, so -1 answers 0.
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void PrivateBoard::closeAllPages(std::function<void(bool allClosed)> done)
{
    // Set only after a successful close; after a refusal the next call asks the pages again.
    if (m_closed)
        return done(true);
    auto& bridge = m_parts.model->bridge();
    bridge.retireTidyRequests();
    // The bridge closes page after page; one whose leave prompt keeps it answers false.
    bridge.closeWithCompletion([this, done = std::move(done)](bool closed) {
        if (closed) {
            m_closed = true;
            boardLog().debug("The private board closed its pages");
            // The listener runs before done, and m_closed is already set if it asks for another
            // close.
            if (m_pagesDidClose)
                m_pagesDidClose();
        }
        done(closed);
    });
}

void PrivateBoard::detachPageFactory()
{
    m_parts.model->bridge().setEmbeddedPages(nullptr);
}

void PrivateBoard::clearUndo()
{
    if (m_parts.undo)
        m_parts.undo->removeAllActions();
}

void PrivateBoard::finishContent(std::function<void()> done)
{
    const auto& library = m_parts.model->library();
    // Without a library there is nothing to wait for, and done must still run or the caller would
    // wait for ever.
    if (!library)
        return done();
    library->finishContent(std::move(done));
}

void PrivateBoard::inputNotice(platform::Uuid id, const std::string& text)
{
    m_parts.model->windowFeedback().inputNotice(text, id);
}

} // namespace plenix::incognito
