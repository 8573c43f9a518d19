/*
 * Covers the requests a page can raise: JavaScript dialogs, HTTP authentication, file choosers,
 * client certificates and external protocols. They share one path: the framework passes a record
 * and a handle, the SDK builds a request, registers it in the runtime under that handle and offers
 * it to a handler. An answer ends the request only if the framework takes it, which the result
 * field of a fake slot decides. A record that cannot be used is refused at once, without the
 * handler. Withdrawal by the framework and a stop of the runtime end open requests through
 * onCancel.
 */
#include "sdk/core/ClientFixture.h"
#include "sdk/services/ChromiumPrompts.h"

#include <array>

namespace plenix::sdk::testing {
namespace {

// Keeps a context and a page open for each test, because a request is placed by the page handle it
// arrives with.
class SdkPrompts : public SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        ready();
        context = openContext();
        page = makePage(*context);
    }

    // The runtime's registries are keyed by handle, so each request needs a new one to avoid
    // meeting an earlier request that is still open.
    QVKRequest* nextHandle() { return qvk_fake::mint<QVKRequest>(); }

    static QVKJavaScriptDialogRequestV1 dialogRecord(std::uint32_t kind)
    {
        QVKJavaScriptDialogRequestV1 record {};
        // The SDK compares this with the size it needs before it uses the record, so a value left
        // at zero would get the record refused.
        record.struct_size = sizeof record;
        record.request_id = 41;
        record.kind = kind;
        record.requesting_origin_utf8 = "http://127.0.0.1:8000";
        record.message_utf8 = "sure?";
        // Null here, like the top-level origin that is not set at all; both must come out as empty
        // strings.
        record.default_prompt_utf8 = nullptr;
        record.frame_process_id = 3;
        // 2 checks that any value other than zero counts as true.
        record.is_reload = 2;
        return record;
    }

    // Sends one dialog through the callback and returns what the handler was given, or null if the
    // SDK refused the record. The handler must run inside the callback, since it is removed
    // straight afterwards: it refers to a local variable. This also removes a handler the test had
    // set itself.
    std::shared_ptr<ChromiumJavaScriptDialogRequest> arriveDialog(std::uint32_t kind, QVKRequest* handle)
    {
        std::shared_ptr<ChromiumJavaScriptDialogRequest> taken;
        runtime->onJavaScriptDialog = [&](const auto& request) { taken = request; };
        const auto record = dialogRecord(kind);
        client.javascript_dialog_requested(client.user_data, page->handle(), handle, &record);
        runtime->onJavaScriptDialog = nullptr;
        return taken;
    }

    // Works like arriveDialog. Apart from size and mode the record is all zero, so the chooser has
    // no title and no accepted types.
    std::shared_ptr<ChromiumFileChooserRequest> arriveChooser(std::uint32_t mode, QVKRequest* handle)
    {
        std::shared_ptr<ChromiumFileChooserRequest> taken;
        runtime->onFileChooserRequest = [&](const auto& request) { taken = request; };
        QVKFileChooserRequestV1 record {};
        record.struct_size = sizeof record;
        record.mode = mode;
        client.file_chooser_requested(client.user_data, page->handle(), handle, &record);
        runtime->onFileChooserRequest = nullptr;
        return taken;
    }

    std::shared_ptr<ChromiumContext> context;
    std::shared_ptr<ChromiumPage> page;
};

using DialogKind = ChromiumJavaScriptDialogRequest::Kind;

