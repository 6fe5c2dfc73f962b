/*
 * Runs every HTTP request of the app through one libsoup session on the main context. Each request
 * gets an id and a Pending entry in pending_. libsoup callbacks and signal handlers get only that
 * id as their data and look the entry up through liveClient, so one that comes after its request
 * ended, or after the client is gone, finds nothing and does nothing. start() checks and rebuilds
 * the URL and sends the request. onSent() judges the answer's head, then readMore() and onRead()
 * take the body chunk by chunk until an empty read. noteActivity() starts and feeds the idle
 * timer, and finish() is the one way out: it removes the entry, stops the transfer and calls the
 * completion.
 */
#include "platform/HttpClient.h"

#include "foundation/RunLoop.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Set by the constructor and cleared by the destructor; the static callbacks reach the client only
// through it.
HttpClient* liveClient = nullptr; // null once the process-wide client is gone

constexpr auto kRequestURIFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Characters that may stand in a URL as they are (RFC 3986), "%" included.
bool isURLCharacter(unsigned char c)
{
    // The c != 0 test is needed because strchr also matches the terminating NUL, which would let a
    // NUL byte pass.
    return g_ascii_isalnum(c) || (c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c));
}

// The GUri that puts `url` on the wire unchanged. GLib's parser normalises
// the path and query ("%41" to "A", lower-case hex to upper, dot segments
// removed), so the URL is split here and only the authority goes through it;
// the path and query are handed to libsoup as they stand.
GUriPtr requestURI(const std::string& url, std::string& why)
{
    for (std::size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (!isURLCharacter(c)) {
            why = "character not allowed in a URL";
            return nullptr;
        }
        if (c == '%' && (i + 2 >= url.size() || !g_ascii_isxdigit(url[i + 1]) || !g_ascii_isxdigit(url[i + 2]))) {
            why = "\"%\" not followed by two hex digits";
            return nullptr;
        }
    }
    // The first colon must be followed by "//", so "mailto:x" and "host:80/x" are refused here.
    const auto colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) {
        why = "not an absolute URL";
        return nullptr;
    }
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return static_cast<char>(g_ascii_tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        why = "not an http or https URL";
        return nullptr;
    }
    const std::size_t authorityStart = colon + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    const std::size_t fragment = std::min(url.find('#', authorityEnd), url.size());
    std::size_t question = url.find('?', authorityEnd);
    // A "?" after "#" belongs to the fragment, so the URL then has no query.
    if (question > fragment)
        question = std::string::npos;
    const std::size_t pathEnd = question == std::string::npos ? fragment : question;
    // "http://host?q" asks for "/?q".
    const std::string path = pathEnd > authorityEnd ? url.substr(authorityEnd, pathEnd - authorityEnd) : std::string(1, '/');
    std::optional<std::string> query;
    if (question != std::string::npos)
        query = url.substr(question + 1, fragment - question - 1);

    std::string origin = scheme;
    // Only the scheme and authority go through g_uri_parse.
    origin.append("://").append(url, authorityStart, authorityEnd - authorityStart);
    GError* rawError = nullptr;
    GUriPtr parsed(g_uri_parse(origin.c_str(), kRequestURIFlags, &rawError));
    GErrorPtr error(rawError);
    if (!parsed) {
        why = error ? error->message : "invalid host";
        return nullptr;
    }
    const char* host = g_uri_get_host(parsed.get());
    if (!host || !*host) {
        why = "no host";
        return nullptr;
    }
    // User, password, host and port come from the parsed authority, while the path and query are
    // the raw substrings. No fragment is passed, so it never goes out.
    return GUriPtr(g_uri_build_with_user(kRequestURIFlags, scheme.c_str(), g_uri_get_user(parsed.get()),
                                         g_uri_get_password(parsed.get()), nullptr, host, g_uri_get_port(parsed.get()),
                                         path.c_str(), query ? query->c_str() : nullptr, nullptr));
}

// Bytes asked for per read of an answer's body.
constexpr gsize kReadChunk = 64 * 1024;

