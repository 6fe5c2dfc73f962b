/*
 * Tests HttpClient, through its shared instance, against servers on loopback: TestHttpServer for
 * ordinary answers, RawHeadRecorder for the exact bytes of each request line, and ScriptedServer
 * for hand-driven HTTP/1.1 with kept-alive connections, unanswered closes, chunked, paused or
 * oversized bodies. Each request's completion writes into a shared Outcome, and the test runs the
 * main RunLoop until a call lands or a real-time limit passes. The servers answer from GIO
 * callbacks, so they only make progress while the test spins the loop. The fixture's TearDown
 * cancels every request and waits for the in-flight count to reach zero, so one test's answers
 * cannot arrive during the next. The encoding helpers are tested on their own, without any server.
 */
#include "platform/HttpClient.h"

#include "foundation/RunLoop.h"
#include "support/TestHttpServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

namespace {

using test::TestHttpServer;

// What one request's completion delivered; calls counts the completions so a test can check there
// was exactly one, and body and error hold what the last one got.
struct Outcome {
    int calls = 0;
    std::optional<std::string> body;
    std::optional<HttpError> error;
};

// A completion that records what it got; the outcome outlives the request.
HttpClient::Completion recorder(const std::shared_ptr<Outcome>& outcome)
{
    // The lambda holds its own shared_ptr, so the Outcome stays alive for as long as the client
    // keeps the completion, even after the test moves on.
    return [outcome](std::optional<std::string> body, std::optional<HttpError> error) {
        ++outcome->calls;
        outcome->body = std::move(body);
        outcome->error = std::move(error);
    };
}

// Returns false if no completion arrived within realTimeout real seconds; the predicate only needs
// a call count above zero, so a second call is not awaited here.
bool waitFor(const std::shared_ptr<Outcome>& outcome, tk::Seconds realTimeout = 5)
{
    return tk::RunLoop::main().runUntil([&] { return outcome->calls > 0; }, realTimeout);
}

// A port on which nothing listens.
int closedPort()
{
    // Binds an ephemeral port, then closes and frees the listener, so at return the number is
    // known and nothing listens on it.
    GSocketListener* listener = g_socket_listener_new();
    guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
    g_socket_listener_close(listener);
    g_object_unref(listener);
    return port;
}

// Reads the raw head of each request, before any parser sees it, and answers
// 200 "ok". SoupServer normalises the target it reports, so the byte-exact
// checks look here.
class RawHeadRecorder {
public:
    // Listens on a port the system picks; `this` is the signal's user data, so the recorder must
    // outlive the connections it accepts.
    RawHeadRecorder()
    {
        service_ = g_socket_service_new();
        port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
        g_signal_connect(service_, "incoming", G_CALLBACK(&RawHeadRecorder::onIncoming), this);
        g_socket_service_start(service_);
    }
    // Stops accepting and closes the listening socket before dropping the service.
    ~RawHeadRecorder()
    {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
    }
    std::string url(const std::string& pathAndQuery) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
    }
    const std::vector<std::string>& requestLines() const { return lines_; }

private:
    // Heap state for one accepted connection, owned by whichever read is pending on it.
    struct Connection {
        RawHeadRecorder* owner = nullptr;
        GSocketConnection* socket = nullptr;
        std::string head;
        char buffer[1024] = {};
    };

    // Takes its own reference on the socket so it stays usable after the signal handler returns;
    // returning TRUE marks the connection as handled.
    static gboolean onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer self)
    {
        auto connection = std::make_unique<Connection>();
        connection->owner = static_cast<RawHeadRecorder*>(self);
        connection->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
        readMore(connection.release()); // owned by the pending read
        return TRUE;
    }
    static void readMore(Connection* c)
    {
        g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(c->socket)), c->buffer, sizeof c->buffer,
                                  G_PRIORITY_DEFAULT, nullptr, &RawHeadRecorder::onRead, c);
    }
    // Takes back ownership from the finished read; if the head is still incomplete it hands
    // ownership to the next read, otherwise the Connection is freed when this returns.
    static void onRead(GObject* stream, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Connection> c(static_cast<Connection*>(data));
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
        // Zero or a failed read means the client closed or the read failed: the socket is closed
        // without an answer.
        if (n > 0) {
            c->head.append(c->buffer, static_cast<std::size_t>(n));
            // The head ends at the first blank line; until it arrives, keep reading and appending.
            if (c->head.find("\r\n\r\n") == std::string::npos) {
                readMore(c.release());
                return;
            }
            // Only the request line, up to the first CRLF, is kept.
            c->owner->lines_.push_back(c->head.substr(0, c->head.find("\r\n")));
            // Connection: close makes the client open a fresh connection for each request; sizeof
            // answer - 1 leaves out the terminating NUL, so exactly the two body bytes follow.
            static constexpr char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            // A blocking write of the whole answer, then the socket is closed.
            g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c->socket)), answer, sizeof answer - 1,
                                      nullptr, nullptr, nullptr);
        }
        g_io_stream_close(G_IO_STREAM(c->socket), nullptr, nullptr);
        g_object_unref(c->socket);
    }

    GSocketService* service_ = nullptr;
    guint16 port_ = 0;
    std::vector<std::string> lines_;
};


