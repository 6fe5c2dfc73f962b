#pragma once

#include "foundation/Json.h"
#include "site/Catalog.h"
#include "site/CommentService.h"
#include "site/Http.h"
#include "site/Records.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tk {
struct Settings;
}

namespace site {

class ContentApi;
class HttpServer;
class Pictures;
class PushService;
class StatsVerifier;

struct SiteOptions {
    // Ports on 127.0.0.1; 0 takes a free one.
    unsigned apiPort = 0;
    unsigned configPort = 0;
    unsigned statsAPort = 0;
    unsigned statsBPort = 0;
    // Shared with the app: the signing salt and the 62-character substitution table.
    std::string statSalt;
    std::string statTable;
    // What a sender of push notifications must show (see PushService); empty: no sending.
    std::string pushSecret;
    // The content API address as the app writes it (picture URLs and redirects
    // start with it); empty: the address the server is bound to.
    std::string apiBase;

    // Salt, table and ports from the settings' apiBase, configBase, statsA and
    // statsB; with `freePorts` every port is 0 instead. The settings' apiBase
    // is kept as the public address only when its port is used as it stands.
    static SiteOptions fromSettings(const tk::Settings& settings, bool freePorts);
};

// The stand-in for the site's four servers: the content API, the
// remote-configuration host and the statistics servers A and B, each a libsoup
// server on loopback, all run on the GLib main context of the thread that calls
// start().
//
// The configuration server also carries the stand-in for the platform's push
// service (PushService, under "/push/"), which the push secret option unlocks
// for senders.
//
// It records what arrives: every request (but the controls below), every
// statistics request with its verdict, every feedback form and every comment. Tests read the
// records through this class or over HTTP, and steer answers with rules.
//
// HTTP controls, on each of the four servers:
//   GET  /_recorded            {"server", "requests", "stats", "feedback", "rules"} of that server
//                              (and "comments" on the api server)
//   POST /_control/rule?...    adds a rule to that server (or to "server"=api|config|statsA|statsB):
//                              path (prefix, required), query (substring), status, body,
//                              contentType, delay (seconds), silent (1), times (count)
//   POST /_control/clear-rules removes the rules of all servers
//   POST /_control/reset       removes all rules and all records
class Site {
public:
    explicit Site(SiteOptions options);
    ~Site();
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    // Starts the four servers. On failure nothing listens and `error` says why.
    bool start(std::string* error = nullptr);
    bool isRunning() const { return running_; }

    // "http://127.0.0.1:<port>" of each server, once started.
    std::string address(ServerKind server) const;
    std::string apiBase() const;
    std::string configBase() const { return address(ServerKind::Config); }
    std::string statsABase() const { return address(ServerKind::StatsA); }
    std::string statsBBase() const { return address(ServerKind::StatsB); }

    const Catalog& catalog() const { return catalog_; }
    // The push-notification stand-in on the configuration server; null before start().
    PushService* push() const { return push_.get(); }

    // Records, in order of arrival (the requests of a long run: the latest ten thousand or more).
    const std::vector<RequestRecord>& requests() const { return requests_; }
    std::vector<RequestRecord> requests(ServerKind server) const;
    const std::vector<StatRecord>& stats() const { return stats_; }
    std::vector<StatRecord> stats(ServerKind server) const;
    const std::vector<FeedbackRecord>& feedback() const { return feedback_; }
    // Comments posted through the comment kit's stand-in (see CommentService).
    const std::vector<CommentRecord>& comments() const { return commentRecords_; }
    tk::Json recorded(ServerKind server) const;

    // Rules are tried in the order they were added; the first that matches decides.
    void addRule(ServerKind server, Rule rule);
    void clearRules();
    void resetRecordings();
    void reset();
    // Requests held back by a delay or by silence, over all servers.
    std::size_t heldCount() const;

private:
    Reply dispatch(ServerKind server, const Request& request);
    Reply control(ServerKind server, const Request& request);
    Response serve(ServerKind server, const Request& request);
    Reply respond(ServerKind server, const Request& request, double delay);
    Response statistics(ServerKind server, const Request& request);
    static std::size_t index(ServerKind server) { return static_cast<std::size_t>(server); }

    SiteOptions options_;
    Catalog catalog_;
    std::unique_ptr<Pictures> pictures_;
    std::unique_ptr<StatsVerifier> verifier_;
    std::unique_ptr<ContentApi> api_;
    std::unique_ptr<CommentService> comments_;
    std::unique_ptr<PushService> push_;
    std::string publicApiBase_;
    std::array<std::unique_ptr<HttpServer>, 4> servers_;
    std::array<std::vector<Rule>, 4> rules_;
    std::vector<RequestRecord> requests_;
    std::vector<StatRecord> stats_;
    std::vector<FeedbackRecord> feedback_;
    std::vector<CommentRecord> commentRecords_;
    bool running_ = false;
};

} // namespace site