TEST_F(SdkPrompts, DialogRecordsBecomeRequestsOfTheirKindAndUnknownKindsAreRefused)
{
    // The position in this array is the code used in the record, 0 for alert up to 5 for
    // notificationPermission, so the entries cannot be reordered.
    const std::array kinds {DialogKind::alert, DialogKind::confirm, DialogKind::prompt, DialogKind::beforeUnload,
        DialogKind::formRepost, DialogKind::notificationPermission};
    for (std::uint32_t code = 0; code < kinds.size(); ++code) {
        auto* handle = nextHandle();
        auto request = arriveDialog(code, handle);
        ASSERT_TRUE(request) << code;
        EXPECT_EQ(request->kind, kinds[code]);
        // Nobody answers these requests, so all of them stay registered side by side, each under
        // its own handle.
        EXPECT_EQ(runtime->javaScriptDialogs.at(handle), request);
    }
    auto request = arriveDialog(0, nextHandle());
    EXPECT_EQ(request->id, 41u);
    EXPECT_EQ(request->page(), page);
    EXPECT_EQ(request->requestingOrigin, "http://127.0.0.1:8000");
    EXPECT_EQ(request->topLevelOrigin, "");
    EXPECT_EQ(request->message, "sure?");
    EXPECT_EQ(request->defaultText, "");
    EXPECT_EQ(request->frameProcessID, 3);
    EXPECT_TRUE(request->isReload);
    EXPECT_TRUE(request->isPending());

    // Seven dialogs are still open at this point, six from the loop and one after it. The refused
    // one must not change that number.
    const std::size_t registered = runtime->javaScriptDialogs.size();
    auto* unknown = nextHandle();
    // 6 is one past the last known kind. The request is answered with 0 and no text instead of
    // being offered as some default kind.
    EXPECT_FALSE(arriveDialog(6, unknown));
    const auto& answers = qvk_fake::slot<Export::QVKJavaScriptDialogResolve>().calls;
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_tuple(unknown, std::uint8_t {0}, std::optional<std::string>()));
    EXPECT_EQ(runtime->javaScriptDialogs.size(), registered);
}

// Each refusal goes out through the call of its own kind: one for the chooser, two for the
// dialogs, whose first record names an unknown page and whose second is too short, and one for the
// authentication without a page. The authentication without a handle adds nothing, because there
// is no request that could be answered.
TEST_F(SdkPrompts, RecordsThatCannotBePlacedAreRefusedWithoutTheHandler)
{
    int offered = 0;
    runtime->onJavaScriptDialog = [&](auto&) { ++offered; };
    runtime->onHTTPAuthRequest = [&](auto&) { ++offered; };
    runtime->onFileChooserRequest = [&](auto&) { ++offered; };
    auto dialog = dialogRecord(0);
    QVKHTTPAuthRequestV1 auth {};
    auth.struct_size = sizeof auth;
    QVKFileChooserRequestV1 chooser {};
    chooser.struct_size = 80; // shorter than the record

    client.file_chooser_requested(client.user_data, page->handle(), nextHandle(), &chooser);
    client.javascript_dialog_requested(client.user_data, qvk_fake::mint<QVKPage>(), nextHandle(), &dialog);
    client.http_auth_requested(client.user_data, nullptr, nextHandle(), &auth);
    client.http_auth_requested(client.user_data, page->handle(), nullptr, &auth); // no handle: nothing at all
    dialog.struct_size = 72;
    client.javascript_dialog_requested(client.user_data, page->handle(), nextHandle(), &dialog);

    EXPECT_EQ(offered, 0);
    const auto& chosen = qvk_fake::slot<Export::QVKFileChooserResolve>().calls;
    ASSERT_EQ(chosen.size(), 1u);
    // A refused chooser gets a null list with count 0, the same call that an empty selection makes
    // further down.
    EXPECT_EQ(std::get<1>(chosen[0]), nullptr);
    EXPECT_EQ(std::get<2>(chosen[0]), 0u);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKJavaScriptDialogResolve>(), 2u);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKHTTPAuthCancel>(), 1u);
    EXPECT_TRUE(runtime->javaScriptDialogs.empty());
    EXPECT_TRUE(runtime->httpAuthRequests.empty());
    EXPECT_TRUE(runtime->fileChoosers.empty());
}

// With no handler set, the SDK gives the refusal itself. That refusal follows the same rule as an
// answer from the application: it ends the request only if the framework takes it.
TEST_F(SdkPrompts, WithoutAHandlerTheSDKAnswersWithTheRefusal)
{
    qvk_fake::slot<Export::QVKHTTPAuthCancel>().result = 1;
    QVKHTTPAuthRequestV1 auth {};
    auth.struct_size = sizeof auth;
    auth.request_url_utf8 = "http://[broken";
    client.http_auth_requested(client.user_data, page->handle(), nextHandle(), &auth);
    EXPECT_EQ(qvk_fake::callCount<Export::QVKHTTPAuthCancel>(), 1u);
    EXPECT_TRUE(runtime->httpAuthRequests.empty()) << "the accepted refusal ends the request";

    // A refusal the framework does not take leaves it pending and registered.
    QVKExternalProtocolRequestV1 external {};
    external.struct_size = sizeof external;
    external.target_url_utf8 = "mailto:someone@example.com";
    // No result was set for this slot, so the fake does not report the denial as taken. The
    // request therefore stays in the registry, unlike the authentication above.
    client.external_protocol_requested(client.user_data, page->handle(), nextHandle(), &external);
    EXPECT_EQ(std::get<1>(qvk_fake::slot<Export::QVKExternalProtocolResolve>().calls.at(0)), 0);
    EXPECT_EQ(runtime->externalProtocolRequests.size(), 1u);
}

