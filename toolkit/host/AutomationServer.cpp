/*
 * Moves automation command lines from standard input and from Unix-socket clients into the one
 * Automation queue, and writes each reply back to the channel the command came from. Each source
 * becomes a Channel kept in channels_ under a process-wide id. startChannel stores it, and
 * readNext starts an asynchronous line read whose callback, onLine, reads the next line and then
 * submits the current one. Async callbacks carry only the packed server and channel ids and look
 * both up again, so they do nothing once either has been removed. A socket channel closes, and
 * standard input's endOfInput runs, only after end of input and after every submitted command has
 * replied.
 */
#include "host/AutomationServer.h"

#include "host/CairoHandles.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixsocketaddress.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tk::host {

struct AutomationServer::Channel {
    std::uint64_t id = 0;
    GObjectPtr<GSocketConnection> connection; // null for standard input
    GObjectPtr<GDataInputStream> input;
    GObjectPtr<GCancellable> cancellable;
    // Set only by readStandardInput: replies then go to stdout, and end of input runs endOfInput_
    // instead of closing the channel.
    bool standardInput = false;
    // Set when a read returned no line; from then on the channel is finished as soon as inFlight
    // reaches zero.
    bool ended = false;
    std::size_t inFlight = 0; // commands submitted and not yet replied
};

namespace {

// Async callbacks find their server and channel through this registry, so
// that a callback arriving after either is gone finds nothing and touches no
// freed memory.
struct Registry {
    // Live servers by serverId_; the constructor adds the entry and the destructor erases it, and
    // every callback checks here first.
    std::map<std::uint64_t, AutomationServer*> servers;
    std::uint64_t next = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Server 3 and channel 7 pack to 0x300000007, which unpackIds splits back with a shift and a mask;
// channel 0 is used for the server's own incoming-connection data.
gpointer packIds(std::uint64_t server, std::uint64_t channel)
{
    // Server and channel ids stay far below 2^32 in one process.
    return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>((server << 32) | (channel & 0xFFFFFFFFu)));
}

void unpackIds(gpointer data, std::uint64_t& server, std::uint64_t& channel)
{
    auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    server = v >> 32;
    channel = v & 0xFFFFFFFFu;
}

// One counter for the whole process, so a channel id is never reused, even across servers, and a
// late callback cannot match a newer channel.
std::uint64_t& nextChannelId()
{
    static std::uint64_t id = 1;
    return id;
}

} // namespace

AutomationServer::AutomationServer(Automation& automation)
    : automation_(automation)
    , serverId_(registry().next++)
{
    registry().servers[serverId_] = this;
}

// Erasing the registry entry first makes every pending read and reply callback find no server;
// cancelling each channel ends its outstanding read.
AutomationServer::~AutomationServer()
{
    registry().servers.erase(serverId_);
    for (auto& [id, channel] : channels_)
        g_cancellable_cancel(channel->cancellable.get());
    channels_.clear();
    if (service_) {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        // Matches the handler by the same packed pointer that listen passed to g_signal_connect.
        g_signal_handlers_disconnect_by_data(service_, packIds(serverId_, 0));
        g_object_unref(service_);
        ::unlink(socketPath_.c_str());
    }
}

// Standard input is held as a channel too, but it is not counted as a connection.
std::size_t AutomationServer::connectionCount() const
{
    std::size_t n = 0;
    for (const auto& [id, channel] : channels_)
        n += channel->standardInput ? 0 : 1;
    return n;
}

void AutomationServer::readStandardInput(std::function<void()> endOfInput)
{
    endOfInput_ = std::move(endOfInput);
    auto channel = std::make_shared<Channel>();
    channel->standardInput = true;
    // FALSE leaves fd 0 open when the stream is finalized.
    GInputStream* raw = g_unix_input_stream_new(STDIN_FILENO, FALSE);
    channel->input.reset(g_data_input_stream_new(raw));
    // The data stream holds its own reference to the base stream, so only the local one is dropped
    // here.
    g_object_unref(raw);
    startChannel(std::move(channel));
}

bool AutomationServer::listen(const std::string& path, std::string& error)
{
    if (service_) {
        error = "already listening on " + socketPath_;
        return false;
    }
    struct stat st{};
    // lstat does not follow a symlink, so a link at the path counts as a non-socket and listening
    // fails.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is no socket";
            return false;
        }
        ::unlink(path.c_str());
    }
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
    GSocketService* service = g_socket_service_new();
    GError* raw = nullptr;
    // Owner-only from the moment the file exists.
    mode_t old = ::umask(0077);
    gboolean ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address.get(), G_SOCKET_TYPE_STREAM,
                                                G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw);
    ::umask(old);
    GErrorPtr err(raw);
    if (!ok) {
        error = "cannot listen on " + path + ": " + (err ? err->message : "unknown error");
        g_object_unref(service);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    service_ = service;
    socketPath_ = path;
    // The data carries only the server id, with channel 0; onIncoming resolves it through the
    // registry.
    g_signal_connect(service_, "incoming", G_CALLBACK(&AutomationServer::onIncoming), packIds(serverId_, 0));
    g_socket_service_start(service_);
    return true;
}