// Speaks HTTP/1.1 by hand, on loopback, for answers TestHttpServer cannot
// give: several requests on one kept-alive connection, a connection closed
// without an answer, a body streamed in chunks for as long as the client
// reads, or with pauses. It counts the connections it accepts and notes which
// one each request came on.
class ScriptedServer {
public:
    // Numbers are given by onRead as each request is parsed, so tests can tell whether a request
    // reused a connection (onConnection above 0) or opened one.
    struct Request {
        int number = 0;       // from 0, over all connections
        int connection = 0;   // from 0, in the order they were accepted
        int onConnection = 0; // from 0: the first request on its connection, the second, ...
        std::string method;
        std::string target;
        std::string body;
    };
    // head is sent first; then chunk(0), chunk(1), ... are sent in order until chunk returns
    // nullopt, after which the connection waits for its next request.
    struct Reply {
        std::string head; // status line and headers, up to and with the blank line
        // The body's chunks, asked for by number until none comes back.
        std::function<std::optional<std::string>(std::size_t)> chunk;
        tk::Seconds gap = 0; // real seconds before each chunk after the first
    };
    // The answer to a request; none closes its connection without answering.
    using Script = std::function<std::optional<Reply>(const Request&)>;

    // 200 with `body`, kept alive.
    static Reply ok(std::string body)
    {
        // For ok("hi") the head carries Content-Length: 2, chunk(0) is "hi" and chunk(1) is
        // nullopt, so the reply ends and the connection stays open.
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
                     [body](std::size_t i) { return i == 0 ? std::optional<std::string>(body) : std::nullopt; }};
    }

    explicit ScriptedServer(Script script)
        : script_(std::move(script))
    {
        service_ = g_socket_service_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(address);
        g_object_unref(loopback);
        g_signal_connect(service_, "incoming", G_CALLBACK(&ScriptedServer::onIncoming), this);
        g_socket_service_start(service_);
    }
    // Order matters: stop accepting, set stopping_ so late callbacks return at once, cancel
    // pending reads and writes, drop pause timers and close sockets, then spin the default context
    // until every started operation has called back, because each callback holds a raw Connection
    // pointer owned by connections_. Only then is the cancellable released and the connections
    // freed.
    ~ScriptedServer()
    {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
        stopping_ = true;
        g_cancellable_cancel(cancellable_);
        for (auto& c : connections_) {
            if (c->pause)
                g_source_remove(c->pause);
            close(c.get());
        }
        // The reads and writes still under way call back into the connections.
        while (inFlight_ > 0)
            g_main_context_iteration(nullptr, TRUE);
        g_object_unref(cancellable_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return static_cast<int>(seen_.size()); }
    const std::vector<Request>& seen() const { return seen_; }
    int connections() const { return static_cast<int>(connections_.size()); }
    std::size_t bodyBytesSent() const { return bodyBytesSent_; }
    // A write failed: the client went away before the body's end.
    bool clientLeftEarly() const { return clientLeftEarly_; }

private:
    // Lives in connections_ until the server is destroyed, even after its socket is closed, so
    // connections() counts every accepted connection.
    struct Connection {
        ScriptedServer* owner = nullptr;
        GSocketConnection* socket = nullptr;
        int index = 0;
        int served = 0; // requests read on it so far
        // Bytes read and not yet taken as a whole request; takeRequest erases what it consumes.
        std::string pending;
        // The bytes of the write under way; kept here because the asynchronous write reads from
        // this buffer until onWritten runs, and only one write per connection is ever pending.
        std::string out;
        std::optional<Reply> reply;
        // Number of the next chunk to ask for; it is reset to 0 before the head is written, so
        // onWritten sees 0 after the head and a positive value after each body chunk.
        std::size_t nextChunk = 0;
        guint pause = 0; // the gap before the next chunk, while it runs
        bool closed = false;
        char buffer[4096] = {};
        // Balances the reference taken in onIncoming.
        ~Connection() { g_object_unref(socket); }
    };

    // index is the number of connections accepted before this one, so the first gets 0.
    static gboolean onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data)
    {
        auto* self = static_cast<ScriptedServer*>(data);
        auto c = std::make_unique<Connection>();
        c->owner = self;
        c->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
        c->index = static_cast<int>(self->connections_.size());
        Connection* raw = c.get();
        self->connections_.push_back(std::move(c));
        readMore(raw);
        return TRUE;
    }
    // Idempotent: closed guards against closing a stream twice when both a read and a reply path
    // reach here.
    static void close(Connection* c)
    {
        if (!c->closed)
            g_io_stream_close(G_IO_STREAM(c->socket), nullptr, nullptr);
        c->closed = true;
    }
    // inFlight_ is raised before the read starts and lowered in onRead, so the destructor knows
    // how many callbacks are still due.
    static void readMore(Connection* c)
    {
        ++c->owner->inFlight_;
        g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(c->socket)), c->buffer, sizeof c->buffer,
                                  G_PRIORITY_DEFAULT, c->owner->cancellable_, &ScriptedServer::onRead, c);
    }
    // The whole request (head, and a body of its Content-Length), once in.
    static std::optional<Request> takeRequest(Connection* c)
    {
        const std::size_t end = c->pending.find("\r\n\r\n");
        if (end == std::string::npos)
            return std::nullopt;
        const std::string head = c->pending.substr(0, end);
        std::size_t length = 0;
        std::string lower(head);
        // Lowercased so the header name matches in any case; the search pattern starts with CRLF,
        // so it never matches inside the request line.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return g_ascii_tolower(ch); });
        if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        // For a head ending at offset `end`, the body starts after the four bytes of the blank
        // line; e.g. end = 40 and length 9 need at least 53 bytes in pending.
        if (c->pending.size() < end + 4 + length)
            return std::nullopt;
        Request request;
        const std::size_t space = head.find(' ');
        request.method = head.substr(0, space);
        // The target is the text between the first and second spaces of the request line.
        request.target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
        request.body = c->pending.substr(end + 4, length);
        // Erasing only what was consumed keeps any bytes of a following request in pending.
        c->pending.erase(0, end + 4 + length);
        return request;
    }
    // inFlight_ is lowered before the stopping_ check so the destructor's wait still finishes when
    // it returns early.
    static void onRead(GObject* stream, GAsyncResult* result, gpointer data)
    {
        auto* c = static_cast<Connection*>(data);
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
        --c->owner->inFlight_;
        if (c->owner->stopping_)
            return;
        // End of stream, a failed or cancelled read, or a connection already closed ends the
        // connection.
        if (n <= 0 || c->closed)
            return close(c);
        c->pending.append(c->buffer, static_cast<std::size_t>(n));
        std::optional<Request> request = takeRequest(c);
        if (!request)
            return readMore(c);
        ScriptedServer* self = c->owner;
        request->number = static_cast<int>(self->seen_.size());
        request->connection = c->index;
        request->onConnection = c->served++;
        self->seen_.push_back(*request);
        // A script that returns nullopt closes the connection unanswered, which is how tests model
        // a kept-alive connection that ran out.
        c->reply = self->script_(*request);
        if (!c->reply)
            return close(c);
        c->nextChunk = 0;
        write(c, c->reply->head);
    }
    // Replaces out, which only happens once the previous write has called back.
    static void write(Connection* c, std::string bytes)
    {
        c->out = std::move(bytes);
        ++c->owner->inFlight_;
        g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(c->socket)), c->out.data(),
                                        c->out.size(), G_PRIORITY_DEFAULT, c->owner->cancellable_,
                                        &ScriptedServer::onWritten, c);
    }
    // A Reply with no chunk function has no body. When chunks run out, the connection goes back to
    // reading, so a following request on it is read only after this body ends.
    static void writeNextChunk(Connection* c)
    {
        std::optional<std::string> next = c->reply->chunk ? c->reply->chunk(c->nextChunk) : std::nullopt;
        ++c->nextChunk;
        if (next)
            return write(c, std::move(*next));
        readMore(c); // kept alive: the next request may come on this connection
    }
    // A failed write sets clientLeftEarly_, which tests read as the client dropping the connection
    // before the body ended.
    static void onWritten(GObject* stream, GAsyncResult* result, gpointer data)
    {
        auto* c = static_cast<Connection*>(data);
        gsize written = 0;
        const bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, &written, nullptr);
        --c->owner->inFlight_;
        if (c->owner->stopping_)
            return;
        if (!ok) {
            c->owner->clientLeftEarly_ = true;
            return close(c);
        }
        // Only body chunks are counted, never the head, so bodyBytesSent() excludes headers but
        // includes any chunked-encoding framing a chunk carries.
        if (c->nextChunk > 0)
            c->owner->bodyBytesSent_ += written;
        // The gap is applied after a body chunk, so the first chunk follows the head at once; gap
        // 0.4 becomes a 400 ms timer.
        if (c->nextChunk > 0 && c->reply->gap > 0) {
            c->pause = g_timeout_add(static_cast<guint>(c->reply->gap * 1000), [](gpointer data) {
                auto* paused = static_cast<Connection*>(data);
                // Cleared before writing so the destructor never removes a source that has already
                // fired.
                paused->pause = 0;
                writeNextChunk(paused);
                return G_SOURCE_REMOVE;
            }, c);
            return;
        }
        writeNextChunk(c);
    }

    Script script_;
    GSocketService* service_ = nullptr;
    // Shared by every read and write, so one cancel in the destructor stops them all.
    GCancellable* cancellable_ = g_cancellable_new();
    guint16 port_ = 0;
    int inFlight_ = 0; // reads and writes started and not yet called back
    bool stopping_ = false;
    std::vector<Request> seen_;
    std::size_t bodyBytesSent_ = 0;
    bool clientLeftEarly_ = false;
    // Owns each Connection; the callbacks only borrow raw pointers into it.
    std::vector<std::unique_ptr<Connection>> connections_;
};

