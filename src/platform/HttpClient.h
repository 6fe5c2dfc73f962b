#pragma once

#include "foundation/Clock.h"
#include "platform/GObjectPtr.h"
#include "platform/HttpError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;
typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GInputStream GInputStream;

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
// A request goes out once. libsoup would send an idempotent request again,
// unasked, when a kept-alive connection it reused closes before any answer;
// here every request has a connection of its own, so such a close is a
// Kind::Transport failure reported to the caller, never a second request.
//
// An answer's body is read as it comes, decoded (gzip and deflate included),
// and never beyond maxBodySize bytes: past that the transfer stops and the
// request fails with Kind::TooLarge, so no answer can take more memory than
// that, however small it was on the wire.
//
// Time-outs are idle time-outs: the request fails with Kind::TimedOut when no
// data moves on its connection for that long. libsoup keeps the time-out per
// session, so the client keeps one session per distinct time-out (in whole
// seconds, rounded up); requests with equal time-outs share connections.
class HttpClient {
public:
    // Query parameters and form fields, by name. Sorted by name (byte order)
    // when they go out, so the wire form never depends on insertion order.
    using Params = std::map<std::string, std::string>;
    // (body, error): exactly one of the two is set.
    using Completion = std::function<void(std::optional<std::string> body, std::optional<HttpError> error)>;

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
    void get(const std::string& url, const Params& params, tk::Seconds timeout, Completion completion);
    void get(const std::string& url, Completion completion);

    // POST `fields` as "application/x-www-form-urlencoded" (see formBody).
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

    struct Pending {
        GObjectPtr<SoupMessage> message;
        GObjectPtr<GCancellable> cancellable;
        GObjectPtr<GInputStream> stream; // the body being read, once the head is in
        std::string body;                // what has been read of it
        Completion completion;
        bool starting = true; // the call that started it is still on the stack
    };

    void start(const char* method, const std::string& url, tk::Seconds timeout, std::optional<std::string> formBody,
               Completion completion);
    SoupSession* sessionFor(unsigned timeoutSeconds);
    void finish(std::uint64_t id, std::optional<std::string> body, std::optional<HttpError> error);
    void readMore(std::uint64_t id, Pending& pending);
    static void onSent(GObject* source, GAsyncResult* result, gpointer data);
    static void onRead(GObject* source, GAsyncResult* result, gpointer data);

    std::map<unsigned, GObjectPtr<SoupSession>> sessions_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t nextId_ = 1;
};
