#pragma once

#include "foundation/Clock.h"
#include "platform/GObjectPtr.h"
#include "platform/HttpError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;
typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GInputStream GInputStream;
typedef struct _GSource GSource;

// The app's HTTP client, on libsoup 3 and the GLib main context.
//
// Guarantees, for every request started with get() or postForm():
//  - the completion runs exactly once, on the main thread, and never inside
//    the call that started the request (a URL that does not parse, too);
//  - requests run concurrently; completions come in the order the answers do;
//  - on success (a final status 200-299, after redirects) the completion gets
//    the raw body bytes, whatever the content type, and no error; otherwise it
//    gets no body (the body of an error answer is dropped) and an HttpError.
//
// URLs go out exactly as given: the path and query are put on the request
// line byte for byte, with no re-encoding and no normalisation ("%41" stays
// "%41", "/../" stays, "&" in a path stays). A URL that could not go out that
// way (not absolute http/https, no host, a space, a control or non-ASCII
// byte, one of `"<>\^{|}` and backquote, or "%" without two hex digits) fails
// with HttpError::Kind::BadURL, as the platform's URL parser refuses it. The
// fragment is never sent.
//
// Connections. A GET is taken to only read: it goes on a kept-alive
// connection to its host, shared with every other such GET (lists, pictures,
// configuration, whatever their time-outs), and libsoup may send it a second
// time, unasked, when a reused connection closes before any answer; reading
// twice is harmless. A request with side effects (a GET marked
// Effects::SideEffects, such as a statistics count, and every POST) goes on a
// connection of its own and out at most once: a close before the answer is a
// Kind::Transport failure reported to the caller, never a second request.
//
// An answer's body is read as it comes, decoded (gzip and deflate included),
// and never beyond maxBodySize bytes: past that the transfer stops and the
// request fails with Kind::TooLarge, so no answer can take more memory than
// that, however small it was on the wire.
//
// Time-outs are idle time-outs, each request its own: the request fails with
// Kind::TimedOut when nothing moves for it for that long (connecting, sending,
// the answer's head, any part of its body). The clock starts once it has a
// connection or starts opening one, so time spent queued behind
// maxConnectionsPerHost busy connections does not count.
class HttpClient {
public:
    // Query parameters and form fields, by name. Sorted by name (byte order)
    // when they go out, so the wire form never depends on insertion order.
    using Params = std::map<std::string, std::string>;
    // (body, error): exactly one of the two is set.
    using Completion = std::function<void(std::optional<std::string> body, std::optional<HttpError> error)>;
    // What a GET does on the server besides answering (see Connections above).
    enum class Effects {
        None,        // reads only: a shared kept-alive connection
        SideEffects, // counts or changes something: a connection of its own, sent at most once
    };

    // The idle time-out of requests that set none (the platform's default).
    static constexpr tk::Seconds defaultTimeout = 60;
    // Connections per host that may be open at once; more requests queue.
    static constexpr unsigned maxConnectionsPerHost = 6;
    // The most body bytes (after decoding) an answer may have. Far above any
    // list, record, page or picture the app asks for.
    static constexpr std::size_t maxBodySize = 4 * 1024 * 1024;

    static HttpClient& shared();

    // GET `url`, with `params` appended as a query (see urlWithParams). A
    // timeout of 0 or less, or not finite, means defaultTimeout.
    void get(const std::string& url, const Params& params, tk::Seconds timeout, Effects effects, Completion completion);
    void get(const std::string& url, const Params& params, tk::Seconds timeout, Completion completion);
    void get(const std::string& url, Completion completion);

    // POST `fields` as "application/x-www-form-urlencoded" (see formBody), on
    // a connection of its own.
    void postForm(const std::string& url, const Params& fields, tk::Seconds timeout, Completion completion);

    // Cancels every request in flight; each completion still runs once, later,
    // with Kind::Cancelled (or with its answer, if that was already in).
    void cancelAll();
    std::size_t requestsInFlight() const { return pending_.size(); }

    // Percent-encodes the UTF-8 bytes of `text`, keeping only the RFC 3986
    // unreserved characters (letters, digits, "-", ".", "_", "~"); everything
    // else, space included, becomes "%XX" with upper-case hex. So "&", "=" and
    // "+" inside a value survive the trip.
    static std::string percentEncode(std::string_view text);
    // "k1=v1&k2=v2": names and values percent-encoded, sorted by name.
    static std::string formBody(const Params& fields);
    // `url` with `params` appended: after "&" when the URL already holds a
    // "?", else after "?"; nothing when `params` is empty. A fragment stays at
    // the end.
    static std::string urlWithParams(const std::string& url, const Params& params);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

private:
    HttpClient();

    struct GSourceDestroy {
        void operator()(GSource* source) const;
    };

    struct Pending {
        GObjectPtr<SoupMessage> message;
        GObjectPtr<GCancellable> cancellable;
        GObjectPtr<GInputStream> stream; // the body being read, once the head is in
        std::string body;                // what has been read of it
        Completion completion;
        std::int64_t idleLimit = 0;     // the time-out, in microseconds
        std::int64_t lastActivity = -1; // monotonic microseconds; -1: the clock has not started
        std::unique_ptr<GSource, GSourceDestroy> idleTimer;
        bool starting = true; // the call that started it is still on the stack
    };

    void start(const char* method, const std::string& url, tk::Seconds timeout, Effects effects,
               std::optional<std::string> formBody, Completion completion);
    SoupSession* session();
    void finish(std::uint64_t id, std::optional<std::string> body, std::optional<HttpError> error);
    void readMore(std::uint64_t id, Pending& pending);
    void noteActivity(std::uint64_t id);
    void armIdleTimer(std::uint64_t id, Pending& pending, std::int64_t delay);
    static void onSent(GObject* source, GAsyncResult* result, gpointer data);
    static void onRead(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean onIdleTimer(gpointer data);

    GObjectPtr<SoupSession> session_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextId_ = 1;
};
