/*
 * httpRequest builds a session and a message, sends it with send_and_read_async and spins the main
 * RunLoop until the callback marks it done. It then copies the body, status, Content-Type and
 * Location into an HttpAnswer. Any failure before the body arrives leaves status 0. httpGet is the
 * GET form with no body or headers.
 */
#pragma once

#include "foundation/RunLoop.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A plain libsoup client for tests that talk to the site: one request,
// awaited on the main loop, redirects not followed.
namespace test {

struct HttpAnswer {
    unsigned status = 0; // 0: no answer (transport error or time-out)
    std::string body;
    std::string contentType;
    std::string location;
};

inline HttpAnswer httpRequest(const std::string& method, const std::string& url, const std::string& contentType = {},
    const std::string& body = {}, double timeoutSeconds = 5,
    const std::vector<std::pair<std::string, std::string>>& requestHeaders = {})
{
    HttpAnswer answer;
    std::unique_ptr<SoupSession, decltype(&g_object_unref)> session(soup_session_new(), &g_object_unref);
    // The cast truncates to whole seconds, so 2.7 becomes 2.
    soup_session_set_timeout(session.get(), static_cast<guint>(timeoutSeconds));
    SoupMessage* raw = soup_message_new(method.c_str(), url.c_str());
    // soup_message_new gives null for a URL it cannot parse; the answer keeps status 0.
    if (!raw)
        return answer;
    std::unique_ptr<SoupMessage, decltype(&g_object_unref)> msg(raw, &g_object_unref);
    soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    for (const auto& [name, value] : requestHeaders)
        soup_message_headers_append(soup_message_get_request_headers(msg.get()), name.c_str(), value.c_str());
    // The body is attached only when a content type is given; a body without one is not sent.
    if (!contentType.empty()) {
        GBytes* bytes = g_bytes_new(body.data(), body.size());
        soup_message_set_request_body_from_bytes(msg.get(), contentType.c_str(), bytes);
        // The message keeps its own reference to the bytes, so this one is dropped.
        g_bytes_unref(bytes);
    }

    struct State {
        bool done = false;
        GBytes* bytes = nullptr;
    } state;
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), &g_object_unref);
    soup_session_send_and_read_async(session.get(), msg.get(), G_PRIORITY_DEFAULT, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            s->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
            s->done = true;
        },
        &state);
    // Waits the timeout plus 5 seconds, so the session's own timeout can fire first.
    if (!tk::RunLoop::main().runUntil([&] { return state.done; }, timeoutSeconds + 5)) {
        // The callback writes into `state`: it must have run before we leave.
        g_cancellable_cancel(cancellable.get());
        // Allows up to 60 seconds for the cancellation to reach the callback.
        tk::RunLoop::main().runUntil([&] { return state.done; }, 60);
    }
    // Null bytes mean a transport error, time-out or cancellation; the status is then not read.
    if (!state.bytes)
        return answer;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(state.bytes, &size));
    answer.body.assign(data ? data : "", size);
    g_bytes_unref(state.bytes);
    answer.status = soup_message_get_status(msg.get());
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
    if (const char* type = soup_message_headers_get_one(headers, "Content-Type"))
        answer.contentType = type;
    if (const char* location = soup_message_headers_get_one(headers, "Location"))
        answer.location = location;
    return answer;
}

inline HttpAnswer httpGet(const std::string& url, double timeoutSeconds = 5)
{
    return httpRequest("GET", url, {}, {}, timeoutSeconds);
}

} // namespace test
