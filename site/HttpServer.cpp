/*
 * Bridges libsoup and the site's Handler. onRequest copies each message into a Request and then
 * either answers at once or parks the message in a Held record in held_. A parked message is
 * paused and tied to a delay timer, a ready poll and a socket watch, each optional, plus handlers
 * for the finished and disconnected signals. Whichever of onDue, onReadyPoll, onSocket or onGone
 * fires first answers or abandons the message and calls release, which tears down the rest; the
 * destructor does the same for whatever is still held.
 */
#include "site/HttpServer.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <gio/gio.h>
#include <sys/socket.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <optional>

namespace site {

// Its address is the user data of its sources and signal handlers, so it must stay in held_ until
// release erases it.
struct HttpServer::Held {
    HttpServer* owner = nullptr;
    SoupServerMessage* msg = nullptr; // one reference of ours
    Response response;
    std::function<std::optional<Response>()> ready;
    // Null when unused: a silent reply has no timer or readyPoll, a reply without ready has no
    // readyPoll, and a message without a socket has no watch.
    GSource* timer = nullptr;
    GSource* readyPoll = nullptr;
    GSource* watch = nullptr;
    gulong finishedHandler = 0;
    gulong disconnectedHandler = 0;
};

void HttpServer::ServerUnref::operator()(SoupServer* s) const
{
    g_object_unref(s);
}

HttpServer::HttpServer(Handler handler)
    : handler_(std::move(handler))
    , server_(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "server-header", "newsreader-site ", nullptr)))
{
    soup_server_add_handler(server_.get(), nullptr, &HttpServer::onRequest,
        this, nullptr);
}

namespace {

// Destroys the source, drops our reference and clears the pointer, so a second call, or a call on
// a null source, does nothing.
void dropSource(GSource*& source)
{
    if (source) {
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
}

} // namespace

// Handlers are cut before soup_server_disconnect so that messages it ends cannot reach onGone for
// Held records freed here; our message references are dropped only after that.
HttpServer::~HttpServer()
{
    for (auto& held : held_) {
        dropSource(held->timer);
        dropSource(held->readyPoll);
        dropSource(held->watch);
        g_signal_handler_disconnect(held->msg, held->finishedHandler);
        g_signal_handler_disconnect(held->msg, held->disconnectedHandler);
    }
    soup_server_disconnect(server_.get());
    for (auto& held : held_)
        g_object_unref(held->msg);
    held_.clear();
}

// With port 0 the chosen port is read back from the first URI the server reports, and success
// needs that port to be non-zero.
bool HttpServer::listen(unsigned port, std::string* error)
{
    GError* err = nullptr;
    if (!soup_server_listen_local(server_.get(), port, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
        if (error)
            *error = err ? err->message : "cannot listen";
        g_clear_error(&err);
        return false;
    }
    GSList* uris = soup_server_get_uris(server_.get());
    if (uris)
        port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port_ != 0;
}

std::string HttpServer::address() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Any exception from the handler becomes a 500 reply whose error text is the exception message, or
// internal error for anything not derived from std::exception.
void HttpServer::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, void* self)
{
    auto* server = static_cast<HttpServer*>(self);
    Request request;
    request.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    request.path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.rawQuery = query;
    request.params = parseQuery(request.rawQuery, true);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    if (const char* type = soup_message_headers_get_one(headers, "Content-Type"))
        request.contentType = type;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
            static_cast<Request*>(out)->headers.emplace_back(name, value);
        },
        &request);
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    if (data)
        request.body.assign(data, size);
    g_bytes_unref(body);

    Reply reply;
    try {
        reply = server->handler_(request);
    } catch (const std::exception& e) {
        reply = Reply::now(Response::error(500, e.what()));
    } catch (...) {
        reply = Reply::now(Response::error(500, "internal error"));
    }

    // A reply that is neither silent nor delayed is answered straight away; the message is never
    // paused and no Held is made.
    if (!reply.silent && reply.delay <= 0) {
        server->answer(msg, reply.response);
        return;
    }

    auto held = std::make_unique<Held>();
    held->owner = server;
    held->msg = static_cast<SoupServerMessage*>(g_object_ref(msg));
    held->response = std::move(reply.response);
    held->finishedHandler = g_signal_connect(msg, "finished", G_CALLBACK(&HttpServer::onGone), held.get());
    held->disconnectedHandler = g_signal_connect(msg, "disconnected", G_CALLBACK(&HttpServer::onGone), held.get());
    GMainContext* context = g_main_context_ref_thread_default();
    if (!reply.silent) {
        // The delay is cut to whole milliseconds: 1.5 gives 1500, while 0.0004 gives 0, which
        // fires on the next loop iteration.
        held->timer = g_timeout_source_new(static_cast<guint>(reply.delay * 1000));
        g_source_set_callback(held->timer, &HttpServer::onDue, held.get(), nullptr);
        g_source_attach(held->timer, context);
        if (reply.ready) {
            held->ready = std::move(reply.ready);
            // A 50 ms poll runs beside the delay timer, and whichever produces an answer first
            // wins.
            held->readyPoll = g_timeout_source_new(static_cast<guint>(Reply::readyInterval * 1000));
            g_source_set_callback(held->readyPoll, &HttpServer::onReadyPoll, held.get(), nullptr);
            g_source_attach(held->readyPoll, context);
        }
    }
    // A silent reply gets only this watch, so without a socket it stays held until a signal or the
    // destructor ends it.
    if (GSocket* socket = soup_server_message_get_socket(msg)) {
        held->watch = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
        GSocketSourceFunc ready = [](GSocket* s, GIOCondition condition, gpointer h) -> gboolean {
            return HttpServer::onSocket(s, condition, h);
        };
        g_source_set_callback(held->watch, G_SOURCE_FUNC(ready), held.get(), nullptr);
        g_source_attach(held->watch, context);
    }
    g_main_context_unref(context);
    soup_server_message_pause(msg);
    server->held_.push_back(std::move(held));
}