// Gzip of `size` zero bytes.
std::string gzipOfZeros(std::size_t size)
{
    // Level 9 compression of a run of zeros, so a large size compresses to a small body.
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
    // Input is fed from one 1 MiB block of zeros, reused on each pass.
    std::string zeros(1 << 20, '\0');
    std::string out;
    std::vector<char> buffer(1 << 16);
    std::size_t fed = 0;
    for (bool done = false; !done;) {
        // last is set once what remains fits in one block; e.g. for 256 MiB it becomes true when
        // fed reaches 255 MiB, and stays true on any later flushing passes, where take may be 0.
        const bool last = fed + zeros.size() >= size;
        // The converter may read less than `take` when the 64 KiB output buffer fills, so fed
        // advances by what it actually read, not by take.
        const std::size_t take = std::min(zeros.size(), size - fed);
        gsize read = 0, written = 0;
        GConverterResult r = g_converter_convert(G_CONVERTER(compressor), zeros.data(), take, buffer.data(),
                                                 buffer.size(), last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS,
                                                 &read, &written, nullptr);
        out.append(buffer.data(), written);
        fed += read;
        // The loop runs until the compressor reports the stream finished or fails.
        done = r == G_CONVERTER_FINISHED || r == G_CONVERTER_ERROR;
    }
    g_object_unref(compressor);
    return out;
}

