/*
 * Long-poll push channel. A device registers to get a token and an empty queue. A listener on that
 * token either drains the queue or waits up to maxWait seconds for something to arrive. A sender
 * holding the secret appends a JSON object to one queue or to every queue. Tokens and queues last
 * as long as the service.
 */
#include "site/PushService.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace site {

namespace {

// Compares without leaking where the first difference is.
bool sameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Four eight-digit hex parts make a 32-character token; part has room for the eight digits and the
// terminator.
std::string newToken()
{
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        g_snprintf(part, sizeof part, "%08x", g_random_int());
        token += part;
    }
    return token;
}

} // namespace

PushService::PushService(std::string secret)
    : secret_(std::move(secret))
{
}

Reply PushService::handle(const Request& request)
{
    // request.path must be at least as long as prefix, or substr throws std::out_of_range.
    const std::string_view rest = std::string_view(request.path).substr(prefix.size());
    if (rest == "register")
        return Reply::now(request.method == "POST" ? registerDevice(request) : Response::error(405, "registration takes POST"));
    if (rest == "listen") {
        if (request.method != "GET")
            return Reply::now(Response::error(405, "listening takes GET"));
        return listen(request);
    }
    if (rest == "send")
        return Reply::now(request.method == "POST" ? sendRequest(request) : Response::error(405, "sending takes POST"));
    return Reply::now(Response::error(404, "no such push path: " + request.path));
}

Response PushService::registerDevice(const Request& request)
{
    auto fields = parseQuery(request.body, true);
    auto device = findParam(fields, "device");
    if (!device || device->empty())
        return Response::error(400, "no device");
    // A device that registers again gets its existing token back; only the first registration
    // creates a token and an empty queue.
    auto [it, added] = tokens_.try_emplace(*device, std::string());
    if (added) {
        it->second = newToken();
        queues_[it->second];
    }
    return Response::json({{"token", it->second}});
}

// Moves every queued payload into the answer and leaves the queue empty, so each notification is
// delivered once.
Response PushService::notifications(std::deque<tk::Json>& queue)
{
    tk::Json list = tk::Json::array();
    while (!queue.empty()) {
        list.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    return Response::json({{"notifications", std::move(list)}});
}

Reply PushService::listen(const Request& request)
{
    auto token = request.param("token");
    auto queue = token ? queues_.find(*token) : queues_.end();
    if (queue == queues_.end())
        return Reply::now(Response::error(404, "unknown token"));
    if (!queue->second.empty())
        return Reply::now(notifications(queue->second));
    // The wait value must parse fully as a finite number: 2.5 waits 2.5 seconds, 3s or an empty
    // value keeps defaultWait, and a negative value clamps to 0 and answers at once with an empty
    // list.
    double wait = defaultWait;
    if (auto asked = request.param("wait")) {
        char* end = nullptr;
        double value = g_ascii_strtod(asked->c_str(), &end);
        if (end && *end == '\0' && std::isfinite(value))
            wait = std::clamp(value, 0.0, maxWait);
    }
    Reply reply{Response::json({{"notifications", tk::Json::array()}}), wait, false, {}};
    if (wait <= 0)
        return Reply::now(reply.response);
    // Answers early once something arrives. The servers (and the replies they
    // hold) go before the service, and a token's queue is never removed.
    const std::string key = *token;
    reply.ready = [this, key]() -> std::optional<Response> {
        auto& waiting = queues_[key];
        if (waiting.empty())
            return std::nullopt;
        return notifications(waiting);
    };
    return reply;
}

std::size_t PushService::send(const tk::Json& payload, const std::string& token)
{
    std::size_t count = 0;
    // An empty token broadcasts to every registered queue; the count tells how many queues
    // received the payload.
    for (auto& [each, queue] : queues_)
        if (token.empty() || each == token) {
            queue.push_back(payload);
            ++count;
        }
    return count;
}

Response PushService::sendRequest(const Request& request)
{
    // An empty secret turns every send away; a missing header is compared as an empty string.
    if (secret_.empty() || !sameSecret(request.header("X-Push-Secret").value_or(""), secret_))
        return Response::error(403, "wrong push secret");
    const std::optional<tk::Json> payload = tk::parseJson(request.body);
    if (!payload || !payload->is_object())
        return Response::error(400, "the payload must be a JSON object");
    std::string token = request.param("token").value_or("");
    if (!token.empty() && !queues_.contains(token))
        return Response::error(404, "unknown token");
    return Response::json({{"queued", send(*payload, token)}});
}

} // namespace site
