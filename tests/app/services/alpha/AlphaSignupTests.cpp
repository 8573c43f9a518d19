// The sign-up exchange against a service on 127.0.0.1: what is sent, which answers record the
// sign-up, and the one redirect the rule allows.
#include "app/services/alpha/AlphaSignup.h"

#include "app/services/LoopbackService.h"
#include "app/uikit/UikitTestSupport.h"
#include "support/EventLoopWait.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plenix::services {
namespace {

namespace fs = std::filesystem;
using plenix::testing::waitFor;
using testing::LoopbackService;

// Runs AlphaSignup through a real HTTP exchange and judges it by three results together: the error
// it returns, the requests the service received and the marker file on disk. A test puts a canned
// reply in service.response first, then calls signUp, which turns the event loop until the
// callback has answered, and only then reads service.requests and marker(). The profile starts as
// a path that does not exist, so a recorded sign-up also proves that its folders were made. The
// redirect rule is checked on plain URLs, without a connection.
QByteArray answer(const QByteArray& status, const QByteArray& type, const QByteArray& body,
    const QByteArray& extra = {})
{
    // Each line in extra must bring its own \r\n, because the blank line that ends the header
    // block follows it directly. The length is taken from the body, so the size cases declare
    // exactly what they send.
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

class AlphaSignupTest : public ::testing::Test {
protected:
    // Declared ahead of service, so the Qt application exists before the service is constructed.
    QApplication& application = uikit::testing::testApplication();

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and is copied to folder only after the call.
        std::string pattern = (fs::temp_directory_path() / "plenix-alpha-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        profile = folder / "nested" / "profile";
    }
    void TearDown() override
    {
        // Owner rights come back before the removal, since a folder that cannot be written cannot
        // be emptied. The error-code overloads keep a failed cleanup from throwing out of
        // TearDown.
        std::error_code error;
        fs::permissions(folder, fs::perms::owner_all, error);
        fs::remove_all(folder, error);
    }

    // Makes the callback interface synchronous. The result starts as nullopt, which also means
    // success, so the expectation on the wait is what tells a timeout from an accepted sign-up.
    std::optional<AlphaSignup::Error> signUp(const QString& email, std::optional<fs::path> where,
        SignupHosts hosts = {})
    {
        const AlphaSignup signup({service.url(QStringLiteral("/exec")), where}, hosts);
        QObject context;
        bool answered = false;
        std::optional<AlphaSignup::Error> result;
        // The callback writes to locals of this call by reference, so the function has to stay in
        // its wait until the answer is in.
        signup.registerEmail(email, &context, [&](std::optional<AlphaSignup::Error> error) {
            answered = true;
            result = std::move(error);
        });
        EXPECT_TRUE(waitFor([&] { return answered; }, 10000));
        return result;
    }
    std::optional<AlphaSignup::Error> signUp(const QString& email) { return signUp(email, profile); }
    fs::path marker() const { return profile / launcher::alphaSignupMarkerName; }

    LoopbackService service;
    fs::path folder;
    fs::path profile;
};

// Errors are compared whole with these two values. An error may hold a QString instead, which
// equals neither of them.
const std::optional<AlphaSignup::Error> unavailable = AlphaSignup::Error {AlphaSignup::Failure::unavailable};
const std::optional<AlphaSignup::Error> receipt = AlphaSignup::Error {AlphaSignup::Failure::receipt};

TEST_F(AlphaSignupTest, AnAcceptedSignupPostsTheAddressAndWritesAnEmptyMarker)
{
    service.response = answer("200 OK", "application/json; charset=utf-8", R"({"accepted":true,"row":7})");
    EXPECT_EQ(signUp(QStringLiteral("Me/You@Example.com")), std::nullopt);
    ASSERT_EQ(service.requests.size(), 1);
    const auto& request = service.requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/exec");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.headers.contains("cookie"));
    // The body is compared byte for byte, which pins the letter case and the escaped slash: JSON
    // reads \/ as a plain slash.
    EXPECT_EQ(request.body, R"({"email":"Me\/You@Example.com"})");
    ASSERT_TRUE(fs::is_regular_file(marker())) << "the missing folders are made";
    EXPECT_EQ(fs::file_size(marker()), 0u);
    // A new record with an empty URL still reports completion, so the answer comes from the
    // profile and not from the exchange above.
    EXPECT_TRUE((launcher::AlphaSignupRecord {QUrl(), profile}).completed());

    // A second sign-up replaces the marker, still empty.
    EXPECT_EQ(signUp(QStringLiteral("me@example.com")), std::nullopt);
    EXPECT_EQ(fs::file_size(marker()), 0u);
}

TEST_F(AlphaSignupTest, OnlyA200JsonReceiptOfAtMost1024BytesThatAcceptsRecordsTheSignup)
{
    // These are 17 bytes, so 1,007 blanks make 1,024 and 1,008 make 1,025. JSON allows blanks
    // after the value, which leaves the length as the only difference between those two rows.
    const QByteArray accepted = R"({"accepted":true})";
    struct Case {
        const char* name;
        QByteArray response;
        bool recorded;
        // Read only when recorded is false, so its value in the 1,024-byte row has no effect.
        bool failure; // else another error
    };
    // The 201 and plain-text rows carry the accepting body, so the status or the type alone must
    // turn them down. A well-formed refusal counts as unavailable, while a receipt of the wrong
    // shape gives a text error.
    const std::vector<Case> cases {
        {"201", answer("201 Created", "application/json", accepted), false, true},
        {"204", answer("204 No Content", "application/json", {}), false, true},
        {"plain text", answer("200 OK", "text/plain", accepted), false, true},
        {"1,024 bytes", answer("200 OK", "application/json", accepted + QByteArray(1024 - accepted.size(), ' ')), true,
            true},
        {"1,025 bytes", answer("200 OK", "application/json", accepted + QByteArray(1025 - accepted.size(), ' ')), false,
            true},
        {"refused", answer("200 OK", "application/json", R"({"accepted":false})"), false, true},
        {"an empty object", answer("200 OK", "application/json", "{}"), false, false},
        {"accepted as a string", answer("200 OK", "application/json", R"({"accepted":"true"})"), false, false},
        {"not JSON", answer("200 OK", "application/json", "yes"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        // The 1,024-byte case leaves a marker behind; without this removal the 1,025-byte case
        // after it would find that one and fail.
        fs::remove(marker(), error);
        service.response = c.response;
        const auto result = signUp(QStringLiteral("me@example.com"));
        EXPECT_EQ(fs::exists(marker()), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(result, std::nullopt);
        } else if (c.failure) {
            EXPECT_EQ(result, unavailable);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(std::holds_alternative<QString>(*result)) << "a malformed receipt is no service refusal";
        }
    }
}

TEST_F(AlphaSignupTest, NoProfileOrOneThatCannotBeMadeIsAReceiptFailure)
{
    service.response = answer("200 OK", "application/json", R"({"accepted":true})");
    EXPECT_EQ(signUp(QStringLiteral("me@example.com"), std::nullopt), receipt);
    EXPECT_TRUE(service.requests.isEmpty()) << "nothing is sent without a profile";

    // A profile that cannot be made (a file stands where its folder would go), even for root.
    std::ofstream(folder / "taken") << "x";
    // Both signUp(email) and marker() read this member when called, so the new value redirects the
    // sign-up and the final check alike.
    profile = folder / "taken" / "profile";
    EXPECT_EQ(signUp(QStringLiteral("me@example.com")), receipt);
    EXPECT_EQ(service.requests.size(), 1) << "the receipt came before the marker failed";
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(AlphaSignupTest, ALoopbackRedirectIsNotFollowed)
{
    // The body would be accepted under a 200, so a missing marker shows that a redirect's own body
    // is not taken as a receipt.
    service.response = answer("302 Found", "application/json", R"({"accepted":true})",
        "Location: https://content.example/receipt\r\n");
    EXPECT_EQ(signUp(QStringLiteral("me@example.com"), profile, {}), unavailable);
    EXPECT_EQ(service.requests.size(), 1) << "one connection only";
    EXPECT_FALSE(fs::exists(marker()));
}

TEST(SignupRedirect, OnlyTheScriptHostsFoundOrSeeOtherToTheContentHostOverHttps)
{
    const SignupHosts hosts {"script.example", "content.example"};
    const QUrl script("https://script.example/exec");
    struct Case {
        const char* name;
        QUrl from;
        int status;
        QUrl to;
        bool follows;
    };
    // The refused rows each depart from the accepted 302 row in one respect. QUrl keeps a port
    // that is written out, even the scheme's default, so :443 can be told from no port and is
    // refused too.
    const std::vector<Case> cases {
        {"302", script, 302, QUrl("https://content.example/r?x=1"), true},
        {"303", script, 303, QUrl("https://content.example/r"), true},
        {"301", script, 301, QUrl("https://content.example/r"), false},
        {"307", script, 307, QUrl("https://content.example/r"), false},
        {"308", script, 308, QUrl("https://content.example/r"), false},
        {"from another host", QUrl("https://other.example/exec"), 302, QUrl("https://content.example/r"), false},
        {"to plain http", script, 302, QUrl("http://content.example/r"), false},
        {"to another host", script, 302, QUrl("https://evil.example/r"), false},
        {"with a user", script, 302, QUrl("https://me@content.example/r"), false},
        {"with a password", script, 302, QUrl("https://me:pw@content.example/r"), false},
        {"with a port", script, 302, QUrl("https://content.example:8443/r"), false},
        {"even 443", script, 302, QUrl("https://content.example:443/r"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignupRedirect::follows(hosts, c.from, c.status, c.to), c.follows);
    }
    // Neither URL names a host, so a rule that merely compared names could match them with hosts
    // that were never set. The rule has to refuse this case by itself.
    EXPECT_FALSE(SignupRedirect::follows({}, QUrl("https:///exec"), 302, QUrl("https:///r"))) << "no hosts configured";
}

} // namespace
} // namespace plenix::services