// ru_maxrss is a high-water mark, so callers compare it before and after to see how far the peak
// rose.
long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Cancels whatever a test left running and waits up to 5 s for the client to report none in
    // flight, so no completion from this test arrives in the next.
    void TearDown() override
    {
        HttpClient::shared().cancelAll();
        tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 5);
    }
    // A fresh server per test, reached through server.url().
    TestHttpServer server;
};

// Traces: an existing query gets "&previd=1234"; none gets "?"; a bare trailing "?" becomes
// "?&k=v"; with no params the URL, even one with "&" and no "?", is unchanged; params are joined
// in key order (b, a gives a=1&b=2); reserved characters, spaces and non-ASCII are
// percent-encoded; and a fragment stays after the added query.
TEST(HttpClientEncoding, UrlWithParamsJoinsAfterQuestionMarkOrAmpersand)
{
    struct Case {
        std::string url;
        HttpClient::Params params;
        std::string expected;
    } cases[] = {
        {"http://h/open/article/list.json?pagesize=9&ch=hot", {{"previd", "1234"}},
         "http://h/open/article/list.json?pagesize=9&ch=hot&previd=1234"},
        {"http://h/open/article/tag/list.json?&pagesize=1", {{"previd", "7"}},
         "http://h/open/article/tag/list.json?&pagesize=1&previd=7"},
        {"http://h/a", {{"previd", "7"}}, "http://h/a?previd=7"},
        {"http://h/a?", {{"k", "v"}}, "http://h/a?&k=v"},
        {"http://h/open/article/details.json&id=42", {}, "http://h/open/article/details.json&id=42"},
        {"http://h/a?x=1", {}, "http://h/a?x=1"},
        {"http://h/a", {{"b", "2"}, {"a", "1"}}, "http://h/a?a=1&b=2"},
        {"http://h/a", {{"k y", "a&b=c+d/中"}}, "http://h/a?k%20y=a%26b%3Dc%2Bd%2F%E4%B8%AD"},
        {"http://h/a#top", {{"k", "v"}}, "http://h/a?k=v#top"},
    };
    // The URL is streamed on failure so the failing case can be named.
    for (const auto& c : cases)
        EXPECT_EQ(HttpClient::urlWithParams(c.url, c.params), c.expected) << c.url;
}

// Fields come out in key order, and every character outside letters, digits and -_.~ is
// percent-encoded, including !*'().
TEST(HttpClientEncoding, FormBodyKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(HttpClient::formBody({{"version", "1.0.0"}, {"name", "test"}, {"content", "好 a&b=c+d~_-.!*'()"}}),
              "content=%E5%A5%BD%20a%26b%3Dc%2Bd~_-.%21%2A%27%28%29&name=test&version=1.0.0");
    EXPECT_EQ(HttpClient::formBody({}), "");
    // The length-4 constructor keeps the embedded NUL, which is encoded as %00 like the newline.
    EXPECT_EQ(HttpClient::percentEncode(std::string("a\0b\n", 4)), "a%00b%0A");
}

// A body with a NUL and non-text bytes comes back byte for byte, and a 204 gives an empty string,
// not a missing body.
TEST_F(HttpClientTest, SuccessGivesRawBodyOfAnyContentType)
{
    const std::string binary("\x89PNG\0\r\n\xff", 8);
    server.on("/img", TestHttpServer::Answer{200, binary, "image/png"});
    server.on("/empty", TestHttpServer::Answer{204, "", "text/plain"});
    auto img = std::make_shared<Outcome>();
    auto empty = std::make_shared<Outcome>();
    HttpClient::shared().get(server.url("/img"), recorder(img));
    HttpClient::shared().get(server.url("/empty"), recorder(empty));
    ASSERT_TRUE(waitFor(img));
    ASSERT_TRUE(waitFor(empty));
    EXPECT_EQ(img->body, binary);
    EXPECT_FALSE(img->error);
    EXPECT_EQ(empty->body, "");
    EXPECT_FALSE(empty->error);
}

