/*
 * Posts one feedback report over HTTPS and accepts it only when the server returns a receipt that
 * matches it. send() creates an Exchange, a pool thread builds the JSON body, and the main thread
 * posts it. The answer's status and type are judged before its body is read, the body is read up
 * to a limit, and the receipt is compared with the report last. Every path of an Exchange finishes
 * in end(), which reports one outcome at most and schedules the deletion.
 */
#include "app/services/feedback/FeedbackIntake.h"

#include "platform/qt/TestAddress.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <array>

namespace plenix::services {
namespace {

using Outcome = FeedbackSender::Outcome;

// Offers no cookies and refuses those an answer sets, so requests carry no state from the server.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The canonical 36-character form only, in either case.
std::optional<QUuid> strictUuid(const nlohmann::json& value)
{
    // get_ref() throws when the value is of another type, so this test has to come first.
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() != 36)
        return std::nullopt;
    // QUuid::fromString() answers malformed text with a null id rather than an error, so the form
    // is proved here: dashes at 8, 13, 18 and 23, hex digits elsewhere. The cast matters because
    // isxdigit() is undefined for negative chars.
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? text[index] != '-' : !std::isxdigit(static_cast<unsigned char>(text[index])))
            return std::nullopt;
    }
    return QUuid::fromString(QLatin1StringView(text.data(), qsizetype(text.size())));
}

// Checks a receipt against the report it answers.
Outcome checkReceipt(const QByteArray& body, const QUuid& report, const std::vector<QUuid>& attachments)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, which fails
    // the object test below.
    const nlohmann::json receipt = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!receipt.is_object() || !receipt.contains("id") || !receipt.contains("receivedAt")
        || !receipt["receivedAt"].is_string())
        return std::unexpected(FeedbackIntakeFailure::unreadableReceipt);
    const auto id = strictUuid(receipt["id"]);
    if (!id)
        return std::unexpected(FeedbackIntakeFailure::unreadableReceipt);
    std::vector<QUuid> listed;
    // A missing or null list counts as empty, which then matches only a report without
    // attachments.
    if (const auto found = receipt.find("attachmentIds"); found != receipt.end() && !found->is_null()) {
        if (!found->is_array())
            return std::unexpected(FeedbackIntakeFailure::unreadableReceipt);
        for (const auto& item : *found) {
            const auto attachment = strictUuid(item);
            if (!attachment)
                return std::unexpected(FeedbackIntakeFailure::unreadableReceipt);
            listed.push_back(*attachment);
        }
    }
    // The lists are compared in order, so the same ids in another order, or one repeated, are
    // refused.
    if (*id != report || listed != attachments)
        return std::unexpected(FeedbackIntakeFailure::badServerResponse);
    const std::string& received = receipt["receivedAt"].get_ref<const std::string&>();
    if (!parsesReceiptTime(QString::fromStdString(received)))
        return std::unexpected(FeedbackIntakeFailure::badServerResponse);
    return {};
}

// One send: its own network session, its overall timer and the answer it is reading.
class Exchange final : public QObject {
public:
    Exchange(QUrl endpoint, QUuid report, std::vector<QUuid> attachments, std::function<void(Outcome)> done)
        : m_endpoint(std::move(endpoint))
        , m_report(report)
        , m_attachments(std::move(attachments))
        , m_done(std::move(done))
    {
        // The overall limit runs from construction, so the time spent building the body counts
        // too.
        m_overall.setSingleShot(true);
        connect(&m_overall, &QTimer::timeout, this, [this] { end(std::unexpected(FeedbackIntakeFailure::transfer)); });
        m_overall.start(FeedbackIntake::overallTimeoutMs);
    }