// Handlers are cut before unpausing so that signals emitted as the message goes on cannot call
// onGone on a Held that release frees below.
int HttpServer::onDue(void* data)
{
    auto* held = static_cast<Held*>(data);
    HttpServer* server = held->owner;
    SoupServerMessage* msg = held->msg;
    g_signal_handler_disconnect(msg, held->finishedHandler);
    g_signal_handler_disconnect(msg, held->disconnectedHandler);
    held->finishedHandler = held->disconnectedHandler = 0;
    server->answer(msg, held->response);
    soup_server_message_unpause(msg);
    server->release(held);
    return G_SOURCE_REMOVE;
}

int HttpServer::onReadyPoll(void* data)
{
    auto* held = static_cast<Held*>(data);
    std::optional<Response> early = held->ready();
    if (!early)
        return G_SOURCE_CONTINUE;
    held->response = std::move(*early);
    // onDue releases the held reply, this source with it.
    g_source_unref(held->readyPoll);
    held->readyPoll = nullptr;
    onDue(held);
    return G_SOURCE_REMOVE;
}

// Either signal may come, so both handlers are cut to keep the other from running on the Held that
// release frees.
void HttpServer::onGone(SoupServerMessage*, void* data)
{
    auto* held = static_cast<Held*>(data);
    g_signal_handler_disconnect(held->msg, held->finishedHandler);
    g_signal_handler_disconnect(held->msg, held->disconnectedHandler);
    held->finishedHandler = held->disconnectedHandler = 0;
    held->owner->release(held);
}

// Peeks one byte without consuming it, so libsoup later reads the stream unchanged. A count of 0,
// a real error, or HUP or ERR means the client left; EAGAIN with neither of those means nothing
// happened.
int HttpServer::onSocket(GSocket* socket, unsigned condition, void* data)
{
    auto* held = static_cast<Held*>(data);
    char byte = 0;
    const auto received = recv(g_socket_get_fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (received > 0) {
        // The client sent more instead of closing; libsoup reads it once the message goes on.
        g_source_unref(held->watch);
        // Returning G_SOURCE_REMOVE removes this source, and with the pointer cleared release
        // skips it; the message then waits for its timer or a signal.
        held->watch = nullptr;
        return G_SOURCE_REMOVE;
    }
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !(condition & (G_IO_HUP | G_IO_ERR)))
        return G_SOURCE_CONTINUE;
    // The client is gone. Letting the message go on makes libsoup find the
    // closed connection and clean it up.
    onDue(held);
    return G_SOURCE_REMOVE;
}

// Stops the remaining sources, drops our message reference and erases the record, which frees
// held.
void HttpServer::release(Held* held)
{
    dropSource(held->timer);
    dropSource(held->readyPoll);
    dropSource(held->watch);
    g_object_unref(held->msg);
    held_.remove_if([held](const std::unique_ptr<Held>& h) { return h.get() == held; });
}

// SOUP_MEMORY_COPY lets the Response be destroyed afterwards; an empty content type is passed as
// null.
void HttpServer::answer(SoupServerMessage* msg, const Response& response)
{
    soup_server_message_set_status(msg, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    soup_server_message_set_response(msg, response.contentType.empty() ? nullptr : response.contentType.c_str(),
        SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

} // namespace site