// All requests are started before any is awaited, so they run side by side. Failures carry a kind
// and, only for HttpStatus, the status; the 302 has no Location, so it is reported rather than
// followed.
TEST_F(HttpClientTest, FailuresCarryTheirKindAndNoBody)
{
    server.on("/missing", TestHttpServer::Answer{404, R"({"error":"gone"})"});
    server.on("/broken", TestHttpServer::Answer{500, "oops", "text/plain"});
    server.on("/moved", TestHttpServer::Answer{302, "", "text/plain"}); // no Location: stays a 302
    struct Case {
        std::string url;
        HttpError::Kind kind;
        int status;
    } cases[] = {
        {server.url("/missing"), HttpError::Kind::HttpStatus, 404},
        {server.url("/broken"), HttpError::Kind::HttpStatus, 500},
        {server.url("/moved"), HttpError::Kind::HttpStatus, 302},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/x", HttpError::Kind::Transport, 0},
        {"", HttpError::Kind::BadURL, 0},
        {"not a url", HttpError::Kind::BadURL, 0},
        {"/open/article/list.json", HttpError::Kind::BadURL, 0},
        {"ftp://127.0.0.1/x", HttpError::Kind::BadURL, 0},
        {"http://", HttpError::Kind::BadURL, 0},
        {"http://127.0.0.1:99999/x", HttpError::Kind::BadURL, 0},
        {server.url("/a b"), HttpError::Kind::BadURL, 0},
        {server.url("/a?q=中"), HttpError::Kind::BadURL, 0},
        {server.url("/a?q=%zz"), HttpError::Kind::BadURL, 0},
        {server.url("/a?q=%4"), HttpError::Kind::BadURL, 0},
        {server.url("/a?q={x}"), HttpError::Kind::BadURL, 0},
    };
    // Outcomes are kept in case order so each can be checked against its case afterwards.
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (const auto& c : cases) {
        outcomes.push_back(std::make_shared<Outcome>());
        HttpClient::shared().get(c.url, recorder(outcomes.back()));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        ASSERT_TRUE(waitFor(outcomes[i]));
        EXPECT_EQ(outcomes[i]->calls, 1);
        EXPECT_FALSE(outcomes[i]->body);
        ASSERT_TRUE(outcomes[i]->error);
        EXPECT_EQ(outcomes[i]->error->kind, cases[i].kind) << outcomes[i]->error->message;
        EXPECT_EQ(outcomes[i]->error->status, cases[i].status);
    }
    // Nothing reached the server for a URL it refused.
    EXPECT_EQ(server.requests().size(), 3u);
}

// Each completion, even for a URL refused at once, must not run before get or postForm returns;
// the checks right after each call show it has not yet been called.
TEST_F(HttpClientTest, CompletionRunsOnceAndNeverInsideTheCall)
{
    server.on("/ok", TestHttpServer::Answer{200, "{}"});
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (const std::string& url : {server.url("/ok"), std::string("bad url"),
                                   "http://127.0.0.1:" + std::to_string(closedPort()) + "/"}) {
        outcomes.push_back(std::make_shared<Outcome>());
        HttpClient::shared().get(url, recorder(outcomes.back()));
        EXPECT_EQ(outcomes.back()->calls, 0) << url;
    }
    auto posted = std::make_shared<Outcome>();
    HttpClient::shared().postForm("::", {}, 0, recorder(posted));
    EXPECT_EQ(posted->calls, 0);

    ASSERT_TRUE(tk::RunLoop::main().runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->calls > 0; }); }, 5));
    ASSERT_TRUE(waitFor(posted));
    // Runs the loop 0.2 s more so a second, late call would be seen.
    tk::RunLoop::main().runUntil([] { return false; }, 0.2);
    for (const auto& o : outcomes)
        EXPECT_EQ(o->calls, 1);
    EXPECT_EQ(posted->calls, 1);
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 0u);
}

// The path's "&id=42", and "+", "/" and "==" in a query, must reach the server unchanged, with
// params added after any existing query.
TEST_F(HttpClientTest, UrlGoesOutAsGivenWithParamsAppended)
{
    server.on("/open/article/details.json&id=42", TestHttpServer::Answer{200, "{}"});
    server.on("/count.do", TestHttpServer::Answer{200, ""});
    server.on("/open/article/list.json", TestHttpServer::Answer{200, "{}"});
    const std::string targets[] = {
        "/open/article/details.json&id=42",
        "/count.do?sc=ab+cd/ef==",
        "/open/article/list.json?pagesize=9&ch=hot&previd=55",
        "/open/article/list.json?previd=55",
    };
    auto a = std::make_shared<Outcome>(), b = std::make_shared<Outcome>(), c = std::make_shared<Outcome>(),
         d = std::make_shared<Outcome>();
    HttpClient::shared().get(server.url("/open/article/details.json&id=42"), {}, 0, recorder(a));
    HttpClient::shared().get(server.url("/count.do?sc=ab+cd/ef=="), recorder(b));
    HttpClient::shared().get(server.url("/open/article/list.json?pagesize=9&ch=hot"), {{"previd", "55"}}, 0,
                             recorder(c));
    HttpClient::shared().get(server.url("/open/article/list.json"), {{"previd", "55"}}, 0, recorder(d));
    for (auto& o : {a, b, c, d}) {
        ASSERT_TRUE(waitFor(o));
        EXPECT_FALSE(o->error) << o->error->message;
    }
    std::vector<std::string> seen;
    for (const auto& r : server.requests())
        seen.push_back(r.target());
    // Sorted on both sides because the four concurrent requests may reach the server in any order.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected(std::begin(targets), std::end(targets));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

// Requests go one at a time so request lines are recorded in the order sent. A mixed-case escape,
// "/../" and "a+b/c==" must reach the wire unchanged.
TEST_F(HttpClientTest, RequestLineKeepsEscapesAndDotSegmentsByteForByte)
{
    RawHeadRecorder raw;
    const std::string targets[] = {"/a%41b/../c?x=%e4%B8&y=a+b/c==", "/open/article/details.json&id=42", "/?q"};
    for (const auto& target : targets) {
        auto outcome = std::make_shared<Outcome>();
        HttpClient::shared().get(raw.url(target), recorder(outcome));
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_EQ(outcome->body, "ok");
    }
    auto noPath = std::make_shared<Outcome>();
    // A URL with no path after the port goes out as "/" with its query, and the fragment is not
    // sent.
    HttpClient::shared().get(raw.url("?q=1#frag"), recorder(noPath));
    ASSERT_TRUE(waitFor(noPath));
    EXPECT_EQ(raw.requestLines(), (std::vector<std::string>{"GET /a%41b/../c?x=%e4%B8&y=a+b/c== HTTP/1.1",
                                                            "GET /open/article/details.json&id=42 HTTP/1.1",
                                                            "GET /?q HTTP/1.1", "GET /?q=1 HTTP/1.1"}));
}

// The body is the same encoding formBody gives, sent with the form content type.
TEST_F(HttpClientTest, PostFormSendsSortedEncodedFields)
{
    server.on("/open/do/feedback", TestHttpServer::Answer{200, "done", "text/plain"});
    auto outcome = std::make_shared<Outcome>();
    HttpClient::shared().postForm(server.url("/open/do/feedback"),
                                  {{"version", "1.0.0"}, {"name", "test"}, {"content", "很好 a=b&c"}}, 0,
                                  recorder(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome->body, "done");
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target(), "/open/do/feedback");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "content=%E5%BE%88%E5%A5%BD%20a%3Db%26c&name=test&version=1.0.0");
}

