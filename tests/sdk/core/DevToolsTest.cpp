/*
 * Opens, refuses and closes DevTools sessions for a page against fake framework exports. The
 * fixture makes the open export mint a handle and the view export return a non-null pointer, so
 * that opening succeeds until a test changes one of them. Tests then check the error text, the
 * calls the framework received and the runtime's devToolsSessions map. A close request alone does
 * not end a session: the framework's closed callback does that.
 */
#include "ClientFixture.h"

#include "sdk/core/ChromiumDevToolsSession.h"

namespace plenix::sdk::testing {
namespace {

class SdkDevTools : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        page = makePage(*context);
        // Keeps the minted handle, because the page returns only the wrapped session and the tests
        // need the raw one for map lookups and release counts.
        qvk_fake::slot<Export::QVKPageOpenDevTools>().handler = [this](QVKPage*, const char*) {
            sessionHandle = qvk_fake::mint<QVKDevToolsSession>();
            return sessionHandle;
        };
        // One byte past the handle is non-null and can be worked out from the handle, so a test
        // can tell which session was asked for its view.
        qvk_fake::slot<Export::QVKDevToolsSessionView>().handler = [](QVKDevToolsSession* session) {
            return static_cast<void*>(reinterpret_cast<char*>(session) + 1);
        };
    }

    static std::string failure(const std::expected<std::shared_ptr<ChromiumDevToolsSession>, ChromiumError>& opened)
    {
        // Success becomes "ok", so an unexpected opening shows up as a text mismatch instead of a
        // read of error() on a result that holds a value.
        return opened ? "ok" : opened.error().description();
    }

    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
    QVKDevToolsSession* sessionHandle = nullptr;
};

const std::string notStarted = "Chromium has not finished starting.";
const std::string notPresented = "Chromium DevTools closed before it was presented.";

TEST_F(SdkDevTools, ASessionClosedOrViewlessBeforeItWasPresentedIsClosedReleasedAndRefused)
{
    struct Row {
        const char* name;
        std::uint8_t isClosed;
        bool hasView;
    };
    for (const Row row : {Row {"already closed", 1, true}, Row {"no view", 0, false}, Row {"both", 2, false}}) {
        SCOPED_TRACE(row.name);
        qvk_fake::slot<Export::QVKDevToolsSessionIsClosed>().result = row.isClosed;
        // The null handler is not put back, so the row with a view has to come before those
        // without one.
        if (!row.hasView)
            qvk_fake::slot<Export::QVKDevToolsSessionView>().handler = [](QVKDevToolsSession*) -> void* {
                return nullptr;
            };
        // The comparison below covers the whole list, so entries from the previous row must go.
        trace.clear();
        traceCalls<Export::QVKDevToolsSessionClose>("close");
        traceCalls<Export::QVKDevToolsSessionRelease>("release");
        EXPECT_EQ(failure(page->openDevTools(hostWindowA())), notPresented);
        EXPECT_EQ(trace, (std::vector<std::string> {"close", "release"}));
        EXPECT_TRUE(runtime->devToolsSessions.empty());
        // Each row mints a new handle into sessionHandle, so the expected count stays 1 instead of
        // growing.
        EXPECT_EQ(qvk_fake::releaseCount(sessionHandle), 1u);
    }
}

TEST_F(SdkDevTools, OpeningRefusesAPageThatCannotShowItsDevTools)
{
    // A pending prompt refuses although the runtime is ready.
    QVKPageStateV5 state {};
    state.struct_size = sizeof state;
    state.has_pending_prompt = 1;
    client.page_state_changed(client.user_data, page->handle(), &state);
    EXPECT_EQ(failure(page->openDevTools(hostWindowA())), notStarted);
    // With the prompt gone, the next attempt gets as far as the framework.
    state.has_pending_prompt = 0;
    client.page_state_changed(client.user_data, page->handle(), &state);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageOpenDevTools>(), 0u);
    qvk_fake::slot<Export::QVKPageOpenDevTools>().handler = nullptr; // the framework returns no session
    EXPECT_EQ(failure(page->openDevTools(hostWindowA())), "Chromium DevTools is unavailable for this page.");
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKPageOpenDevTools>().calls.at(0)),
        "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    page->close();
    EXPECT_EQ(failure(page->openDevTools(hostWindowA())), notStarted);
    frameworkClosed(page);
    EXPECT_EQ(failure(page->openDevTools(hostWindowA())), notStarted) << "closed reads as not started, not closed";
    // The one call is the attempt that got no session. Neither attempt after close() reached the
    // framework.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKPageOpenDevTools>(), 1u);
}

TEST_F(SdkDevTools, ASessionClosesOnlyWithTheFrameworksReportAndReleasesOnce)
{
    auto opened = page->openDevTools(hostWindowA());
    ASSERT_TRUE(opened) << opened.error().description();
    auto session = *opened;
    EXPECT_EQ(session->nativeView(), reinterpret_cast<char*>(sessionHandle) + 1);
    EXPECT_EQ(runtime->devToolsSessions.at(sessionHandle), session);
    int closes = 0;
    session->onClose = [&] { ++closes; };

    session->focus();
    session->setVisible(false);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKDevToolsSessionSetVisible>().calls.at(0)), 0);
    // An answer of 1 makes close() return true, yet the session stays open, so the second close()
    // asks the framework again.
    qvk_fake::slot<Export::QVKDevToolsSessionClose>().result = 1;
    EXPECT_TRUE(session->close());
    EXPECT_TRUE(session->close());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKDevToolsSessionClose>(), 2u);
    EXPECT_FALSE(session->isClosed());

    client.devtools_session_closed(client.user_data, sessionHandle);
    // A repeated report must change nothing: one onClose and one release.
    client.devtools_session_closed(client.user_data, sessionHandle);
    EXPECT_TRUE(session->isClosed());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(qvk_fake::releaseCount(sessionHandle), 1u);
    EXPECT_TRUE(runtime->devToolsSessions.empty());

    // A closed session makes no more calls and hears nothing more.
    session->onClose = [&] { ++closes; };
    const std::size_t before = qvk_fake::callLog().size();
    session->focus();
    session->setVisible(true);
    // The fake would still answer 1, so this false comes from the session itself.
    EXPECT_FALSE(session->close());
    EXPECT_EQ(qvk_fake::callLog().size(), before);
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace plenix::sdk::testing
