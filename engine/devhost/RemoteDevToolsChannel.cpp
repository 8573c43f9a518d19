/*
 * Connects to one page's DevTools over a local WebSocket. The page is recognised by a unique
 * marker address it must be showing: connectToTarget() polls the endpoint's list until a page
 * target has that address, then opens its socket. Commands sent earlier wait in a queue and go out
 * once the socket opens. Answers and events are parsed and handed to the registered observers;
 * when the connection ends, unanswered commands are reported as failed. The working state sits in
 * a shared Parts object, because an observer may destroy the channel from inside a call.
 */
#include "engine/devhost/RemoteDevToolsChannel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <set>
#include <utility>
#include <vector>

namespace plenix::engine::devhost {
namespace {

// How often the endpoint's list is asked for the target.
constexpr int retryMilliseconds = 100;
// isMarkerAddress() tests this prefix alone and so matches any page's marker, while listed()
// compares the full address to find its own.
constexpr const char* markerPrefix = "about:blank#plenix-target-";

// The id becomes part of the socket's path, so only 1 to 128 letters, digits, hyphens and
// underscores pass; a slash or question mark would change the address. A target without an id
// arrives as empty and fails too.
bool plainTargetId(const std::string& id)
{
    if (id.empty() || id.size() > 128)
        return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
            return false;
    return true;
}

std::string text(const nlohmann::json& value)
{
    // Invalid UTF-8 is replaced instead of making dump() throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

struct RemoteDevToolsChannel::Parts : std::enable_shared_from_this<Parts> {
    // Moves forward only. Closed is final, and can be entered from any of the other states that
    // connecting passes through.
    enum class State { idle, looking, opening, open, closed };

    std::uint16_t port = 0;
    QUuid marker;
    int lookingMilliseconds = 0;
    State state = State::idle;
    QNetworkAccessManager network;
    QWebSocket socket;
    QTimer retry;
    int attempts = 0;
    // Emptied before it is called, so it runs at most once.
    std::function<void(bool)> found;
    // Commands waiting for the socket, and ids sent whose results have not come.
    std::deque<std::pair<std::int32_t, QString>> waiting;
    std::set<std::int32_t> inFlight;
    // The token names a registration, so an observer registered twice can drop one entry and keep
    // the other.
    std::vector<std::pair<std::uint64_t, std::weak_ptr<windowless::DevToolsObserver>>> observers;
    std::uint64_t nextToken = 1;

    std::string marked() const { return markerAddress(marker); }
    void ask();
    void listed(const QByteArray& body);
    void finishLooking(bool success);
    void opened();
    void received(const QString& message);
    void closed();
    template <typename Call>
    void each(Call call);
};

class ChannelRegistration final : public windowless::DevToolsRegistration {
public:
    explicit ChannelRegistration(std::function<void()> drop)
        : m_drop(std::move(drop))
    {
    }
    // Destroying the registration is what unsubscribes.
    ~ChannelRegistration() override { m_drop(); }

private:
    std::function<void()> m_drop;
};

template <typename Call>
void RemoteDevToolsChannel::Parts::each(Call call)
{
    // An observer may drop its registration, or the channel, from inside its call.
    const auto keep = shared_from_this();
    // Calls may add or remove observers, so the loop walks a copy and checks each token against
    // the live list just before its call. If A's call drops B, B is skipped; an observer added
    // meanwhile waits for the next message.
    const auto copy = observers;
    for (const auto& [token, weak] : copy) {
        const bool registered =
            std::any_of(observers.begin(), observers.end(), [&](const auto& e) { return e.first == token; });
        if (const auto observer = weak.lock(); observer && registered)
            call(*observer);
    }
}

void RemoteDevToolsChannel::Parts::ask()
{
    if (state != State::looking)
        return;
    ++attempts;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)));
    // Redirects are not followed, so the list comes only from the loopback port asked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    // The answer may arrive after the channel has gone or moved on, hence the weak pointer and the
    // state check.
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak = weak_from_this(), reply] {
        reply->deleteLater();
        const auto parts = weak.lock();
        if (!parts || parts->state != State::looking)
            return;
        if (reply->error() == QNetworkReply::NoError)
            parts->listed(reply->readAll());
        // listed() has moved on to opening if it found the target. A failed request or a list
        // without the target stays in looking and is tried again.
        if (parts->state != State::looking)
            return;
        // Time is counted in attempts, not by the clock: with a limit of 250 the third answer
        // gives 300 and ends the search. Time spent waiting for replies is not included.
        if (parts->attempts * retryMilliseconds >= parts->lookingMilliseconds)
            parts->finishLooking(false);
        else
            parts->retry.start(retryMilliseconds);
    });
}