// The /slow answer is set up with 0.4 and the /fast one without it; completions are expected in
// the order answers arrive, not the order sent.
TEST_F(HttpClientTest, AnswersArriveInTheirOwnOrder)
{
    server.on("/slow", TestHttpServer::Answer{200, "slow", "text/plain", 0.4});
    server.on("/fast", TestHttpServer::Answer{200, "fast", "text/plain"});
    std::vector<std::string> order;
    auto note = [&order](std::optional<std::string> body, std::optional<HttpError>) { order.push_back(body.value_or("?")); };
    HttpClient::shared().get(server.url("/slow"), note);
    HttpClient::shared().get(server.url("/fast"), note);
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return order.size() == 2; }, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

// Two held requests to the same path with idle timeouts of 1 and 30 seconds: only the first times
// out, so each request keeps its own timeout.
TEST_F(HttpClientTest, EachRequestHasItsOwnIdleTimeout)
{
    server.on("/silent", TestHttpServer::Answer::held());
    auto shortWait = std::make_shared<Outcome>();
    auto longWait = std::make_shared<Outcome>();
    HttpClient::shared().get(server.url("/silent"), {}, 1, recorder(shortWait));
    HttpClient::shared().get(server.url("/silent"), {}, 30, recorder(longWait));
    ASSERT_TRUE(waitFor(shortWait, 5));
    ASSERT_TRUE(shortWait->error);
    EXPECT_EQ(shortWait->error->kind, HttpError::Kind::TimedOut) << shortWait->error->message;
    EXPECT_FALSE(shortWait->body);

    EXPECT_EQ(longWait->calls, 0);
    // Both requests must have reached the server before it is released, or the long one could
    // still be unsent.
    ASSERT_TRUE(server.waitForRequests(2));
    server.releaseHeld();
    ASSERT_TRUE(waitFor(longWait));
    EXPECT_FALSE(longWait->error);
    EXPECT_EQ(longWait->body, "");
}

TEST_F(HttpClientTest, CancelAllAnswersEachRequestOnceAsCancelled)
{
    server.on("/silent", TestHttpServer::Answer::held());
    auto first = std::make_shared<Outcome>(), second = std::make_shared<Outcome>();
    HttpClient::shared().get(server.url("/silent"), recorder(first));
    HttpClient::shared().get(server.url("/silent"), recorder(second));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 2u);
    HttpClient::shared().cancelAll();
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    // Runs the loop 0.1 s longer so a second completion for either request would be counted.
    tk::RunLoop::main().runUntil([] { return false; }, 0.1);
    for (auto& o : {first, second}) {
        EXPECT_EQ(o->calls, 1);
        ASSERT_TRUE(o->error);
        EXPECT_EQ(o->error->kind, HttpError::Kind::Cancelled);
    }
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 0u);
}

// How a test sends a request of each connection kind.
struct Sender {
    const char* name;
    std::function<void(const std::string& url, HttpClient::Completion)> send;
};

// A GET with the default effects, which the tests treat as read-only.
const Sender readOnlyGet{"read-only GET", [](const std::string& url, HttpClient::Completion done) {
                             HttpClient::shared().get(url, {}, 0, std::move(done));
                         }};
const Sender sideEffectGet{"GET with side effects", [](const std::string& url, HttpClient::Completion done) {
                               HttpClient::shared().get(url, {}, 0, HttpClient::Effects::SideEffects,
                                                        std::move(done));
                           }};
const Sender formPost{"POST", [](const std::string& url, HttpClient::Completion done) {
                          HttpClient::shared().postForm(url, {{"content", "x"}}, 0, std::move(done));
                      }};

// Requests go one after another, each waiting for its answer, so each finds the connection left
// idle by the one before; five of them with different timeouts, 0 among them, all use one
// connection.
TEST_F(HttpClientTest, ReadOnlyGetsShareOneKeptAliveConnectionWhateverTheirTimeouts)
{
    ScriptedServer raw([](const ScriptedServer::Request& r) { return ScriptedServer::ok("ok " + r.target); });
    // The content API's, the image loader's and the default time-outs.
    const tk::Seconds timeouts[] = {10, 15, 0, 10, 15};
    for (std::size_t i = 0; i < std::size(timeouts); ++i) {
        auto outcome = std::make_shared<Outcome>();
        const std::string target = "/open/article/list.json?n=" + std::to_string(i);
        HttpClient::shared().get(raw.url(target), {}, timeouts[i], recorder(outcome));
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_EQ(outcome->body, "ok " + target);
    }
    EXPECT_EQ(raw.requests(), 5);
    EXPECT_EQ(raw.connections(), 1);
}