// A cancelled cancellable (cancelAll, or finish after an error) gives Cancelled.
HttpError::Kind errorKind(const GError* error)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return HttpError::Kind::Cancelled;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return HttpError::Kind::TimedOut;
    return HttpError::Kind::Transport;
}

// Built from maxBodySize, so the message names the same limit that onSent and onRead enforce.
HttpError tooLarge()
{
    return HttpError{HttpError::Kind::TooLarge, 0,
                     "the answer is larger than " + std::to_string(HttpClient::maxBodySize) + " bytes"};
}

// Closes a body stream without reading the rest of it. A plain close would
// first read the body to its end, however long, to keep the connection; with
// a cancelled cancellable it gives the connection up at once instead.
void closeUnread(GInputStream* stream, GCancellable* cancelled = nullptr)
{
    // When no cancellable is given, a new one is cancelled up front so that the close gives the
    // connection up; it is released when the function returns.
    GObjectPtr<GCancellable> own;
    if (!cancelled) {
        own.reset(g_cancellable_new());
        g_cancellable_cancel(own.get());
        cancelled = own.get();
    }
    g_input_stream_close(stream, cancelled, nullptr);
}

// Worked examples: 0, a negative value or NaN becomes 60 s, which is 60,000,000 µs, and 1.5 s
// becomes 1,500,000 µs. The cap of one week keeps the value, and the milliseconds later taken from
// it, within range.
std::int64_t idleLimitMicroseconds(tk::Seconds timeout)
{
    if (!std::isfinite(timeout) || timeout <= 0)
        timeout = HttpClient::defaultTimeout;
    return static_cast<std::int64_t>(std::ceil(std::min(timeout, 7 * 24 * 3600.0) * G_USEC_PER_SEC));
}

// The id itself is passed as callback data, not a pointer to its Pending, so a late callback can
// do no more than look up an id.
gpointer asData(std::uint64_t id)
{
    return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id));
}

std::uint64_t idOf(gpointer data)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
}

} // namespace

// A function-local static: built on the first call and destroyed at process exit.
HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

HttpClient::HttpClient()
{
    liveClient = this;
}

HttpClient::~HttpClient()
{
    // At exit: answers that libsoup delivers while its sessions shut down must
    // find no client, and nobody is left to hear them.
    liveClient = nullptr;
    // Entries are cancelled and their streams closed unread; clearing the map then drops their
    // completions without calling them.
    for (auto& [id, pending] : pending_) {
        g_cancellable_cancel(pending.cancellable.get());
        if (pending.stream)
            closeUnread(pending.stream.get(), pending.cancellable.get());
    }
    pending_.clear();
    // The session is released only after every entry, with its message and stream, is gone.
    session_.reset();
}

// Destroying the source detaches it from its context, so its callback never runs again; the unref
// drops the reference that g_timeout_source_new returned.
void HttpClient::GSourceDestroy::operator()(GSource* source) const
{
    g_source_destroy(source);
    g_source_unref(source);
}

void HttpClient::get(const std::string& url, const Params& params, tk::Seconds timeout, Effects effects,
                     Completion completion)
{
    start(SOUP_METHOD_GET, urlWithParams(url, params), timeout, effects, std::nullopt, std::move(completion));
}

void HttpClient::get(const std::string& url, const Params& params, tk::Seconds timeout, Completion completion)
{
    get(url, params, timeout, Effects::None, std::move(completion));
}

void HttpClient::get(const std::string& url, Completion completion)
{
    get(url, {}, defaultTimeout, std::move(completion));
}

void HttpClient::postForm(const std::string& url, const Params& fields, tk::Seconds timeout, Completion completion)
{
    // Always SideEffects, and the fields travel as the request body, not in the URL.
    start(SOUP_METHOD_POST, url, timeout, Effects::SideEffects, formBody(fields), std::move(completion));
}

SoupSession* HttpClient::session()
{
    // One session, so that every read-only GET to a host shares its
    // kept-alive connections. Its own socket time-out stays off: time-outs
    // are per request (armIdleTimer).
    if (!session_) {
        // A timeout of 0 turns the session's own time-out off. With 6 connections per host, the
        // total limit is 24.
        session_.reset(soup_session_new_with_options("timeout", 0u, "max-conns-per-host", maxConnectionsPerHost,
                                                     "max-conns", maxConnectionsPerHost * 4, nullptr));
    }
    return session_.get();
}

