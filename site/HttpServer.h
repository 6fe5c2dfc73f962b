#pragma once

#include "site/Http.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;
typedef struct _GSocket GSocket;

namespace site {

// One HTTP server on loopback, run on the thread-default GLib main context of
// the thread that calls listen(). Every request goes to one handler; replies
// that are delayed or silent keep their message paused until they are due, the
// client goes away, or the server is destroyed. A paused message reads nothing,
// so the server watches its socket itself to see the client close it.
class HttpServer {
public:
    using Handler = std::function<Reply(const Request&)>;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1; port 0 takes a free one.
    bool listen(unsigned port, std::string* error);
    unsigned port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string address() const;
    // Requests held back by a delay or by silence.
    std::size_t heldCount() const { return held_.size(); }

private:
    struct Held;
    static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, void* self);
    static int onDue(void* held);
    static int onReadyPoll(void* held);
    static void onGone(SoupServerMessage* msg, void* held);
    static int onSocket(GSocket* socket, unsigned condition, void* held);
    void answer(SoupServerMessage* msg, const Response& response);
    void release(Held* held);

    struct ServerUnref {
        void operator()(SoupServer* s) const;
    };
    Handler handler_;
    std::unique_ptr<SoupServer, ServerUnref> server_;
    unsigned port_ = 0;
    std::list<std::unique_ptr<Held>> held_;
};

} // namespace site