// Trace: the first GET opens connection 0; the GET with side effects and the POST each open a new
// one (onConnection 0), giving three; the read-only GETs reuse a kept-alive connection, so the
// last has onConnection above 0.
TEST_F(HttpClientTest, RequestsWithSideEffectsEachOpenTheirOwnConnection)
{
    ScriptedServer raw([](const ScriptedServer::Request& r) { return ScriptedServer::ok(r.method + " " + r.target); });
    // A read-only GET leaves a kept-alive connection free before each of them.
    const Sender* order[] = {&readOnlyGet, &sideEffectGet, &readOnlyGet, &formPost, &readOnlyGet};
    for (const Sender* sender : order) {
        SCOPED_TRACE(sender->name);
        auto outcome = std::make_shared<Outcome>();
        sender->send(raw.url("/count.do?sc=a"), recorder(outcome));
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_FALSE(outcome->error) << outcome->error->message;
    }
    ASSERT_EQ(raw.requests(), 5);
    EXPECT_EQ(raw.connections(), 3);
    const auto& seen = raw.seen();
    EXPECT_EQ(seen[1].onConnection, 0) << "the GET with side effects took a used connection";
    EXPECT_EQ(seen[3].onConnection, 0) << "the POST took a used connection";
    EXPECT_EQ(seen[3].method, "POST");
    EXPECT_EQ(seen[3].body, "content=x");
    EXPECT_GT(seen[4].onConnection, 0) << "the last read-only GET opened a connection";
}

// Trace: request 0 opens connection 0 and gets "ok 0"; request 1 reuses it and is closed
// unanswered; the client sends it again as request 2 on connection 1 and gets "ok 2". Three
// requests on two connections, with requests 1 and 2 for the same target.
TEST_F(HttpClientTest, AReadOnlyGetIsSentAgainWhenItsKeptAliveConnectionWasClosed)
{
    // A server that closes a kept-alive connection, unanswered, when a second
    // request comes on it, as one whose keep-alive ran out at that moment.
    ScriptedServer raw([](const ScriptedServer::Request& r) -> std::optional<ScriptedServer::Reply> {
        if (r.onConnection > 0)
            return std::nullopt;
        return ScriptedServer::ok("ok " + std::to_string(r.number));
    });
    auto first = std::make_shared<Outcome>(), second = std::make_shared<Outcome>();
    HttpClient::shared().get(raw.url("/open/article/list.json?a"), {}, 0, recorder(first));
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(first->body, "ok 0");
    HttpClient::shared().get(raw.url("/open/article/list.json?b"), {}, 0, recorder(second));
    ASSERT_TRUE(waitFor(second));
    EXPECT_FALSE(second->error) << second->error->message;
    EXPECT_EQ(second->body, "ok 2");
    ASSERT_EQ(raw.requests(), 3);
    EXPECT_EQ(raw.connections(), 2);
    EXPECT_EQ(raw.seen()[1].target, raw.seen()[2].target);
}

// Each case gets a fresh server, so request numbers start at 0: a read-only GET is counted three
// times in all (first, sent, sent again), the others two.
TEST_F(HttpClientTest, ARequestWithSideEffectsIsNeverSentAgain)
{
    // The first request is answered and its connection kept alive; every
    // later one finds its connection closed without a word. libsoup sends a
    // read-only GET once more on a new connection, which fails the same way;
    // a request with side effects reaches the server once, and fails.
    struct Case {
        const Sender* sender;
        int timesSent;
    } cases[] = {{&readOnlyGet, 2}, {&sideEffectGet, 1}, {&formPost, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender->name);
        ScriptedServer raw([](const ScriptedServer::Request& r) -> std::optional<ScriptedServer::Reply> {
            if (r.number > 0)
                return std::nullopt;
            return ScriptedServer::ok("ok");
        });
        auto first = std::make_shared<Outcome>();
        // The first request answers and leaves a kept-alive connection for the second to find.
        HttpClient::shared().get(raw.url("/open/article/list.json"), recorder(first));
        ASSERT_TRUE(waitFor(first));
        EXPECT_EQ(first->body, "ok");

        auto second = std::make_shared<Outcome>();
        c.sender->send(raw.url("/count.do?sc=b"), recorder(second));
        ASSERT_TRUE(waitFor(second));
        EXPECT_EQ(second->calls, 1);
        EXPECT_FALSE(second->body);
        ASSERT_TRUE(second->error);
        EXPECT_EQ(second->error->kind, HttpError::Kind::Transport) << second->error->message;
        EXPECT_EQ(raw.requests(), 1 + c.timesSent);
    }
}