void HttpClient::start(const char* method, const std::string& url, tk::Seconds timeout, Effects effects,
                       std::optional<std::string> body, Completion completion)
{
    // Filled in by requestURI. If soup_message_new_from_uri refuses a URI that passed, it stays
    // empty and the message falls back to "invalid URL".
    std::string why;
    GUriPtr uri = requestURI(url, why);
    GObjectPtr<SoupMessage> message(uri ? soup_message_new_from_uri(method, uri.get()) : nullptr);
    if (!message) {
        HttpError error{HttpError::Kind::BadURL, 0, why.empty() ? "invalid URL" : why};
        // Posted rather than called, so even a bad URL never completes inside get() or postForm().
        tk::RunLoop::main().post([completion = std::move(completion), error] { completion(std::nullopt, error); });
        return;
    }
    if (body) {
        GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
        soup_message_set_request_body_from_bytes(message.get(), "application/x-www-form-urlencoded", bytes.get());
    }
    // libsoup sends a request again, on its own, only when a reused
    // connection closed under it; a fresh connection is never a reused one,
    // so a request with side effects reaches the server at most once (a
    // statistics request sent twice counts twice).
    if (effects == Effects::SideEffects)
        soup_message_set_flags(message.get(), SOUP_MESSAGE_NEW_CONNECTION);

    // Ids start at 1 and only grow, so a late callback cannot match a newer request.
    const std::uint64_t id = nextId_++;
    // operator[] creates a default entry: starting is true and lastActivity is -1, meaning the
    // idle clock has not started.
    Pending& pending = pending_[id];
    // The entry takes its own reference; the local `message` drops its reference when start
    // returns.
    pending.message = retainObject(message.get());
    pending.cancellable.reset(g_cancellable_new());
    pending.completion = std::move(completion);
    pending.idleLimit = idleLimitMicroseconds(timeout);
    // What shows the request moving, from its connection on.
    const auto touched = +[](SoupMessage*, gpointer data) {
        if (liveClient)
            liveClient->noteActivity(idOf(data));
    };
    // These signals share the (message, data) shape; the next two carry extra arguments and need
    // lambdas of their own.
    for (const char* signal : {"starting", "restarted", "wrote-headers", "wrote-body", "got-informational",
                               "got-headers"})
        g_signal_connect(message.get(), signal, G_CALLBACK(touched), asData(id));
    g_signal_connect(message.get(), "wrote-body-data", G_CALLBACK(+[](SoupMessage*, guint, gpointer data) {
                         if (liveClient)
                             liveClient->noteActivity(idOf(data));
                     }),
                     asData(id));
    g_signal_connect(message.get(), "network-event",
                     G_CALLBACK(+[](SoupMessage*, GSocketClientEvent, GIOStream*, gpointer data) {
                         if (liveClient)
                             liveClient->noteActivity(idOf(data));
                     }),
                     asData(id));
    // One cancellable serves both the send and every body read, so cancelling it stops whichever
    // step is under way.
    soup_session_send_async(session(), message.get(), G_PRIORITY_DEFAULT, pending.cancellable.get(),
                            &HttpClient::onSent, asData(id));
    // libsoup answers from the loop, never from inside the send; should that
    // ever change, finish() still posts the completion while this is set.
    if (auto it = pending_.find(id); it != pending_.end())
        it->second.starting = false;
}

