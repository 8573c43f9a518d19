/*
 * Loads small fake frameworks with dlopen and checks how QVKLoadAPIFromHandle fills a QVKAPI table
 * from them. The return value, the table and the message buffer are checked together: 0 with every
 * member bound and no message, or -1 with a message cut to the buffer. Tables and buffers are
 * filled with a known byte pattern beforehand, so that a write, or the lack of one, shows. The
 * last test calls through the bound table and reads the calls back from the recording state in
 * qvk_fake.
 */
#include "sdk/loader/QVKLoader.h"
#include "sdk/loader/fake/QVKFakeFramework.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

extern "C" {
// These are computed by the C compiler in a C source; the C linkage here makes the names match.
size_t qvkApiSizeFromC(void);
size_t qvkLastMemberOffsetFromC(void);
size_t qvkRuntimeInfoSizeFromC(void);
}

namespace {

// Any byte pattern that no loader writes, to see what was touched.
constexpr unsigned char kUntouched = 0xA5;

// Owns one dlopen handle for the length of a scope. Pointers bound from the library must not be
// called after it ends unless something else keeps the library loaded. A failed dlopen leaves the
// handle null, so tests assert on it first.
struct Framework {
    explicit Framework(const std::string& path)
        : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~Framework()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    // A copy would hold the same handle and dlclose it a second time.
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;
    void* handle;
};

std::string fakePath(const std::string& name)
{
    return std::string(QVK_FAKE_DIR) + "/lib" + name + ".so";
}

// With every byte set to A5 no member is null, so both a cleared and a bound member differ from
// the start value.
QVKAPI untouchedTable()
{
    QVKAPI api;
    std::memset(&api, kUntouched, sizeof api);
    return api;
}

// Comparing the bytes of the whole table covers members added later without a change here.
bool allNull(const QVKAPI& api)
{
    const QVKAPI empty {};
    return std::memcmp(&api, &empty, sizeof api) == 0;
}

bool isUntouched(const QVKAPI& api)
{
    const QVKAPI expected = untouchedTable();
    return std::memcmp(&api, &expected, sizeof api) == 0;
}

// Equal sizes alone would miss members that changed places, so the offset of the last member is
// compared too.
TEST(SdkLoader, CAndCppAgreeOnTheLayouts)
{
    EXPECT_EQ(qvkApiSizeFromC(), sizeof(QVKAPI));
    EXPECT_EQ(qvkLastMemberOffsetFromC(), offsetof(QVKAPI, plenix_extension_options));
    EXPECT_EQ(qvkRuntimeInfoSizeFromC(), sizeof(QVKRuntimeInfoV1));
}

// A null argument is refused before the table is written, whereas a missing export leaves the
// table emptied.
TEST(SdkLoader, NullHandleOrTableFailsAndLeavesTheTableAlone)
{
    Framework full(fakePath("qvk_fake_framework"));
    ASSERT_NE(full.handle, nullptr) << dlerror();

    std::array<char, 128> buffer {};
    QVKAPI api = untouchedTable();
    EXPECT_EQ(QVKLoadAPIFromHandle(nullptr, &api, buffer.data(), buffer.size()), -1);
    EXPECT_STREQ(buffer.data(), "The SDK launcher's framework handle is required");
    EXPECT_TRUE(isUntouched(api));

    // Cleared so that the second check cannot pass on the message left by the first call.
    buffer.fill('\0');
    EXPECT_EQ(QVKLoadAPIFromHandle(full.handle, nullptr, buffer.data(), buffer.size()), -1);
    EXPECT_STREQ(buffer.data(), "The SDK launcher's framework handle is required");
}

// The size counts the terminator: 10 bytes hold nine characters, so the launcher message is cut to
// "The SDK l". Both kinds of failure, null handle and missing export, must obey this.
TEST(SdkLoader, MessageFollowsTheBufferSize)
{
    Framework withoutRuntimeInfo(fakePath("qvk_fake_without_runtime_info"));
    ASSERT_NE(withoutRuntimeInfo.handle, nullptr) << dlerror();

    struct Row {
        const char* name;
        const void* handle;
        std::size_t size;
        const char* expected; // null: nothing written
    };
    // sizeof on a literal includes its terminator, so the exact fit is 47 bytes for 46 characters,
    // and one byte less drops the final "o".
    const Row rows[] = {
        {"null handle, 10 bytes", nullptr, 10, "The SDK l"},
        {"missing export, 10 bytes", withoutRuntimeInfo.handle, 10, "Chromium "},
        {"one byte holds only the terminator", nullptr, 1, ""},
        {"size 0 writes nothing", nullptr, 0, nullptr},
        {"size 0 writes nothing on a missing export", withoutRuntimeInfo.handle, 0, nullptr},
        {"exact fit", withoutRuntimeInfo.handle, sizeof "Chromium SDK export missing: QVKGetRuntimeInfo",
            "Chromium SDK export missing: QVKGetRuntimeInfo"},
        {"one byte short", withoutRuntimeInfo.handle, sizeof "Chromium SDK export missing: QVKGetRuntimeInfo" - 1,
            "Chromium SDK export missing: QVKGetRuntimeInf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::array<char, 64> buffer;
        buffer.fill(static_cast<char>(kUntouched));
        QVKAPI api {};
        EXPECT_EQ(QVKLoadAPIFromHandle(row.handle, &api, buffer.data(), row.size), -1);
        // With size 0 not even a terminator may be written, and the first byte is where any
        // message would start.
        if (row.expected == nullptr) {
            EXPECT_EQ(buffer[0], static_cast<char>(kUntouched));
            continue;
        }
        const std::size_t length = std::strlen(row.expected);
        EXPECT_EQ(std::string(buffer.data(), length), row.expected);
        EXPECT_EQ(buffer[length], '\0');
        // In these rows the size is length + 1, so this is the first byte beyond it: with size 10
        // the terminator is at index 9 and index 10 keeps the fill. The exact fit looks at index
        // 47, which the 64-byte buffer still holds.
        EXPECT_EQ(buffer[length + 1], static_cast<char>(kUntouched)) << "wrote past the size";
    }
}

// The message is optional. The second call pairs a null buffer with size 64, so the loader has to
// look at the pointer and not just at the size.
TEST(SdkLoader, NullBufferStillReportsFailure)
{
    Framework withoutCookiesReplace(fakePath("qvk_fake_without_cookies_replace"));
    ASSERT_NE(withoutCookiesReplace.handle, nullptr) << dlerror();
    QVKAPI api = untouchedTable();
    EXPECT_EQ(QVKLoadAPIFromHandle(withoutCookiesReplace.handle, &api, nullptr, 0), -1);
    EXPECT_TRUE(allNull(api));
    EXPECT_EQ(QVKLoadAPIFromHandle(nullptr, &api, nullptr, 64), -1);
}

TEST(SdkLoader, FirstMissingNameInResolutionOrderIsReportedAndTheTableIsEmptied)
{
    struct Row {
        const char* library;
        const char* message;
    };
    // Rows that lack two exports fix the lookup order, since just the first missing name is
    // reported: QVKPlenixListCookieSites comes before QVKWebsiteDataRemove, which comes before
    // QVKPlenixPagePinch.
    const Row rows[] = {
        {"qvk_fake_without_runtime_info", "Chromium SDK export missing: QVKGetRuntimeInfo"},
        {"qvk_fake_without_set_client", "Chromium SDK export missing: QVKSetClient"},
        // Last in the order, so every other member was bound before the table is emptied.
        {"qvk_fake_without_cookies_replace", "Chromium SDK export missing: QVKCookiesReplace"},
        {"qvk_fake_without_pinch_and_action", "Chromium SDK export missing: QVKPlenixPagePinch"},
        {"qvk_fake_without_cookies_export_and_passwords", "Chromium SDK export missing: QVKPlenixImportPasswords"},
        {"qvk_fake_without_removal_and_pinch", "Chromium SDK export missing: QVKWebsiteDataRemove"},
        {"qvk_fake_without_options_and_popup", "Chromium SDK export missing: QVKPlenixExtensionOptions"},
        {"qvk_fake_without_cookie_sites_and_removal", "Chromium SDK export missing: QVKPlenixListCookieSites"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.library);
        Framework framework(fakePath(row.library));
        ASSERT_NE(framework.handle, nullptr) << dlerror();
        std::array<char, 2048> buffer {};
        // Starting from the A5 fill makes the null check below prove that the loader cleared the
        // table, not that it began empty.
        QVKAPI api = untouchedTable();
        EXPECT_EQ(QVKLoadAPIFromHandle(framework.handle, &api, buffer.data(), buffer.size()), -1);
        EXPECT_STREQ(buffer.data(), row.message);
        EXPECT_TRUE(allNull(api));
    }
}

TEST(SdkLoader, FullFrameworkBindsEveryMemberToItsExport)
{
    Framework full(fakePath("qvk_fake_framework"));
    ASSERT_NE(full.handle, nullptr) << dlerror();
    // The fake carries a name outside the table as well.
    ASSERT_NE(dlsym(full.handle, "QVKPlenixUnlistedExport"), nullptr);

    std::array<char, 16> buffer {};
    QVKAPI api = untouchedTable();
    ASSERT_EQ(QVKLoadAPIFromHandle(full.handle, &api, buffer.data(), buffer.size()), 0);
    EXPECT_EQ(buffer[0], '\0') << "success writes no message";

    // Two nulls would compare equal in the member check, so the non-null members are counted as
    // well.
    std::size_t bound = 0;
// Expands once for each entry of the export list and compares the bound pointer with what dlsym
// finds for the export's name, which catches a member bound to a neighbour's export.
#define QVK_CHECK_MEMBER(index, member, export_name, result, parameters, arguments)                                    \
    EXPECT_EQ(reinterpret_cast<void*>(api.member), dlsym(full.handle, #export_name)) << #member;                       \
    bound += api.member != nullptr;
    QVK_EXPORTS(QVK_CHECK_MEMBER)
#undef QVK_CHECK_MEMBER
    EXPECT_EQ(bound, 99u);
}

TEST(SdkLoader, BoundMembersReachTheFramework)
{
    // The fake's state outlives a single test, so calls left by an earlier one would upset the
    // counts below.
    qvk_fake::reset();
    Framework full(fakePath("qvk_fake_framework"));
    QVKAPI api {};
    ASSERT_EQ(QVKLoadAPIFromHandle(full.handle, &api, nullptr, 0), 0);

    qvk_fake::slot<qvk_fake::Export::QVKPageSetZoomFactor>().result = 1;
    // An arbitrary address that is recorded and compared but never dereferenced.
    auto* page = reinterpret_cast<QVKPage*>(0x1234);
    EXPECT_EQ(api.page_set_zoom_factor(page, 1.5), 1);
    api.page_load_url(page, "https://example.test/");

    const auto& zoom = qvk_fake::slot<qvk_fake::Export::QVKPageSetZoomFactor>().calls;
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_EQ(std::get<0>(zoom[0]), page);
    EXPECT_EQ(std::get<1>(zoom[0]), 1.5);
    // The recorded text is an optional string, so the comparison below also fails if a null text
    // arrived.
    const auto& load = qvk_fake::slot<qvk_fake::Export::QVKPageLoadURL>().calls;
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(std::get<1>(load[0]), "https://example.test/");
    // The per-export lists cannot show order between different exports; the shared log can.
    EXPECT_EQ(qvk_fake::callLog(),
        (std::vector {qvk_fake::Export::QVKPageSetZoomFactor, qvk_fake::Export::QVKPageLoadURL}));
}

} // namespace
