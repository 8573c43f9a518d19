// Script dialogs and popup pages of real SDK pages over the recording fake framework.

#include "sdk/core/ClientFixture.h"
#include "app/host/MainPlenix.h"
#include "app/host/RuntimeHandlers.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

namespace plenix::host {
namespace {

using Kind = ChromiumJavaScriptDialogRequest::Kind;
using qvk_fake::Export;

// Stands in for a page's script dialog and keeps the reply as text, so each case compares one
// string. If neither accept nor cancel is called, the answer stays empty and matches no row,
// because every row expects some text.
struct Dialog final : ChromiumJavaScriptDialogRequest {
    Dialog(std::shared_ptr<sdk::ChromiumPage> page, Kind kind)
        : m_page(std::move(page))
        , m_kind(kind)
    {
    }
    std::shared_ptr<sdk::ChromiumPage> page() const override { return m_page; }
    Kind kind() const override { return m_kind; }
    bool accept(const std::optional<std::string>& text) override
    {
        // A reply with the text "x" is recorded as "accepted x", apart from a bare acceptance, so
        // a leave question answered with stray text would fail its row.
        answer = text ? "accepted " + *text : "accepted without text";
        return true;
    }
    bool cancel() override
    {
        answer = "cancelled";
        return true;
    }
    std::shared_ptr<sdk::ChromiumPage> m_page;
    Kind m_kind;
    std::string answer;
};

struct DialogCase {
    const char* name;
    bool privatePage;
    bool contextClosing;
    Kind kind;
    const char* answer;
};

class HostPages : public sdk::testing::SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        // Ownership moves into the host on creation, so the raw pointer is taken first. It is only
        // borrowed, and may be used only while the new owner keeps the object.
        auto installed = std::make_unique<RuntimeObjectHandlers>(*runtime);
        handlers = installed.get();
        host = MainPlenixChromiumHost::create(runtime, std::move(installed), bundle.bundle());
        ready();
        EXPECT_TRUE(host->started());
    }
    void TearDown() override
    {
        // The host was built on the runtime, so it is let go before the base fixture tears down.
        host.reset();
        SdkClient::TearDown();
    }

    testing::TemporaryBundle bundle {"<key>CFBundleIdentifier</key><string>local.plenix.test</string>"};
    std::shared_ptr<MainPlenixChromiumHost> host;
    RuntimeObjectHandlers* handlers = nullptr;
};

class HostDialogs : public HostPages, public ::testing::WithParamInterface<DialogCase> { };

TEST_P(HostDialogs, AnswerWithoutAWindow)
{
    const auto& row = GetParam();
    const auto context = openContext(row.privatePage ? std::optional<std::string>("private-1") : std::nullopt);
    ASSERT_NE(context, nullptr);
    const auto page = makePage(*context);
    ASSERT_NE(page, nullptr);
    if (row.contextClosing) {
        // The close is started but not finished here: the dialog has to arrive while the context
        // still reports that it is closing.
        context->close([](bool) {});
        ASSERT_TRUE(context->isClosing());
    }
    const auto dialog = std::make_shared<Dialog>(page, row.kind);
    handlers->onJavaScriptDialog(dialog);
    EXPECT_EQ(dialog->answer, row.answer);
}

// The first row is the only accepted one. Each other row changes one of its three conditions
// (closing, kind of dialog, private profile), which shows that all three are needed.
INSTANTIATE_TEST_SUITE_P(Dialogs, HostDialogs,
    ::testing::Values(
        // A closing private profile is not held up by a leave question.
        DialogCase {"privateClosingLeave", true, true, Kind::beforeUnload, "accepted without text"},
        DialogCase {"privateOpenLeave", true, false, Kind::beforeUnload, "cancelled"},
        DialogCase {"privateClosingAlert", true, true, Kind::alert, "cancelled"},
        DialogCase {"regularClosingLeave", false, true, Kind::beforeUnload, "cancelled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostPages, PopupPagesWithoutAWindowAreRefusedAndForceClosed)
{
    // The empty key opens the regular profile and the other a private one; both must refuse alike.
    const std::optional<std::string> keys[] = {std::nullopt, "private-2"};
    for (const auto& privateKey : keys) {
        const auto context = openContext(privateKey);
        ASSERT_NE(context, nullptr);
        const auto opener = makePage(*context);
        const auto popup = makePage(*context);
        sdk::ChromiumPopupRequest request;
        request.opener = opener;
        request.disposition = Disposition::newForegroundTab;
        request.userGesture = true;
        // Even a popup with a user gesture is refused by policy. The popup is then delivered all
        // the same, to check the second barrier.
        EXPECT_FALSE(runtime->popupPolicy(request));
        // The count is read before the call because calls from the earlier pass of the loop may
        // still be in it; only the growth by one matters.
        const auto closes = qvk_fake::callCount<Export::QVKPageForceClose>();
        runtime->onPopupWithDisposition(opener, popup, Disposition::newForegroundTab);
        EXPECT_TRUE(popup->isClosing());
        EXPECT_EQ(qvk_fake::callCount<Export::QVKPageForceClose>(), closes + 1);
        EXPECT_EQ(runtime->hostWindow(popup->hostWindowID(), popup), nullptr);
    }
}

} // namespace
} // namespace plenix::host