int AutomationServer::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, void* data)
{
    std::uint64_t serverId = 0, unused = 0;
    unpackIds(data, serverId, unused);
    auto it = registry().servers.find(serverId);
    if (it == registry().servers.end())
        return FALSE;
    auto channel = std::make_shared<Channel>();
    // GIO drops its reference to the connection when the signal handler returns, so the channel
    // takes its own.
    channel->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
    channel->input.reset(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
    it->second->startChannel(std::move(channel));
    // TRUE marks the connection as handled, so no further incoming handler runs.
    return TRUE;
}

void AutomationServer::startChannel(std::shared_ptr<Channel> channel)
{
    channel->id = nextChannelId()++;
    channel->cancellable.reset(g_cancellable_new());
    // ANY accepts \n, \r and \r\n as line ends, so a client sending \r\n gives no trailing \r in
    // the command.
    g_data_input_stream_set_newline_type(channel->input.get(), G_DATA_STREAM_NEWLINE_TYPE_ANY);
    // The reference is taken before the shared_ptr moves into the map, which then owns the
    // channel.
    Channel& ref = *channel;
    channels_[channel->id] = std::move(channel);
    readNext(ref);
}

void AutomationServer::readNext(Channel& channel)
{
    g_data_input_stream_read_line_async(channel.input.get(), G_PRIORITY_DEFAULT, channel.cancellable.get(),
                                        &AutomationServer::onLine, packIds(serverId_, channel.id));
}

void AutomationServer::onLine(GObject* source, GAsyncResult* result, void* data)
{
    GError* raw = nullptr;
    gsize length = 0;
    // A null return means end of stream, a read error or cancellation; in each case the error is
    // freed when error goes out of scope.
    char* text = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &raw);
    GErrorPtr error(raw);
    std::unique_ptr<char, decltype(&g_free)> line(text, &g_free);

    std::uint64_t serverId = 0, channelId = 0;
    unpackIds(data, serverId, channelId);
    auto server = registry().servers.find(serverId);
    if (server == registry().servers.end())
        return;
    AutomationServer& self = *server->second;
    auto it = self.channels_.find(channelId);
    if (it == self.channels_.end())
        return;
    // This shared copy keeps the channel alive even if a call below erases it from channels_.
    std::shared_ptr<Channel> channel = it->second;

    if (!line) {
        // End of input, or the peer went away.
        channel->ended = true;
        if (channel->standardInput) {
            // With commands still unanswered, the reply callback runs endOfInput_ instead, once
            // the last one has replied.
            if (channel->inFlight == 0 && self.endOfInput_)
                self.endOfInput_();
        } else if (channel->inFlight == 0) {
            self.closeChannel(channelId);
        }
        return;
    }
    std::string command(line.get(), length);
    // Reading the next line before submitting lets lines keep arriving while a slow command runs;
    // Automation's queue still runs them one after another.
    self.readNext(*channel);
    if (!Automation::isCommandLine(command))
        return;
    // Counted before submit, because submit may call the reply before it returns.
    ++channel->inFlight;
    const std::uint64_t sid = serverId;
    // The lambda captures only the ids, so a reply that arrives after the server or the channel is
    // gone is dropped.
    self.automation_.submit(command, [sid, channelId](const Json& reply) {
        auto s = registry().servers.find(sid);
        if (s == registry().servers.end())
            return;
        AutomationServer& server = *s->second;
        auto c = server.channels_.find(channelId);
        if (c == server.channels_.end())
            return;
        std::shared_ptr<Channel> ch = c->second;
        // Indent -1 keeps the reply compact on one line, as the line protocol needs; invalid UTF-8
        // in strings is replaced rather than thrown on.
        server.write(channelId, reply.dump(-1, ' ', false, Json::error_handler_t::replace));
        // ch is a shared copy, so this still works when write has just closed the channel;
        // closeChannel below then finds nothing to do.
        --ch->inFlight;
        if (ch->ended && ch->inFlight == 0) {
            if (ch->standardInput) {
                if (server.endOfInput_)
                    server.endOfInput_();
            } else {
                server.closeChannel(channelId);
            }
        }
    });
}

void AutomationServer::write(std::uint64_t id, const std::string& text)
{
    auto it = channels_.find(id);
    if (it == channels_.end())
        return;
    Channel& channel = *it->second;
    std::string line = text + "\n";
    if (channel.standardInput) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(channel.connection.get()));
    GError* raw = nullptr;
    // On failure the channel is closed, and later replies to it are dropped because write no
    // longer finds it.
    if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, &raw)) {
        GErrorPtr error(raw);
        closeChannel(id);
    }
}

void AutomationServer::closeChannel(std::uint64_t id)
{
    auto it = channels_.find(id);
    if (it == channels_.end())
        return;
    // The channel leaves the map first, so its own cancelled read finds nothing; the copy keeps it
    // alive until the cancel and close are done. For standard input, connection is null and only
    // the read is cancelled.
    std::shared_ptr<Channel> channel = it->second;
    channels_.erase(it);
    g_cancellable_cancel(channel->cancellable.get());
    if (channel->connection)
        g_io_stream_close(G_IO_STREAM(channel->connection.get()), nullptr, nullptr);
}

} // namespace tk::host
