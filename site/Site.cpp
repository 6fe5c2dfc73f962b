/*
 * Runs four HTTP servers that all route through dispatch. dispatch records each request, applies
 * the first matching rule of that server, and otherwise hands the request to the content API, the
 * comment service, the push service or the statistics verifier. start() builds those services
 * before any server listens, and it must succeed before anything is served. Records and rules live
 * here and are read back through accessors or through the /_recorded and /_control/ paths that
 * control() answers.
 */
#include "site/Site.h"

#include "site/CommentService.h"

#include "foundation/Settings.h"
#include "site/ContentApi.h"
#include "site/HttpServer.h"
#include "site/Pictures.h"
#include "site/PushService.h"
#include "site/StatsVerifier.h"

#include <glib.h>

#include <charconv>

namespace site {

namespace {

// Once the request log reaches this size, dispatch drops its older half, so the log never grows
// past it and keeps the latest 10000 after pruning.
constexpr std::size_t kMaxRequests = 20000;
// The order matches the enumerator values, so index(kind) finds each server's slot in servers_, in
// rules_ and in the port array of start().
constexpr std::array kServers = {ServerKind::Api, ServerKind::Config, ServerKind::StatsA, ServerKind::StatsB};

// The port of "http://host:port"; 80 when the address names none, none when it does not parse.
std::optional<unsigned> portOf(const std::string& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    const int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    if (port > 65535)
        return std::nullopt;
    return port < 0 ? 80u : static_cast<unsigned>(port);
}

std::optional<double> parseNumber(const std::string& text)
{
    double value = 0;
    // The whole text must be a number: "12abc" and "" both give nothing, where from_chars alone
    // would accept the "12".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

SiteOptions SiteOptions::fromSettings(const tk::Settings& settings, bool freePorts)
{
    SiteOptions options;
    options.statSalt = settings.statSalt;
    options.statTable = settings.statTable;
    options.pushSecret = settings.pushSecret;
    // With free ports the settings' apiBase is dropped as well, so the public address becomes the
    // bound one.
    if (freePorts)
        return options;
    options.apiPort = portOf(settings.apiBase).value_or(0);
    options.configPort = portOf(settings.configBase).value_or(0);
    options.statsAPort = portOf(settings.statsA).value_or(0);
    options.statsBPort = portOf(settings.statsB).value_or(0);
    // Port 0 means a free port is taken, so the settings' address would not name the bound server.
    if (options.apiPort != 0)
        options.apiBase = settings.apiBase;
    return options;
}

Site::Site(SiteOptions options)
    : options_(std::move(options))
{
}

Site::~Site()
{
    // Servers go first: nothing they hold may call back into a half-destroyed site.
    for (auto& server : servers_)
        server.reset();
}

bool Site::start(std::string* error)
{
    // Every failure path resets the servers already started, so a failed start leaves nothing
    // listening and running_ false. The services built before the failure stay in place.
    auto fail = [this, error](const std::string& why) {
        for (auto& server : servers_)
            server.reset();
        if (error)
            *error = why;
        return false;
    };
    if (running_)
        return true;
    // The salt and table are checked before anything is built, because the StatsVerifier
    // constructor does not check them.
    if (std::string problem = StatsVerifier::problem(options_.statSalt, options_.statTable); !problem.empty())
        return fail(problem);
    verifier_ = std::make_unique<StatsVerifier>(options_.statSalt, options_.statTable);
    pictures_ = std::make_unique<Pictures>();
    api_ = std::make_unique<ContentApi>(catalog_, *pictures_, publicApiBase_, feedback_);
    comments_ = std::make_unique<CommentService>(publicApiBase_, commentRecords_);
    push_ = std::make_unique<PushService>(options_.pushSecret);

    const std::array<unsigned, 4> ports = {options_.apiPort, options_.configPort, options_.statsAPort,
        options_.statsBPort};
    for (ServerKind kind : kServers) {
        auto server = std::make_unique<HttpServer>(
            [this, kind](const Request& request) { return dispatch(kind, request); });
        std::string why;
        // Each port comes from the options in enumerator order; 0 lets the server pick a free one.
        if (!server->listen(ports[index(kind)], &why))
            return fail(std::string(serverName(kind)) + " server, port " + std::to_string(ports[index(kind)])
                + ": " + why);
        servers_[index(kind)] = std::move(server);
    }
    publicApiBase_ = options_.apiBase.empty() ? address(ServerKind::Api) : options_.apiBase;
    while (!publicApiBase_.empty() && publicApiBase_.back() == '/')
        publicApiBase_.pop_back();
    running_ = true;
    return true;
}

std::string Site::address(ServerKind server) const
{
    const auto& s = servers_[index(server)];
    return s ? s->address() : std::string();
}

std::string Site::apiBase() const
{
    return publicApiBase_;
}

std::vector<RequestRecord> Site::requests(ServerKind server) const
{
    std::vector<RequestRecord> out;
    for (const auto& r : requests_) {
        if (r.server == server)
            out.push_back(r);
    }
    return out;
}

std::vector<StatRecord> Site::stats(ServerKind server) const
{
    std::vector<StatRecord> out;
    for (const auto& r : stats_) {
        if (r.server == server)
            out.push_back(r);
    }
    return out;
}

tk::Json Site::recorded(ServerKind server) const
{
    tk::Json json = {{"server", serverName(server)}, {"requests", tk::Json::array()}, {"stats", tk::Json::array()},
        {"feedback", tk::Json::array()}, {"rules", tk::Json::array()}};
    for (const auto& r : requests(server))
        json["requests"].push_back(r.toJson());
    for (const auto& r : stats(server))
        json["stats"].push_back(r.toJson());
    // Feedback and comments are kept only for the api server, so only its view carries them, and
    // "comments" appears only there.
    if (server == ServerKind::Api) {
        for (const auto& f : feedback_)
            json["feedback"].push_back(f.toJson());
        json["comments"] = tk::Json::array();
        for (const auto& c : commentRecords_)
            json["comments"].push_back(c.toJson());
    }
    for (const auto& rule : rules_[index(server)])
        json["rules"].push_back(rule.toJson());
    return json;
}

void Site::addRule(ServerKind server, Rule rule)
{
    rules_[index(server)].push_back(std::move(rule));
}

void Site::clearRules()
{
    for (auto& rules : rules_)
        rules.clear();
}

void Site::resetRecordings()
{
    requests_.clear();
    stats_.clear();
    feedback_.clear();
    commentRecords_.clear();
}

void Site::reset()
{
    clearRules();
    resetRecordings();
}

std::size_t Site::heldCount() const
{
    std::size_t count = 0;
    for (const auto& server : servers_) {
        if (server)
            count += server->heldCount();
    }
    return count;
}

Reply Site::dispatch(ServerKind server, const Request& request)
{
    // Control paths are answered before recording and before rules, so no rule can block them and
    // they never show in the request log.
    if (request.path == "/_recorded" || request.path.starts_with("/_control/"))
        return control(server, request);

    // A site left running for days keeps only its recent requests.
    if (requests_.size() >= kMaxRequests)
        requests_.erase(requests_.begin(), requests_.begin() + kMaxRequests / 2);
    // Every other request is recorded, including one that a rule then holds or fails.
    requests_.push_back({server, request.method, request.path, request.rawQuery, request.body});
    // Rules are tried in the order they were added, and the first match decides. A rule with times
    // 2 answers two requests and then matches no more, while -1 is never counted down.
    for (Rule& rule : rules_[index(server)]) {
        if (!rule.matches(request.path, request.rawQuery))
            continue;
        if (rule.times > 0)
            --rule.times;
        // A silent reply carries no response and is flagged as held, so the client is left
        // waiting.
        if (rule.silent)
            return {{}, 0, true, {}};
        if (rule.status != 0 || rule.body) {
            // A body without a status answers 200. A status without a body gets a JSON error body.
            // The rule's content type is used in both cases.
            Response forced {rule.status ? rule.status : 200, rule.contentType,
                rule.body.value_or(tk::Json({{"error", "failure set by a test"}}).dump()), {}};
            return {forced, rule.delay, false, {}};
        }
        // A rule with neither status nor body only delays the normal answer.
        return respond(server, request, rule.delay);
    }
    return respond(server, request, 0);
}

Reply Site::respond(ServerKind server, const Request& request, double delay)
{
    // Push requests return the push service's own Reply, so a matching rule's delay does not apply
    // to them.
    if (server == ServerKind::Config && request.path.starts_with(PushService::prefix))
        return push_->handle(request);
    return {serve(server, request), delay, false, {}};
}

Response Site::serve(ServerKind server, const Request& request)
{
    switch (server) {
    case ServerKind::Api:
        if (request.path.starts_with(CommentService::prefix))
            return comments_->handle(request);
        return api_->handle(request);
    case ServerKind::Config: return api_->handleConfig(request);
    case ServerKind::StatsA:
    case ServerKind::StatsB: return statistics(server, request);
    }
    return Response::error(500, "unknown server");
}

Response Site::statistics(ServerKind server, const Request& request)
{
    // Only GET /count.do reaches the verifier; other paths and methods are answered without adding
    // a StatRecord.
    if (request.path != "/count.do")
        return Response::error(404, "no such path: " + request.path);
    if (request.method != "GET")
        return Response::error(405, "statistics take GET");
    StatRecord record = verifier_->verify(server, request.rawQuery);
    Response response = record.accepted ? Response::json({{"status", "ok"}})
                                        : Response::json({{"status", "rejected"}, {"reason", record.reason}}, 400);
    // Every verified request is stored, accepted or rejected, after the reply has been built from
    // it.
    stats_.push_back(std::move(record));
    return response;
}

Reply Site::control(ServerKind server, const Request& request)
{
    if (request.path == "/_recorded") {
        if (request.method != "GET")
            return Reply::now(Response::error(405, "GET /_recorded"));
        return Reply::now(Response::json(recorded(server)));
    }
    // Only /_recorded is read with GET; every other control must be POST, and this is checked
    // before the path is.
    if (request.method != "POST")
        return Reply::now(Response::error(405, "controls take POST"));

    if (request.path == "/_control/reset") {
        reset();
        return Reply::now(Response::json({{"status", "ok"}}));
    }
    if (request.path == "/_control/clear-rules") {
        clearRules();
        return Reply::now(Response::json({{"status", "ok"}}));
    }
    if (request.path != "/_control/rule")
        return Reply::now(Response::error(404, "no such control: " + request.path));

    auto bad = [](const std::string& why) { return Reply::now(Response::error(400, why)); };
    // The rule goes to the server that received the control unless "server" names another, so any
    // one server can configure all four.
    ServerKind target = server;
    if (auto name = request.param("server")) {
        auto kind = serverKind(*name);
        if (!kind)
            return bad("server must be api, config, statsA or statsB");
        target = *kind;
    }
    Rule rule;
    auto path = request.param("path");
    // The path is required and must start with "/"; a missing query parameter leaves an empty
    // substring, which matches any query.
    if (!path || path->empty() || (*path)[0] != '/')
        return bad("path must be a path prefix starting with \"/\"");
    rule.pathPrefix = *path;
    rule.queryContains = request.param("query").value_or("");
    if (auto status = request.param("status")) {
        auto value = parseNumber(*status);
        // Accepts only whole numbers from 100 to 599: "404" passes, while "404.5" and "99" fail.
        if (!value || *value < 100 || *value > 599 || *value != static_cast<unsigned>(*value))
            return bad("status must be an HTTP status code");
        rule.status = static_cast<unsigned>(*value);
    }
    // Body stays unset when the parameter is absent, so the normal answer is kept unless a status
    // is set.
    rule.body = request.param("body");
    if (auto type = request.param("contentType"))
        rule.contentType = *type;
    if (auto delay = request.param("delay")) {
        auto value = parseNumber(*delay);
        if (!value || *value < 0 || *value > 3600)
            return bad("delay must be seconds from 0 to 3600");
        rule.delay = *value;
    }
    if (auto silent = request.param("silent"))
        rule.silent = *silent == "1" || *silent == "true";
    if (auto times = request.param("times")) {
        auto value = parseNumber(*times);
        // Rejects zero, negatives and fractions: "3" allows three matches, and "1.5" fails.
        if (!value || *value < 1 || *value != static_cast<int>(*value))
            return bad("times must be a positive whole number");
        rule.times = static_cast<int>(*value);
    }
    // The JSON is taken before the rule is moved into the list, and it is echoed back so the
    // caller sees the values that were stored.
    tk::Json added = rule.toJson();
    addRule(target, std::move(rule));
    return Reply::now(Response::json({{"status", "ok"}, {"server", serverName(target)}, {"rule", added}}));
}

} // namespace site