    void post(const QByteArray& body)
    {
        // The timer or cancel() may have ended the exchange while the body was being built, with
        // its deletion still pending.
        if (m_ended)
            return;
        m_network = new QNetworkAccessManager(this);
        m_network->setCookieJar(new NoCookies(m_network));
        m_network->setCache(nullptr);
        // A redirect isn't followed, so the report is not posted again to another address; head()
        // sees the 3xx status and refuses it.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QNetworkRequest request(m_endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        // This limit concerns a stalled transfer; one that keeps trickling is stopped by m_overall
        // instead.
        request.setTransferTimeout(FeedbackIntake::idleTimeoutMs);
        m_reply = m_network->post(request, body);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { head(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { read(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finished(); });
    }

    void cancel()
    {
        // Dropping the callback first lets end() tear everything down without reporting to the
        // caller who cancelled.
        m_done = nullptr;
        end(std::unexpected(FeedbackIntakeFailure::transfer));
    }

private:
    // Status 200 or 201 of "application/json"; a redirection is an answer like any other.
    void head()
    {
        // Both metaDataChanged and read() lead here, so the answer is judged once, at the first
        // valid status.
        if (m_checked || m_ended)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status m_checked stays false, and finished() reports a transfer failure.
        if (!status.isValid())
            return;
        m_checked = true;
        const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // Parameters are cut off before comparing: "application/json; charset=utf-8" becomes
        // "application/json".
        const bool accepted = (status.toInt() == 200 || status.toInt() == 201)
            && type.section(QLatin1Char(';'), 0, 0).trimmed() == QLatin1String("application/json");
        if (!accepted)
            end(std::unexpected(FeedbackIntakeFailure::badServerResponse));
    }

    void read()
    {
        head();
        if (m_ended || !m_checked)
            return;
        // Asking for one byte beyond the limit reveals an oversized body without buffering the
        // rest. With the body exactly at the limit, one more byte is requested, and its arrival
        // ends the exchange.
        m_body += m_reply->read(FeedbackIntake::maximumReceiptBytes + 1 - m_body.size());
        if (m_body.size() > FeedbackIntake::maximumReceiptBytes)
            end(std::unexpected(FeedbackIntakeFailure::badServerResponse));
    }

    void finished()
    {
        // Collects the remaining bytes and gives head() a last chance. A refused HTTP status
        // therefore ends as badServerResponse before the error test below can call it a transfer
        // failure.
        read();
        if (m_ended)
            return;
        if (!m_checked || m_reply->error() != QNetworkReply::NoError) {
            end(std::unexpected(FeedbackIntakeFailure::transfer));
            return;
        }
        end(checkReceipt(m_body, m_report, m_attachments));
    }

    void end(Outcome outcome)
    {
        // The first outcome wins; later signals, the timer and a late cancel() change nothing.
        if (m_ended)
            return;
        m_ended = true;
        m_overall.stop();
        if (m_reply) {
            // abort() emits finished(), which would come back into this object, so the signals are
            // cut first.
            m_reply->disconnect(this);
            m_reply->abort();
        }
        // The callback is moved out and called last, when teardown is done. It may then cancel or
        // start another send without destroying the function being run.
        auto done = std::move(m_done);
        deleteLater();
        if (done)
            done(outcome);
    }

    QUrl m_endpoint;
    QUuid m_report;
    std::vector<QUuid> m_attachments;
    std::function<void(Outcome)> m_done;
    QTimer m_overall;
    QNetworkAccessManager* m_network = nullptr;
    // Null until post() has run, which end() allows for.
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_checked = false;
    bool m_ended = false;
};

bool digitsAt(const QString& text, qsizetype at, qsizetype count, int& value)
{
    value = 0;
    for (qsizetype index = at; index < at + count; ++index) {
        // isDigit() also accepts the digits of other scripts, hence the upper bound of '9'. Text
        // that is too short fails here rather than being read past its end.
        if (index >= text.size() || !text[index].isDigit() || text[index].unicode() > '9')
            return false;
        value = value * 10 + (text[index].unicode() - '0');
    }
    return true;
}

char16_t charAt(const QString& text, qsizetype index)
{
    // Past the end this gives NUL, which matches no expected separator, so callers need no length
    // check.
    return index < text.size() ? text[index].unicode() : u'\0';
}

int daysInMonth(int year, int month)
{
    // The month must already be within 1 to 12, because it indexes the table. By the leap rule
    // February has 29 days in 2000 but 28 in 1900.
    static constexpr std::array<int, 12> days {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[std::size_t(month - 1)];
}

} // namespace

std::optional<QUrl> feedbackEndpoint(const FeedbackEndpointSource& source)
{
    const auto variable = [&](const char* name) {
        return source.environment ? source.environment(name) : std::nullopt;
    };
    // In test mode the loopback result is final, even when it is none; the bundle's host is not a
    // fallback.
    if (variable("PLENIX_TEST_MODE") == std::optional<std::string>("1"))
        return platform::loopbackTestAddress(variable("PLENIX_TEST_FEEDBACK_URL"));
    const QString host = source.bundleHost.trimmed();
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // A host that strict parsing rejects leaves no usable host in the URL, which the test below
    // turns into none.
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/api/feedback"));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool parsesReceiptTime(const QString& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ignored = 0;
    if (!digitsAt(text, 0, 4, year) || charAt(text, 4) != '-' || !digitsAt(text, 5, 2, month) || charAt(text, 7) != '-'
        || !digitsAt(text, 8, 2, day) || charAt(text, 10) != 'T' || !digitsAt(text, 11, 2, hour)
        || charAt(text, 13) != ':' || !digitsAt(text, 14, 2, minute) || charAt(text, 16) != ':'
        || !digitsAt(text, 17, 2, second) || charAt(text, 19) != '.')
        return false;
    // The month is tested before daysInMonth() is called, and a leap second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    // The fraction takes one to nine digits, at positions 20 to 28. For seconds "30.5Z" the loop
    // stops at 21, finds Z there and needs a length of 22. A tenth digit would stand where the
    // zone belongs and fail.
    qsizetype at = 20;
    while (at < text.size() && at < 29 && digitsAt(text, at, 1, ignored))
        ++at;
    if (at == 20)
        return false;
    if (charAt(text, at) == 'Z')
        return at + 1 == text.size();
    int offsetHours = 0, offsetMinutes = 0;
    // The offset has no colon: "+0130" passes, while "+01:30" fails at its minutes.
    return (charAt(text, at) == '+' || charAt(text, at) == '-') && digitsAt(text, at + 1, 2, offsetHours)
        && digitsAt(text, at + 3, 2, offsetMinutes) && offsetHours <= 23 && offsetMinutes <= 59
        && at + 5 == text.size();
}

// Must be called on the main thread, where the Exchange and its timer then live. The returned
// function cancels, after which `done` is not called; calling it after the end is harmless.
std::function<void()> FeedbackIntake::send(const FeedbackSubmission& submission, std::function<void(Outcome)> done)
{
    if (!m_endpoint) {
        // Nothing is made: the answer comes on the next turn like any other.
        auto pending = std::make_shared<std::function<void(Outcome)>>(std::move(done));
        QTimer::singleShot(0, qApp, [pending] {
            // Emptying the shared slot before the call keeps the running function alive if it
            // cancels itself.
            if (auto answer = std::exchange(*pending, nullptr))
                answer(std::unexpected(FeedbackIntakeFailure::badURL));
        });
        return [pending] { *pending = nullptr; };
    }
    // The Exchange deletes itself, so both lambdas hold a QPointer and do nothing once it is gone.
    QPointer<Exchange> exchange = new Exchange(*m_endpoint, submission.id, submission.attachmentIDs(), std::move(done));
    // Base64 of three screenshots is megabytes of work: it runs off the main thread.
    QThreadPool::globalInstance()->start([exchange, submission] {
        // Works on the lambda's own copy of the submission, so the caller's may go away meanwhile.
        QByteArray body = submission.json();
        // Network objects belong to the thread that made them, so the worker only passes the
        // pointer on, and it is tested and used back on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [exchange, body = std::move(body)] {
            if (exchange)
                exchange->post(body);
            },
            Qt::QueuedConnection);
    });
    return [exchange] {
        if (exchange)
            exchange->cancel();
    };
}

} // namespace plenix::services