// Both requests are started together, each with a 1 s idle timeout, on two servers.
TEST_F(HttpClientTest, TheIdleTimeoutCountsOnlyTimeWithoutData)
{
    // 30 bytes in six pieces, 0.4 s apart: 2 s in all, never 1 s without data.
    ScriptedServer trickle([](const ScriptedServer::Request&) {
        // Six chunks of 5 bytes make the 30 bytes announced; with 0.4 s gaps after the first the
        // body takes 2 s, but never 1 s without data.
        ScriptedServer::Reply reply{"HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n", [](std::size_t i) {
                                        return i < 6 ? std::optional<std::string>("abcde") : std::nullopt;
                                    }};
        reply.gap = 0.4;
        return reply;
    });
    // 10 of 100 bytes, then nothing.
    ScriptedServer stall([](const ScriptedServer::Request&) {
        // Only chunk 0 is sent; the server then waits to read, keeping the connection open with 90
        // of the announced 100 bytes missing, so only the idle timeout can end it.
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", [](std::size_t i) {
                                         return i == 0 ? std::optional<std::string>("0123456789") : std::nullopt;
                                     }};
    });
    auto slow = std::make_shared<Outcome>(), stalled = std::make_shared<Outcome>();
    HttpClient::shared().get(trickle.url("/img"), {}, 1, recorder(slow));
    HttpClient::shared().get(stall.url("/img"), {}, 1, recorder(stalled));
    ASSERT_TRUE(waitFor(slow, 10));
    EXPECT_FALSE(slow->error) << slow->error->message;
    EXPECT_EQ(slow->body, "abcdeabcdeabcdeabcdeabcdeabcde");
    ASSERT_TRUE(waitFor(stalled, 10));
    EXPECT_FALSE(stalled->body);
    ASSERT_TRUE(stalled->error);
    EXPECT_EQ(stalled->error->kind, HttpError::Kind::TimedOut) << stalled->error->message;
}

// Sequential requests, one per request number: exactly the cap succeeds; chunked 64 MiB, gzip that
// inflates to 256 MiB, and an announced 64 MiB all fail as TooLarge.
TEST_F(HttpClientTest, AnAnswerPastTheSizeCapFailsAndIsNotReadOn)
{
    constexpr std::size_t cap = HttpClient::maxBodySize;
    const std::string chunk(64 * 1024, 'x');
    // 256u << 20 is 256 MiB of zeros, which compresses to under an eighth of the cap.
    const std::string inflating = gzipOfZeros(256u << 20);
    ASSERT_LT(inflating.size(), cap / 8); // small on the wire
    ScriptedServer raw([&](const ScriptedServer::Request& r) -> std::optional<ScriptedServer::Reply> {
        switch (r.number) {
        case 0: // exactly the cap: still an answer
            return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cap) + "\r\n\r\n",
                                         [&](std::size_t i) -> std::optional<std::string> {
                                             // cap / 65536 chunks of 64 KiB add up to exactly cap
                                             // when cap is a multiple of 64 KiB, which the size
                                             // check below relies on.
                                             return i < cap / chunk.size() ? std::optional(chunk) : std::nullopt;
                                         }};
        case 1: // 64 MB without a length
            return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                         [&](std::size_t i) -> std::optional<std::string> {
                                             if (i == 1024)
                                                 return std::string("0\r\n\r\n");
                                             // Hex 10000 is 65536, the size of each chunk; 1024 of
                                             // them make 64 MiB, and chunk 1024 is the terminating
                                             // zero-length chunk.
                                             return i < 1024 ? std::optional("10000\r\n" + chunk + "\r\n") : std::nullopt;
                                         }};
        case 2: // 256 MB once inflated
            return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                             std::to_string(inflating.size()) + "\r\n\r\n",
                                         [&](std::size_t i) -> std::optional<std::string> {
                                             return i == 0 ? std::optional(inflating) : std::nullopt;
                                         }};
        default: // 64 MB announced
            // 67108864 is 1024 chunks of 64 KiB, the 64 MiB this reply sends if the client keeps
            // reading.
            return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\n",
                                         [&](std::size_t i) -> std::optional<std::string> {
                                             return i < 1024 ? std::optional(chunk) : std::nullopt;
                                         }};
        }
    });
    // Peak resident memory before the oversized answers, in KiB as getrusage reports it on Linux.
    const long before = peakMemoryKiB();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < 4; ++i) {
        outcomes.push_back(std::make_shared<Outcome>());
        HttpClient::shared().get(raw.url("/open/article/list.json?n=" + std::to_string(i)), recorder(outcomes.back()));
        ASSERT_TRUE(waitFor(outcomes.back(), 20)) << i;
    }
    ASSERT_FALSE(outcomes[0]->error) << outcomes[0]->error->message;
    EXPECT_EQ(outcomes[0]->body->size(), cap);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i]->calls, 1);
        EXPECT_FALSE(outcomes[i]->body);
        ASSERT_TRUE(outcomes[i]->error);
        EXPECT_EQ(outcomes[i]->error->kind, HttpError::Kind::TooLarge) << outcomes[i]->error->message;
    }
    // Waits for a failed write on the server, which shows the client closed at least one oversized
    // answer mid-body.
    tk::RunLoop::main().runUntil([&] { return raw.clientLeftEarly(); }, 5);
    EXPECT_TRUE(raw.clientLeftEarly());
    // The exact-cap answer sends cap bytes; the rest together must stay under one more cap plus 32
    // MiB of slack for socket buffers.
    EXPECT_LT(raw.bodyBytesSent(), cap * 2 + (32u << 20)); // far from the 64 MB on offer, socket buffers aside
    // 96 * 1024 KiB is 96 MiB: the peak may rise by less than that, though 256 MiB of inflated
    // data were on offer.
    EXPECT_LT(peakMemoryKiB() - before, 96 * 1024);
}

} // namespace
