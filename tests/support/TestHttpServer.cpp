/*
 * Runs a libsoup server on a free local IPv4 port that records each request and answers it from a
 * per-path handler or from the fallback. serve builds a Request, records it and picks the Answer.
 * It then either responds at once or pauses the message in a Deferred that a timer or releaseHeld
 * answers later. Paused Deferreds stay in deferred_ until the server is destroyed, so the pointers
 * held by their timers and signal handlers remain valid while it lives. Everything happens on the
 * main loop, which waitForRequests pumps.
 */
#include "support/TestHttpServer.h"

#include "foundation/RunLoop.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace test {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

} // namespace

struct TestHttpServer::Impl {
    // Owns the server; the reference is dropped with Impl.
    std::unique_ptr<SoupServer, Unref> server;
};

// A request whose answer waits: for its delay, or until releaseHeld().
struct TestHttpServer::Deferred {
    TestHttpServer* owner = nullptr;
    std::unique_ptr<SoupServerMessage, Unref> message;
    Answer answer;
    // Timeout source id, 0 when none is pending; the timeout callback clears it before answering.
    guint timer = 0;
    // Nonzero only for paused messages, which tells respond it must unpause.
    gulong finishedHandler = 0;
    gulong disconnectedHandler = 0;
    bool done = false; // answered, or its connection went away
};

std::string TestHttpServer::Request::target() const
{
    // "/a" with query "x=1" gives "/a?x=1"; with no query the path alone, and an empty but present
    // query gives "/a?".
    return query ? path + "?" + *query : path;
}

std::string TestHttpServer::Request::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

