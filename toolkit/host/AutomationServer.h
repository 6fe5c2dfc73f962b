#pragma once

#include "host/Automation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

typedef struct _GSocketService GSocketService;
typedef struct _GSocketConnection GSocketConnection;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace tk::host {

// Carries automation commands in and replies out, one line each way:
//  - standard input: commands are read from fd 0, replies are written to
//    standard output (flushed per line). At the end of input, once the
//    commands read have replied, `endOfInput` runs (the app terminates).
//  - a Unix socket: any number of clients connect to the path; each gets the
//    replies to its own commands on its connection. The socket file is made
//    readable and writable by the owner only (the driver can do anything a
//    user can). An old socket left at the path is replaced; any other kind
//    of file there is left alone and listening fails.
// Commands from all sources share the driver's one queue. Blank lines and
// lines starting with "#" are skipped. Replies are written as they come,
// with blocking writes: a client is expected to read its replies.
class AutomationServer {
public:
    explicit AutomationServer(Automation& automation);
    ~AutomationServer();
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    void readStandardInput(std::function<void()> endOfInput);
    bool listen(const std::string& socketPath, std::string& error);
    const std::string& socketPath() const { return socketPath_; }
    std::size_t connectionCount() const;

private:
    struct Channel;
    void startChannel(std::shared_ptr<Channel> channel);
    void readNext(Channel& channel);
    static void onLine(GObject* source, GAsyncResult* result, void* data);
    static int onIncoming(GSocketService* service, GSocketConnection* connection, GObject* source, void* data);
    void closeChannel(std::uint64_t id);
    void write(std::uint64_t id, const std::string& line);

    Automation& automation_;
    std::map<std::uint64_t, std::shared_ptr<Channel>> channels_;
    GSocketService* service_ = nullptr;
    std::string socketPath_;
    std::function<void()> endOfInput_;
    std::uint64_t serverId_;
};

} // namespace tk::host
