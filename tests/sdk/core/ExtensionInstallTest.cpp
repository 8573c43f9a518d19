/*
 * Sends extension install records through the client callback and checks whether the runtime
 * offers them to the app or refuses them. An accepted record becomes a request value for the
 * handler, and its framework handle is kept in extensionInstallRequests until
 * resolveExtensionInstall answers it. A record that is malformed, too large or has no handler to
 * go to is answered with 0 at once and not kept.
 */
#include "ClientFixture.h"

#include <string>
#include <vector>

namespace plenix::sdk::testing {
namespace {

class SdkInstalls : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        page = makePage(*openContext());
    }

    // Delivers an install record with `warnings` warning texts.
    void arrive(QVKRequest* handle, std::size_t warnings, std::uint64_t id = 8)
    {
        // These strings and the pointer list live only until arrive() returns, so the runtime has
        // to copy what a request keeps.
        std::vector<std::string> texts(warnings, "Read your data");
        std::vector<const char*> pointers;
        for (const auto& text : texts)
            pointers.push_back(text.c_str());
        // The first text becomes null to show that it reads as empty: two warnings arrive as ""
        // and "Read your data". With no warnings there is no element to change.
        if (!pointers.empty())
            pointers[0] = nullptr;
        QVKExtensionInstallRequestV1 record {};
        record.struct_size = sizeof record;
        record.request_id = id;
        record.extension_id_utf8 = "abcdefghijklmnop";
        record.name_utf8 = "Blocker";
        record.source_url_utf8 = "https://store.example.com/blocker";
        record.title_utf8 = nullptr;
        record.permissions_heading_utf8 = "It can:";
        record.permission_warnings_utf8 = pointers.data();
        record.permission_warning_count = warnings;
        // Any nonzero value has to read as true, so this uses 2 instead of 1.
        record.can_withhold_host_permissions = 2;
        client.extension_install_requested(client.user_data, page->handle(), handle, &record);
    }

    std::shared_ptr<ChromiumPage> page;
};

TEST_F(SdkInstalls, ARecordBecomesARequestValueKeyedByItsID)
{
    // Holds copies, which are compared after the record and its texts are gone.
    std::vector<ChromiumExtensionInstallRequest> seen;
    runtime->extensionInstallRequested = [&](const ChromiumExtensionInstallRequest& request) {
        seen.push_back(request);
    };
    auto* handle = qvk_fake::mint<QVKRequest>();
    arrive(handle, 2);
    ASSERT_EQ(seen.size(), 1u);
    const auto& request = seen[0];
    EXPECT_EQ(request.id, 8u);
    EXPECT_EQ(request.page, page);
    EXPECT_EQ(request.extensionID, "abcdefghijklmnop");
    EXPECT_EQ(request.name, "Blocker");
    EXPECT_EQ(request.sourceURL, "https://store.example.com/blocker");
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(request.permissionsHeading, "It can:");
    EXPECT_EQ(request.permissionWarnings, (std::vector<std::string> {"", "Read your data"}));
    EXPECT_TRUE(request.canWithholdHostPermissions);
    EXPECT_FALSE(request.requestsHostPermissions);
    EXPECT_EQ(runtime->extensionInstallRequests.at(8), handle);
    // Nothing is sent while the request waits for the app's answer.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKExtensionInstallResolve>(), 0u);

    qvk_fake::slot<Export::QVKExtensionInstallResolve>().result = 1;
    EXPECT_TRUE(runtime->resolveExtensionInstall(8, true));
    // The first answer used up the id, so the second returns false and makes no framework call.
    EXPECT_FALSE(runtime->resolveExtensionInstall(8, true));
    EXPECT_EQ(qvk_fake::callCount<Export::QVKExtensionInstallResolve>(), 1u);
}

TEST_F(SdkInstalls, RecordsThatCannotBeShownAreRefusedWithoutAHandlerCall)
{
    int handled = 0;
    runtime->extensionInstallRequested = [&](const ChromiumExtensionInstallRequest&) { ++handled; };
    struct Case {
        const char* name;
        std::size_t warnings;
        bool accepted;
    };
    // The limit of 256 warnings is inclusive, and a request without warnings is still shown.
    const std::vector<Case> cases {{"256 warnings", 256, true}, {"257 warnings", 257, false}, {"none", 0, true}};
    for (const auto& c : cases) {
        handled = 0;
        // Every row uses request id 8 and counts from zero, so both the recorded answers and the
        // stored requests have to be cleared.
        qvk_fake::slot<Export::QVKExtensionInstallResolve>().calls.clear();
        runtime->extensionInstallRequests.clear();
        auto* handle = qvk_fake::mint<QVKRequest>();
        arrive(handle, c.warnings);
        EXPECT_EQ(handled, c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(runtime->extensionInstallRequests.size(), c.accepted ? 1u : 0u) << c.name;
        const auto& answers = qvk_fake::slot<Export::QVKExtensionInstallResolve>().calls;
        ASSERT_EQ(answers.size(), c.accepted ? 0u : 1u) << c.name;
        // The refusal must go to the handle of this record, or the framework would be left waiting
        // for it.
        if (!c.accepted) {
            EXPECT_EQ(std::get<0>(answers[0]), handle);
            EXPECT_EQ(std::get<1>(answers[0]), 0);
        }
    }
    // A short record, or warnings counted without their array.
    QVKExtensionInstallRequestV1 record {};
    // One byte short is enough to refuse the record.
    record.struct_size = sizeof record - 1;
    client.extension_install_requested(client.user_data, page->handle(), qvk_fake::mint<QVKRequest>(), &record);
    // The size is now right, but the count says 1 while the array pointer is still null.
    record.struct_size = sizeof record;
    record.permission_warning_count = 1;
    client.extension_install_requested(client.user_data, page->handle(), qvk_fake::mint<QVKRequest>(), &record);
    // The last row cleared the calls and added none, so the two refusals here make up the whole
    // count.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKExtensionInstallResolve>(), 2u);
}

TEST_F(SdkInstalls, WithoutAHandlerEveryRequestIsRefusedOnArrival)
{
    auto* handle = qvk_fake::mint<QVKRequest>();
    // No handler is set, so nobody could answer later; keeping the request would leave it open.
    arrive(handle, 1);
    EXPECT_TRUE(runtime->extensionInstallRequests.empty());
    const auto& answers = qvk_fake::slot<Export::QVKExtensionInstallResolve>().calls;
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(std::get<0>(answers[0]), handle);
    EXPECT_EQ(std::get<1>(answers[0]), 0);
}

} // namespace
} // namespace plenix::sdk::testing