// One prompt goes through every outcome in order: a text the SDK rejects, an answer the framework
// does not take, one that it takes, and then attempts to answer or cancel again. The first two
// must leave it open, and the last ones must have no effect.
TEST_F(SdkPrompts, DialogAnswersAreSentOnceAndOnlyWhenTheFrameworkTakesThem)
{
    auto& resolve = qvk_fake::slot<Export::QVKJavaScriptDialogResolve>();
    auto* handle = nextHandle();
    auto request = arriveDialog(2, handle);
    ASSERT_TRUE(request);
    int cancels = 0;
    request->onCancel = [&] { ++cancels; };

    // The length of 3 keeps the NUL inside the string. Passed on as a C string, this text would
    // arrive as just "a".
    EXPECT_FALSE(request->accept(std::string("a\0b", 3)));
    EXPECT_TRUE(resolve.calls.empty()) << "a NUL byte refuses before any call";
    // Only a return value of 1 means that the answer was taken. 2 counts as a refusal, unlike the
    // flags in the records, where any value other than zero is true.
    resolve.result = 2;
    EXPECT_FALSE(request->accept("Ada"));
    EXPECT_TRUE(request->isPending());
    EXPECT_EQ(runtime->javaScriptDialogs.count(handle), 1u);
    resolve.result = 1;
    EXPECT_TRUE(request->accept("Ada"));
    EXPECT_EQ(resolve.calls.back(), std::make_tuple(handle, std::uint8_t {1}, std::optional<std::string>("Ada")));
    EXPECT_FALSE(request->isPending());
    EXPECT_EQ(runtime->javaScriptDialogs.count(handle), 0u);
    EXPECT_FALSE(request->cancel());
    // The two calls are the one answered with 2 and the one answered with 1. Neither the text with
    // the NUL nor the late cancel() reached the framework.
    EXPECT_EQ(resolve.calls.size(), 2u);
    EXPECT_EQ(cancels, 0) << "an answered request hears no cancel";
    client.javascript_dialog_cancelled(client.user_data, handle, 41);
    EXPECT_EQ(cancels, 0);

    // Accepting without a text sends a null pointer for it, so the framework can see that none was
    // given.
    auto plain = arriveDialog(0, nextHandle());
    EXPECT_TRUE(plain->accept());
    EXPECT_EQ(std::get<2>(resolve.calls.back()), std::nullopt);
    auto refused = arriveDialog(1, nextHandle());
    EXPECT_TRUE(refused->cancel());
    EXPECT_EQ(std::get<1>(resolve.calls.back()), 0);
}

TEST_F(SdkPrompts, CredentialsAndTheirRefusal)
{
    std::shared_ptr<ChromiumHTTPAuthRequest> request;
    runtime->onHTTPAuthRequest = [&](const auto& taken) { request = taken; };
    QVKHTTPAuthRequestV1 record {};
    record.struct_size = sizeof record;
    record.request_url_utf8 = "http://127.0.0.1:8000/private";
    record.realm_utf8 = "Plenix";
    record.scheme_utf8 = "basic";
    record.first_attempt = 1;
    auto* handle = nextHandle();
    client.http_auth_requested(client.user_data, page->handle(), handle, &record);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->requestURL, "http://127.0.0.1:8000/private");
    EXPECT_EQ(request->realm, "Plenix");
    EXPECT_TRUE(request->firstAttempt);
    EXPECT_FALSE(request->isProxy);

    auto& resolve = qvk_fake::slot<Export::QVKHTTPAuthResolve>();
    resolve.result = 1;
    // Both fields are checked, each with a NUL kept by an explicit length. The fake would accept a
    // call, so it is the SDK that refuses here, and the request stays open for the valid answer
    // below.
    EXPECT_FALSE(request->submit(std::string("a\0", 2), "secret"));
    EXPECT_FALSE(request->submit("ada", std::string("\0", 1)));
    EXPECT_TRUE(resolve.calls.empty());
    // Empty credentials are a valid answer. They are sent as empty strings and not as null
    // pointers.
    EXPECT_TRUE(request->submit("", ""));
    EXPECT_EQ(resolve.calls.at(0),
        std::make_tuple(handle, std::optional<std::string>(""), std::optional<std::string>("")));
    // The submitted answer has ended the request, so the cancel is turned down before it becomes a
    // framework call.
    EXPECT_FALSE(request->cancel());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKHTTPAuthCancel>(), 0u);
}