void RemoteDevToolsChannel::Parts::listed(const QByteArray& body)
{
    const auto list = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!list.is_array())
        return;
    for (const auto& target : list) {
        if (!target.is_object() || target.value("type", std::string()) != "page"
            || target.value("url", std::string()) != marked())
            continue;
        const std::string id = target.value("id", std::string());
        if (!plainTargetId(id))
            continue;
        // The socket address is made here, never taken from the answer: it stays on loopback.
        state = State::opening;
        socket.open(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/devtools/page/%2").arg(port).arg(QString::fromStdString(id))));
        return;
    }
}

void RemoteDevToolsChannel::Parts::finishLooking(bool success)
{
    // On failure, closing comes first: waiting commands are reported as failed before the callback
    // hears false.
    if (!success) {
        std::fprintf(stderr, "plenix-devhost: devtools target not found\n");
        closed();
    }
    if (auto call = std::exchange(found, nullptr))
        call(success);
}

void RemoteDevToolsChannel::Parts::opened()
{
    if (state != State::opening)
        return;
    state = State::open;
    // The queue is sent in order before the callback runs, so commands sent from inside the
    // callback follow those queued earlier.
    while (!waiting.empty()) {
        auto [id, message] = std::move(waiting.front());
        waiting.pop_front();
        inFlight.insert(id);
        socket.sendTextMessage(message);
    }
    finishLooking(true);
}

void RemoteDevToolsChannel::Parts::received(const QString& message)
{
    // An observer may drop the channel from inside its call; what follows still needs the parts.
    const auto keep = shared_from_this();
    const QByteArray bytes = message.toUtf8();
    const auto value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!value.is_object())
        return;
    // A message with an integer id answers a command; the others are treated as events. Ids
    // outside 1 to INT32_MAX cannot come from send() and are dropped.
    if (const auto id = value.find("id"); id != value.end() && id->is_number_integer()) {
        const auto messageID = id->get<std::int64_t>();
        if (messageID < 1 || messageID > INT32_MAX)
            return;
        // Removed before observers are told, so that closing from inside their call does not
        // report the same id again as failed.
        inFlight.erase(std::int32_t(messageID));
        const auto error = value.find("error");
        const bool success = error == value.end();
        const std::string result = success ? text(value.value("result", nlohmann::json::object())) : text(*error);
        each([&](windowless::DevToolsObserver& observer) {
            observer.methodResult(std::int32_t(messageID), success, result);
        });
        return;
    }
    const std::string method = value.value("method", std::string());
    if (method.empty())
        return;
    const std::string parameters = text(value.value("params", nlohmann::json::object()));
    each([&](windowless::DevToolsObserver& observer) { observer.event(method, parameters); });
    // Observers get the detach event itself first, then the failures of their pending commands.
    if (method == "Inspector.detached")
        closed();
}

void RemoteDevToolsChannel::Parts::closed()
{
    if (state == State::closed)
        return;
    const bool wasOpen = state == State::open;
    // Changed before any observer is called: send() now refuses, and a nested closed() returns at
    // once.
    state = State::closed;
    retry.stop();
    // Gathered before the lists are cleared: sent ids in ascending order, then the waiting ones in
    // queue order. With 3 and 5 sent and 6 waiting, the failures come as 3, 5, 6.
    std::vector<std::int32_t> failed(inFlight.begin(), inFlight.end());
    for (const auto& [id, message] : waiting)
        failed.push_back(id);
    inFlight.clear();
    waiting.clear();
    for (const auto id : failed)
        each([&](windowless::DevToolsObserver& observer) { observer.methodResult(id, false, "{}"); });
    // Only a connection that was really open is reported as detached; a failed search is told
    // through the callback instead.
    if (wasOpen)
        each([](windowless::DevToolsObserver& observer) { observer.agentDetached(); });
    socket.abort();
}