void HttpClient::onSent(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* rawError = nullptr;
    // On failure the stream is null and rawError is set.
    GObjectPtr<GInputStream> stream(soup_session_send_finish(SOUP_SESSION(source), result, &rawError));
    GErrorPtr error(rawError);
    HttpClient* self = liveClient;
    const auto id = idOf(data);
    Pending* found = nullptr;
    if (self) {
        if (auto it = self->pending_.find(id); it != self->pending_.end())
            found = &it->second;
    }
    // The entry is gone because the request was timed out, cancelled or finished, or the client is
    // gone. The stream is closed unread so that libsoup does not drain its body.
    if (!found) {
        if (stream)
            closeUnread(stream.get());
        return;
    }
    Pending& pending = *found;
    // Stored before the error checks so that finish() can close it.
    pending.stream = std::move(stream);
    self->noteActivity(id);

    if (error) {
        self->finish(id, std::nullopt, HttpError{errorKind(error.get()), 0, error->message});
        return;
    }
    SoupMessage* message = pending.message.get();
    const auto status = static_cast<int>(soup_message_get_status(message));
    // Redirects are followed by libsoup, so this is the final status. Example: 404 "Not Found"
    // gives "HTTP 404 Not Found", and finish() closes the body unread.
    if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
        const char* reason = soup_message_get_reason_phrase(message);
        self->finish(id, std::nullopt,
                     HttpError{HttpError::Kind::HttpStatus, status,
                               "HTTP " + std::to_string(status) + (reason && *reason ? std::string(" ") + reason : "")});
        return;
    }
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    // A declared length is refused early only when it frames the body and no Content-Encoding is
    // set, because an encoded body's length is its size on the wire. Example: Content-Length
    // 5,000,000 is above 4,194,304 and fails at once.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        !soup_message_headers_get_one(headers, "Content-Encoding") &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(maxBodySize)) {
        self->finish(id, std::nullopt, tooLarge());
        return;
    }
    // A missing stream is taken as an empty body.
    if (!pending.stream) {
        self->finish(id, std::string(), std::nullopt);
        return;
    }
    self->readMore(id, pending);
}

// Each read asks for up to kReadChunk bytes; onRead continues the loop.
void HttpClient::readMore(std::uint64_t id, Pending& pending)
{
    g_input_stream_read_bytes_async(pending.stream.get(), kReadChunk, G_PRIORITY_DEFAULT, pending.cancellable.get(),
                                    &HttpClient::onRead, asData(id));
}

void HttpClient::noteActivity(std::uint64_t id)
{
    // Signals can still fire after finish() has erased the entry, and those are ignored.
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    Pending& pending = it->second;
    // Only the first activity arms the timer, with the full limit.
    const bool first = pending.lastActivity < 0;
    pending.lastActivity = g_get_monotonic_time();
    // Later activity only moves the mark; the timer looks at it when it fires.
    if (first)
        armIdleTimer(id, pending, pending.idleLimit);
}

void HttpClient::armIdleTimer(std::uint64_t id, Pending& pending, std::int64_t delay)
{
    // Microseconds are rounded up to milliseconds, so 1,500,001 µs becomes 1501 ms; the result is
    // clamped to fit a guint. Resetting idleTimer destroys any earlier source.
    GSource* source = g_timeout_source_new(static_cast<guint>(std::min<std::int64_t>(
        (delay + 999) / 1000, std::numeric_limits<guint>::max())));
    g_source_set_callback(source, &HttpClient::onIdleTimer, asData(id), nullptr);
    g_source_attach(source, tk::RunLoop::main().context());
    pending.idleTimer.reset(source);
}

gboolean HttpClient::onIdleTimer(gpointer data)
{
    HttpClient* self = liveClient;
    if (!self)
        return G_SOURCE_REMOVE;
    const auto id = idOf(data);
    auto it = self->pending_.find(id);
    if (it == self->pending_.end())
        return G_SOURCE_REMOVE;
    Pending& pending = it->second;
    const std::int64_t idle = g_get_monotonic_time() - pending.lastActivity;
    // Activity came since the timer was armed, so it is armed again for the rest. Example: with a
    // limit of 60,000,000 µs and 45,000,000 µs idle, it fires again in 15,000 ms.
    if (idle < pending.idleLimit) {
        // Replacing the timer destroys this source, which then runs no more.
        self->armIdleTimer(id, pending, pending.idleLimit - idle);
        return G_SOURCE_REMOVE;
    }
    // Example: with a 60 s limit the message is "nothing moved for 60000 ms".
    self->finish(id, std::nullopt,
                 HttpError{HttpError::Kind::TimedOut, 0,
                           "nothing moved for " + std::to_string(pending.idleLimit / 1000) + " ms"});
    return G_SOURCE_REMOVE;
}