TEST_F(SdkPrompts, FileChoicesAreFilePathsInOrderAndOnlyOneOutsideOpenMultiple)
{
    auto& resolve = qvk_fake::slot<Export::QVKFileChooserResolve>();
    std::vector<std::vector<std::string>> sent;
    // Copies the paths while the call is running, so the test does not depend on how long the SDK
    // keeps the array. A null list is marked as "<null>", because an empty vector alone could not
    // be told from a non-null list with count 0.
    resolve.handler = [&](QVKRequest*, const char* const* paths, std::size_t count) -> std::uint8_t {
        sent.emplace_back(paths, paths + count);
        if (paths == nullptr)
            sent.back().push_back("<null>");
        return 1;
    };
    struct Row {
        const char* name;
        std::uint32_t mode;
        std::vector<std::string> urls;
        bool accepted;
        std::vector<std::string> paths;
    };
    // A selection is sent as a whole or not at all: in the last row one web URL also holds back
    // the valid file next to it. Escapes are decoded before the path is checked, so %20 becomes a
    // space and %00 a NUL that refuses the path. A file URL that names another host is refused as
    // well.
    const Row rows[] = {
        {"one file", QVKFileChooserModeOpen, {"file:///tmp/a%20b.txt"}, true, {"/tmp/a b.txt"}},
        {"empty cancels", QVKFileChooserModeOpen, {}, true, {"<null>"}},
        {"two on open", QVKFileChooserModeOpen, {"file:///a", "file:///b"}, false, {}},
        {"two on openMultiple", QVKFileChooserModeOpenMultiple, {"file:///a", "file:///b"}, true, {"/a", "/b"}},
        {"web URL", QVKFileChooserModeOpen, {"https://127.0.0.1/a"}, false, {}},
        {"NUL in path", QVKFileChooserModeOpen, {"file:///tmp/a%00b"}, false, {}},
        {"other host", QVKFileChooserModeOpen, {"file://elsewhere/a"}, false, {}},
        {"one bad of two", QVKFileChooserModeOpenMultiple, {"file:///a", "http://x/"}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sent.clear();
        auto request = arriveChooser(row.mode, nextHandle());
        ASSERT_TRUE(request);
        EXPECT_EQ(request->select(row.urls), row.accepted);
        // A rejected selection leaves the request open, so the caller can try again with other
        // files.
        EXPECT_EQ(request->isPending(), !row.accepted);
        if (row.accepted)
            EXPECT_EQ(sent, std::vector<std::vector<std::string>> {row.paths});
        else
            EXPECT_TRUE(sent.empty());
    }
    // A mode the SDK does not know gives no request.
    EXPECT_FALSE(arriveChooser(5, nextHandle()));
}

TEST_F(SdkPrompts, AcceptedTypesSkipNullEntries)
{
    std::shared_ptr<ChromiumFileChooserRequest> request;
    runtime->onFileChooserRequest = [&](const auto& taken) { request = taken; };
    const char* types[] = {"image/png", nullptr, ".txt"};
    QVKFileChooserRequestV1 record {};
    record.struct_size = sizeof record;
    record.mode = QVKFileChooserModeOpenMultiple;
    record.title_utf8 = "Pick";
    record.accepted_types_utf8 = types;
    // The count includes the null entry. Of the three, two are kept, in their order; stopping at
    // the null would lose ".txt".
    record.accepted_type_count = 3;
    client.file_chooser_requested(client.user_data, page->handle(), nextHandle(), &record);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->mode, ChromiumFileChooserRequest::Mode::openMultiple);
    EXPECT_EQ(request->title, "Pick");
    EXPECT_EQ(request->acceptedTypes, (std::vector<std::string> {"image/png", ".txt"}));
}

// Adds certificate records to the prompt fixture and owns the array of choices they point to,
// which has to exist while a record is delivered.
class SdkCertificates : public SdkPrompts {
protected:
    // Takes the record by value in order to fill in its size. The copy still points to the
    // caller's choices, so they must not move before this call. Returns null if the record was
    // refused.
    std::shared_ptr<ChromiumClientCertificateRequest> arrive(QVKClientCertificateRequestV1 record)
    {
        std::shared_ptr<ChromiumClientCertificateRequest> taken;
        runtime->onClientCertificateRequest = [&](const auto& request) { taken = request; };
        record.struct_size = sizeof record;
        client.client_certificate_requested(client.user_data, page->handle(), nextHandle(), &record);
        runtime->onClientCertificateRequest = nullptr;
        return taken;
    }