RemoteDevToolsChannel::RemoteDevToolsChannel(std::uint16_t port, QUuid marker, int lookingMilliseconds)
    : m_parts(std::make_shared<Parts>())
{
    m_parts->port = port;
    m_parts->marker = marker;
    m_parts->lookingMilliseconds = lookingMilliseconds;
    // Each retry is started by the previous answer, so list requests do not overlap.
    m_parts->retry.setSingleShot(true);
    // The handlers take a plain pointer because the timer and socket are members of Parts; a
    // shared one would keep Parts alive for good.
    Parts* parts = m_parts.get();
    QObject::connect(&parts->retry, &QTimer::timeout, [parts] { parts->ask(); });
    QObject::connect(&parts->socket, &QWebSocket::connected, [parts] { parts->opened(); });
    QObject::connect(&parts->socket, &QWebSocket::textMessageReceived,
        [parts](const QString& message) { parts->received(message); });
    QObject::connect(&parts->socket, &QWebSocket::disconnected, [parts] {
        // Read before closed() overwrites the state: a drop while opening must still answer the
        // callback with false.
        const bool looking = parts->state == Parts::State::opening;
        parts->closed();
        if (looking)
            parts->finishLooking(false);
    });
}

RemoteDevToolsChannel::~RemoteDevToolsChannel()
{
    // No call reaches anyone once the channel is gone.
    m_parts->observers.clear();
    m_parts->found = nullptr;
    // Cuts the signal handlers first, so the abort below does not run the disconnected handler.
    m_parts->socket.disconnect();
    m_parts->socket.abort();
}

std::string RemoteDevToolsChannel::markerAddress(const QUuid& marker)
{
    return markerPrefix + marker.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool RemoteDevToolsChannel::isMarkerAddress(const std::string& address)
{
    return address.starts_with(markerPrefix);
}

std::string RemoteDevToolsChannel::markerAddress() const
{
    return m_parts->marked();
}

void RemoteDevToolsChannel::connectToTarget(std::function<void(bool found)> found)
{
    // Only the first call counts; a later one returns and its callback is not kept.
    if (m_parts->state != Parts::State::idle)
        return;
    m_parts->found = std::move(found);
    m_parts->state = Parts::State::looking;
    m_parts->ask();
}

bool RemoteDevToolsChannel::connected() const
{
    return m_parts->state == Parts::State::open;
}

// True means the command was taken, not that it worked: the outcome comes through methodResult.
// Commands are also taken before connectToTarget() and queued. The parameters must be a JSON
// object, so a command without any passes {}.
bool RemoteDevToolsChannel::send(std::int32_t id, std::string_view method, std::string_view parameters)
{
    if (m_parts->state == Parts::State::closed || id < 1)
        return false;
    const auto object = nlohmann::json::parse(parameters.begin(), parameters.end(), nullptr, false);
    if (!object.is_object() || method.empty())
        return false;
    const nlohmann::json command {{"id", id}, {"method", std::string(method)}, {"params", object}};
    const QString message = QString::fromStdString(text(command));
    if (m_parts->state != Parts::State::open) {
        m_parts->waiting.emplace_back(id, message);
        return true;
    }
    m_parts->inFlight.insert(id);
    m_parts->socket.sendTextMessage(message);
    return true;
}

std::unique_ptr<windowless::DevToolsRegistration> RemoteDevToolsChannel::observe(
    std::weak_ptr<windowless::DevToolsObserver> observer)
{
    const std::uint64_t token = m_parts->nextToken++;
    m_parts->observers.emplace_back(token, std::move(observer));
    // Holding Parts weakly lets a registration outlive the channel; dropping it then does nothing.
    return std::make_unique<ChannelRegistration>([weak = std::weak_ptr<Parts>(m_parts), token] {
        if (const auto parts = weak.lock())
            std::erase_if(parts->observers, [token](const auto& entry) { return entry.first == token; });
    });
}

} // namespace plenix::engine::devhost