TestHttpServer::TestHttpServer()
    : impl_(std::make_unique<Impl>())
{
    // Paths with no handler get 404 unless setFallback replaces this.
    fallback_ = [](const Request&) { return Answer{404, "not found", "text/plain"}; };
    impl_->server.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
    soup_server_add_handler(
        impl_->server.get(), nullptr,
        [](SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self) {
            // A C callback cannot be a member function, so this forwards to onRequest with the
            // server object as user data.
            onRequest(server, message, path, query, self);
        },
        this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port; failure throws rather than leaving a server that
    // is not listening.
    if (!soup_server_listen_local(impl_->server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string why = error ? error->message : "listen failed";
        g_clear_error(&error);
        throw std::runtime_error("TestHttpServer: " + why);
    }
    GSList* uris = soup_server_get_uris(impl_->server.get());
    // Port of the first listed URI; with none listed, port_ keeps its prior value.
    if (uris)
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestHttpServer::~TestHttpServer()
{
    // Pending timers and both signal handlers hold raw Deferred pointers, so they are removed
    // before deferred_ frees those objects.
    for (auto& deferred : deferred_) {
        if (deferred->timer)
            g_source_remove(deferred->timer);
        g_signal_handler_disconnect(deferred->message.get(), deferred->finishedHandler);
        g_signal_handler_disconnect(deferred->message.get(), deferred->disconnectedHandler);
    }
    // Disconnecting first ends the connections, so no new requests reach serve during the rest of
    // destruction.
    soup_server_disconnect(impl_->server.get());
    deferred_.clear();
}

std::string TestHttpServer::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestHttpServer::on(const std::string& path, Answer answer)
{
    // Each request gets a copy of the same Answer.
    handlers_[path] = [answer](const Request&) { return answer; };
}

void TestHttpServer::on(const std::string& path, Handler handler)
{
    handlers_[path] = std::move(handler);
}

void TestHttpServer::setFallback(Answer answer)
{
    fallback_ = [answer](const Request&) { return answer; };
}

std::vector<TestHttpServer::Request> TestHttpServer::requestsTo(const std::string& path) const
{
    std::vector<Request> out;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
                 [&](const Request& r) { return r.path == path; });
    return out;
}

bool TestHttpServer::waitForRequests(std::size_t count, tk::Seconds realTimeout)
{
    // Counts every recorded request, whatever its path.
    return tk::RunLoop::main().runUntil([&] { return requests_.size() >= count; }, realTimeout);
}

std::size_t TestHttpServer::heldCount() const
{
    return static_cast<std::size_t>(std::count_if(deferred_.begin(), deferred_.end(), [](const auto& d) {
        // Answers still waiting for releaseHeld; delayed ones and those already over are not
        // counted.
        return !d->done && d->answer.hold;
    }));
}

void TestHttpServer::releaseHeld()
{
    // From now on serve clears hold on new answers too, so nothing is held after a release; then
    // each held request still waiting is answered.
    released_ = true;
    for (auto& deferred : deferred_)
        if (!deferred->done && deferred->answer.hold)
            respond(*deferred);
}

void TestHttpServer::onRequest(void*, void* message, const char*, void*, void* self)
{
    static_cast<TestHttpServer*>(self)->serve(message);
}

void TestHttpServer::serve(void* raw)
{
    auto* message = static_cast<SoupServerMessage*>(raw);
    Request request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    // The request is keyed below by this path alone; the query is kept apart.
    request.path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer headers) {
            (*static_cast<std::map<std::string, std::string>*>(headers))[name] = value;
        },
        &request.headers);
    // Flattening joins the body's chunks into one buffer; an empty body leaves request.body empty.
    if (GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message))) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        if (data)
            request.body.assign(data, size);
        g_bytes_unref(body);
    }
    // Recorded before the handler runs, so waitForRequests and requestsTo already see it.
    requests_.push_back(request);

    auto it = handlers_.find(request.path);
    // Exact path match only: "/a/" and "/a" are different keys.
    Answer answer = it != handlers_.end() ? it->second(request) : fallback_(request);

    auto deferred = std::make_unique<Deferred>();
    deferred->owner = this;
    deferred->message.reset(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    deferred->answer = std::move(answer);
    if (released_)
        deferred->answer.hold = false;
    // Answered at once: finishedHandler stays 0, so respond does not unpause, and the Deferred is
    // freed on return.
    if (!deferred->answer.hold && deferred->answer.delay <= 0) {
        respond(*deferred);
        return;
    }
    // Pausing keeps the connection open with no response until respond unpauses it.
    soup_server_message_pause(message);
    // Marks the request done when it finishes or its client disconnects, so neither the timer nor
    // releaseHeld answers a message that is over.
    auto gone = +[](SoupServerMessage*, gpointer d) { static_cast<Deferred*>(d)->done = true; };
    deferred->finishedHandler = g_signal_connect(message, "finished", G_CALLBACK(gone), deferred.get());
    deferred->disconnectedHandler = g_signal_connect(message, "disconnected", G_CALLBACK(gone), deferred.get());
    if (!deferred->answer.hold) {
        // Delay in seconds rounded up to whole milliseconds: 0.0015 gives 2.
        auto ms = static_cast<guint>(std::ceil(deferred->answer.delay * 1000));
        deferred->timer = g_timeout_add(
            ms,
            [](gpointer d) -> gboolean {
                auto* self = static_cast<Deferred*>(d);
                self->timer = 0;
                if (!self->done)
                    self->owner->respond(*self);
                return G_SOURCE_REMOVE;
            },
            deferred.get());
    }
    deferred_.push_back(std::move(deferred));
}

void TestHttpServer::respond(Deferred& deferred)
{
    SoupServerMessage* message = deferred.message.get();
    // Only messages that went through the pausing path have handlers connected, so this tells
    // whether to unpause.
    const bool paused = deferred.finishedHandler != 0;
    // Set first so that releaseHeld, the timer and heldCount all treat this request as answered
    // from here on.
    deferred.done = true;
    soup_server_message_set_status(message, static_cast<guint>(deferred.answer.status), nullptr);
    // The body is copied, so the Answer may change or go away afterwards.
    soup_server_message_set_response(message, deferred.answer.contentType.c_str(), SOUP_MEMORY_COPY,
                                     deferred.answer.body.data(), deferred.answer.body.size());
    if (paused)
        soup_server_message_unpause(message);
}

} // namespace test