    // A document request offering `count` choices with ids 100, 101...
    QVKClientCertificateRequestV1 documentRecord(std::size_t count)
    {
        // Makes at least one element even for a count of 0, so the pointer in the record is real
        // and only the count says that there are no choices.
        choices.assign(std::max<std::size_t>(count, 1), QVKClientCertificateChoiceV1 {});
        for (std::size_t i = 0; i < choices.size(); ++i) {
            choices[i].struct_size = sizeof(QVKClientCertificateChoiceV1);
            choices[i].choice_id = 100 + i;
            choices[i].subject_utf8 = "CN=Ada";
        }
        QVKClientCertificateRequestV1 record {};
        record.frame_token_utf8 = "frame";
        record.frame_process_id = 1;
        record.frame_routing_id = 2;
        // Points into the fixture's vector. A later resize, or another documentRecord(), can move
        // the elements, after which this record must be given the new address.
        record.choices = choices.data();
        record.choice_count = count;
        return record;
    }

    std::vector<QVKClientCertificateChoiceV1> choices;
};

// Each row changes a valid document record in one respect. From 1 to 64 choices are allowed, with
// 64 and 65 checking both sides of the limit. A navigation needs an id other than 0, and a
// document needs a frame token and a usable process id.
TEST_F(SdkCertificates, RecordsOutsideTheRulesAreCancelledWithoutTheHandler)
{
    struct Row {
        const char* name;
        // Receives the vector too, because a row that resizes it has to store the new address in
        // the record.
        std::function<void(QVKClientCertificateRequestV1&, std::vector<QVKClientCertificateChoiceV1>&)> change;
        bool accepted;
    };
    const Row rows[] =
        {
            {"one choice", [](auto&, auto&) {}, true},
            {"no choices", [](auto& r, auto&) { r.choice_count = 0; }, false},
            {"65 choices",
                [](auto& r, auto& c) {
        c.resize(65, c[0]);
        r.choices = c.data();
        r.choice_count = 65;
             },
                false},
            {"64 choices",
                [](auto& r, auto& c) {
        c.resize(64, c[0]);
        r.choices = c.data();
        r.choice_count = 64;
             },
                true},
              {"null choices", [](auto& r, auto&) { r.choices = nullptr; }, false},
              {"navigation 0", [](auto& r, auto&) { r.is_navigation = 1; }, false},
              {"navigation 7",
                  [](auto& r, auto&) {
        r.is_navigation = 1;
        r.navigation_id = 7;
               },
                  true},
        {"empty token", [](auto& r, auto&) { r.frame_token_utf8 = ""; }, false},
        {"process -1", [](auto& r, auto&) { r.frame_process_id = -1; }, false},
        {"short second element",
            [](auto& r, auto& c) {
        c.resize(3, c[0]);
        // Only the middle one of three elements is short, which shows that the size is checked for
        // each choice and not just for the first.
        c[1].struct_size = 48;
        r.choices = c.data();
        r.choice_count = 3;
         },
            false},
        };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = documentRecord(1);
        row.change(record, choices);
        // Refusals add up over the table, so each row is measured against its own starting count:
        // one more for a refused record, none for an accepted one.
        const std::size_t cancels = qvk_fake::callCount<Export::QVKClientCertificateCancel>();
        auto request = arrive(record);
        EXPECT_EQ(static_cast<bool>(request), row.accepted);
        EXPECT_EQ(qvk_fake::callCount<Export::QVKClientCertificateCancel>(), cancels + (row.accepted ? 0 : 1));
        if (request) {
            EXPECT_EQ(request->choices.size(), record.choice_count);
        }
    }
    // The record keeps its frame token and frame ids, yet the context becomes a navigation:
    // is_navigation alone selects which of the two is built. The document record after it uses the
    // same frame values and gives a document context.
    auto navigation = documentRecord(1);
    navigation.is_navigation = 1;
    navigation.navigation_id = 7;
    EXPECT_EQ(arrive(navigation)->context,
        ChromiumClientCertificateRequest::Context(ChromiumClientCertificateRequest::Navigation {7}));
    EXPECT_EQ(arrive(documentRecord(1))->context,
        ChromiumClientCertificateRequest::Context(ChromiumClientCertificateRequest::Document {1, 2, "frame"}));
}