void HttpClient::onRead(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* rawError = nullptr;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &rawError));
    GErrorPtr error(rawError);
    HttpClient* self = liveClient;
    if (!self)
        return;
    const auto id = idOf(data);
    auto it = self->pending_.find(id);
    if (it == self->pending_.end())
        return;
    Pending& pending = it->second;
    // A cancelled read maps to Kind::Cancelled through errorKind.
    if (error || !bytes) {
        self->finish(id, std::nullopt,
                     HttpError{error ? errorKind(error.get()) : HttpError::Kind::Transport, 0,
                               error ? error->message : "the answer's body could not be read"});
        return;
    }
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // A zero-length read marks the end of the body.
    if (size == 0) {
        std::string body = std::move(pending.body);
        self->finish(id, std::move(body), std::nullopt);
        return;
    }
    // Written as a subtraction so the sum cannot overflow; body.size() never exceeds maxBodySize.
    // Example: with 4,190,000 bytes held, only 4,304 more fit, so a 65,536-byte chunk fails.
    if (size > maxBodySize - pending.body.size()) {
        self->finish(id, std::nullopt, tooLarge());
        return;
    }
    pending.body.append(raw, size);
    // Each chunk counts as activity and only moves the mark.
    self->noteActivity(id);
    self->readMore(id, pending);
}

void HttpClient::finish(std::uint64_t id, std::optional<std::string> body, std::optional<HttpError> error)
{
    // The entry is removed before the completion runs, so a completion that starts requests or
    // calls cancelAll sees no stale entry, and a second finish() for the same id returns at once.
    auto node = pending_.extract(id);
    if (node.empty())
        return;
    // Stopped first so that the timer cannot fire for a request that has ended.
    node.mapped().idleTimer.reset();
    if (error) {
        // Stop the transfer where it is (or the wait for its answer): nothing
        // more is read, and the connection goes.
        g_cancellable_cancel(node.mapped().cancellable.get());
        if (GInputStream* stream = node.mapped().stream.get())
            closeUnread(stream, node.mapped().cancellable.get());
    } else if (GInputStream* stream = node.mapped().stream.get()) {
        g_input_stream_close(stream, nullptr, nullptr); // at its end: nothing left to read
    }
    Completion completion = std::move(node.mapped().completion);
    // An empty completion makes the request end silently.
    if (!completion)
        return;
    // Still inside start(), so the call is posted to keep the rule that completion never runs
    // inside the starting call.
    if (node.mapped().starting) {
        tk::RunLoop::main().post([completion = std::move(completion), body = std::move(body),
                                  error = std::move(error)] { completion(body, error); });
        return;
    }
    completion(std::move(body), std::move(error));
}

void HttpClient::cancelAll()
{
    // Cancelling may answer at once and so change pending_: cancel from a copy.
    std::vector<GObjectPtr<GCancellable>> cancellables;
    // The retained references keep each cancellable alive even if cancelling finishes its request
    // and destroys the entry. Completions then arrive through onSent or onRead, with
    // Kind::Cancelled.
    cancellables.reserve(pending_.size());
    for (auto& [id, pending] : pending_)
        cancellables.push_back(retainObject(pending.cancellable.get()));
    for (auto& cancellable : cancellables)
        g_cancellable_cancel(cancellable.get());
}

// Example: "a b&c" becomes "a%20b%26c", and the UTF-8 byte 0xC3 becomes "%C3".
std::string HttpClient::percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // The high nibble comes first, then the low one.
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string HttpClient::formBody(const Params& fields)
{
    std::string out;
    // std::map iterates in name order; empty fields give an empty string. Example: {"b":"2","a":"x
    // y"} gives "a=x%20y&b=2".
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

std::string HttpClient::urlWithParams(const std::string& url, const Params& params)
{
    if (params.empty())
        return url;
    const std::size_t hash = std::min(url.find('#'), url.size());
    std::string head = url.substr(0, hash);
    head += head.find('?') == std::string::npos ? '?' : '&';
    head += formBody(params);
    return head + url.substr(hash);
}
