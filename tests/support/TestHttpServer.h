#pragma once

#include "foundation/Clock.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A small HTTP server for tests, on libsoup, listening on 127.0.0.1 at an
// ephemeral port and served by the GLib main context: it answers while the
// test waits with tk::RunLoop::main().runUntil(...).
//
// It records every request and answers by path (the query is ignored when
// choosing), with a fixed answer or one computed from the request. Paths
// without an answer get the fallback, 404 "not found" unless set.
class TestHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;                 // as the server read it
        std::optional<std::string> query; // as sent, still percent-encoded
        std::map<std::string, std::string> headers;
        std::string body;

        // path, and "?" and the query when there is one.
        std::string target() const;
        std::string header(const std::string& name) const; // case-insensitive; "" when absent
    };

    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        tk::Seconds delay = 0; // real seconds to wait before answering
        bool hold = false;     // a silent server until releaseHeld()

        // 200 with an empty body, held until releaseHeld().
        static Answer held()
        {
            Answer answer;
            answer.hold = true;
            return answer;
        }
    };
    using Handler = std::function<Answer(const Request&)>;

    TestHttpServer();
    ~TestHttpServer();

    int port() const { return port_; }
    std::string baseURL() const; // "http://127.0.0.1:<port>"
    std::string url(const std::string& pathAndQuery) const { return baseURL() + pathAndQuery; }

    void on(const std::string& path, Answer answer);
    void on(const std::string& path, Handler handler);
    void setFallback(Answer answer);

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Request> requestsTo(const std::string& path) const;
    // Runs the loop until `count` requests have come in.
    bool waitForRequests(std::size_t count, tk::Seconds realTimeout = 5);

    std::size_t heldCount() const;
    // Answers every held request now, and from now on answers at once those
    // it would hold: a request still on its way when the test releases is
    // not left hanging. holdAgain() ends that.
    void releaseHeld();
    void holdAgain() { released_ = false; }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

private:
    struct Impl;
    struct Deferred;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::map<std::string, Handler> handlers_;
    Handler fallback_;
    std::vector<Request> requests_;
    std::vector<std::unique_ptr<Deferred>> deferred_;
    bool released_ = false;

    void serve(void* message);
    void respond(Deferred& deferred);
    static void onRequest(void* server, void* message, const char* path, void* query, void* self);
};

} // namespace test