TEST_F(SdkCertificates, ChoicesCarryTheirDatesAndOnlyAnOfferedIdIsSelected)
{
    auto record = documentRecord(2);
    // Changes the elements in place, so the record made above still points to them. A time of 0
    // means that no date is given and becomes nullopt, while 1 is a real date, one second after
    // the epoch.
    choices[0].valid_from_unix_seconds = 0;
    choices[0].valid_until_unix_seconds = 1;
    auto request = arrive(record);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->choices[0].validFrom, std::nullopt);
    EXPECT_EQ(request->choices[0].validUntil, std::chrono::system_clock::time_point(std::chrono::seconds(1)));
    EXPECT_EQ(request->choices[1].subject, "CN=Ada");
    EXPECT_EQ(request->choices[1].issuer, "");

    auto& select = qvk_fake::slot<Export::QVKClientCertificateSelect>();
    select.result = 1;
    // The offered ids are 100 and 101, so 7 is turned down by the SDK and the request stays open.
    // The fake would have accepted it.
    EXPECT_FALSE(request->select(7));
    EXPECT_TRUE(select.calls.empty()) << "an id not offered makes no call";
    EXPECT_TRUE(request->isPending());
    // Selects by the id of the choice and not by its position; 101 belongs to the second one.
    EXPECT_TRUE(request->select(101));
    EXPECT_EQ(std::get<1>(select.calls.at(0)), 101u);
    EXPECT_TRUE(runtime->clientCertificateRequests.empty());
}

TEST_F(SdkPrompts, ExternalProtocolsNeedATargetAndAreAnsweredByDecision)
{
    QVKExternalProtocolRequestV1 record {};
    record.struct_size = sizeof record;
    auto& resolve = qvk_fake::slot<Export::QVKExternalProtocolResolve>();
    std::shared_ptr<ChromiumExternalProtocolRequest> request;
    runtime->onExternalProtocolRequest = [&](const auto& taken) { request = taken; };
    // The record has no target URL yet, so it is denied with 0 and the handler never sees it. The
    // same record is sent again below with a target.
    client.external_protocol_requested(client.user_data, page->handle(), nextHandle(), &record);
    EXPECT_FALSE(request);
    EXPECT_EQ(std::get<1>(resolve.calls.at(0)), 0);

    record.target_url_utf8 = "mailto:someone@example.com";
    record.user_gesture = 1;
    auto* handle = nextHandle();
    client.external_protocol_requested(client.user_data, page->handle(), handle, &record);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->targetURL, "mailto:someone@example.com");
    EXPECT_TRUE(request->userGesture);
    resolve.result = 1;
    EXPECT_TRUE(request->allow());
    EXPECT_EQ(resolve.calls.back(), std::make_tuple(handle, std::uint8_t {1}));
    // The accepted allow() has already ended the request, so the opposite decision comes too late.
    EXPECT_FALSE(request->deny());
}

// Two requests of different kinds are open. The framework withdraws the dialog, and the stop then
// ends the chooser, which shows that a stop is not limited to one registry. The dialog must not be
// heard a second time.
TEST_F(SdkPrompts, WithdrawalAndStopCallOnCancelOncePerPendingRequest)
{
    auto first = arriveDialog(0, nextHandle());
    auto second = arriveChooser(0, nextHandle());
    std::vector<std::string> heard;
    first->onCancel = [&] { heard.push_back("dialog"); };
    second->onCancel = [&] { heard.push_back("chooser"); };
    client.javascript_dialog_cancelled(client.user_data, qvk_fake::mint<QVKRequest>(), 0); // unknown: nothing
    // The id is 0 although the dialog's record carried 41, so the handle decides which request is
    // withdrawn. The repeated call below finds nothing under it any more.
    client.javascript_dialog_cancelled(client.user_data, first->handle(), 0);
    client.javascript_dialog_cancelled(client.user_data, first->handle(), 0);
    EXPECT_EQ(heard, std::vector<std::string> {"dialog"});
    EXPECT_FALSE(first->isPending());
    EXPECT_FALSE(first->accept());

    client.runtime_will_stop(client.user_data);
    EXPECT_EQ(heard, (std::vector<std::string> {"dialog", "chooser"}));
    EXPECT_TRUE(runtime->fileChoosers.empty());
    EXPECT_EQ(qvk_fake::callCount<Export::QVKFileChooserResolve>(), 0u) << "the framework is not told";
}

} // namespace
} // namespace plenix::sdk::testing
