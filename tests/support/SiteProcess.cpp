/*
 * Runs the site binary as a child process, learns its addresses from the port file it writes, and
 * queries its servers over HTTP. start launches it and pumps the main run loop until that file
 * appears or the child exits, then parses it into addresses_, on which apiBase, configBase and
 * statsRecords depend. stop sends SIGTERM and waits, forcing the exit if that wait runs out.
 * writeAppSettings rewrites the repository settings so that every address in them points at the
 * running site.
 */
#include "support/SiteProcess.h"

#include "foundation/RunLoop.h"
#include "support/HttpProbe.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace test {

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

tk::Json getJson(const std::string& url)
{
    HttpAnswer answer = httpGet(url);
    if (answer.status != 200)
        return nullptr;
    return tk::parseJson(answer.body).value_or(nullptr);
}

} // namespace

SiteProcess::~SiteProcess()
{
    // The child is stopped even when the caller never called stop.
    stop();
}

bool SiteProcess::start(const std::string& folder, std::string& error)
{
    const std::string portFile = folder + "/site-ports.json";
    const std::string log = folder + "/site.log";
    const std::string binary = binaryDir() + "/site/newsreader-site";
    const std::string settings = sourceDir() + "/config/settings.json";
    // A stale port file would end the wait below at once, so it is removed before the launch.
    std::filesystem::remove(portFile);

    std::unique_ptr<GSubprocessLauncher, decltype(&g_object_unref)> launcher(
        g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE), &g_object_unref);
    // Standard error goes to the log that error messages quote; standard output is silenced.
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), log.c_str());
    GError* raw = nullptr;
    process_.reset(g_subprocess_launcher_spawn(launcher.get(), &raw, binary.c_str(), "--settings", settings.c_str(),
                                               "--free-ports", "--port-file", portFile.c_str(), nullptr));
    if (!process_) {
        error = std::string("cannot start the site: ") + (raw ? raw->message : "unknown error");
        g_clear_error(&raw);
        return false;
    }

    // GSubprocess drops its identifier once the child has terminated, so null means the child
    // exited.
    auto exited = [&] { return g_subprocess_get_identifier(process_.get()) == nullptr; };
    // The main loop must run for the child's exit to be noticed; the wait ends early on either
    // condition.
    tk::RunLoop::main().runUntil([&] { return std::filesystem::exists(portFile) || exited(); }, 30);
    // Checked again because the wait also ends on exit or timeout; the child's log then tells why.
    if (!std::filesystem::exists(portFile)) {
        error = "the site reported no ports: " + readFile(log);
        stop();
        return false;
    }
    addresses_ = tk::parseJson(readFile(portFile)).value_or(nullptr);
    // Only apiBase and configBase are required here; missing stats addresses are not caught.
    if (!addresses_.is_object() || apiBase().empty() || configBase().empty()) {
        error = "the site's port file is not what was expected: " + readFile(portFile);
        stop();
        return false;
    }
    return true;
}

void SiteProcess::stop()
{
    if (!process_)
        return;
    // A polite SIGTERM first; the async wait's callback flips done when the child has been reaped.
    g_subprocess_send_signal(process_.get(), SIGTERM);
    bool done = false;
    g_subprocess_wait_async(
        process_.get(), nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
    if (!tk::RunLoop::main().runUntil([&] { return done; }, 10)) {
        // After the first wait runs out, the child is killed and waited for once more.
        g_subprocess_force_exit(process_.get());
        tk::RunLoop::main().runUntil([&] { return done; }, 10);
    }
    // Dropping the handle makes isRunning false and lets a later start run again.
    process_.reset();
}

bool SiteProcess::writeAppSettings(const std::string& path, std::string& error) const
{
    const std::string source = sourceDir() + "/config/settings.json";
    auto settings = tk::parseJson(readFile(source));
    if (!settings || !settings->is_object()) {
        error = "cannot read " + source;
        return false;
    }
    static const char* const keys[] = {"apiBase", "configBase", "statsA", "statsB"};
    std::vector<std::pair<std::string, std::string>> moves;
    for (const char* key : keys) {
        const auto* old = tk::member(*settings, key);
        std::string now = addresses_.value(key, "");
        // A key whose old value differs from the reported one records an (old, new) pair, used
        // below to move values that embed the old address.
        if (old && old->is_string() && old->get<std::string>() != now)
            moves.emplace_back(old->get<std::string>(), now);
        (*settings)[key] = now;
    }
    // Each other string value equal to an old address, or starting with it followed by '/', gets
    // the new address in front of its rest: with old base B and new base N, "B/review/1" becomes
    // "N/review/1". The '/' test leaves a value whose text merely begins with B unchanged. Only
    // the first matching pair is applied.
    for (auto& [name, value] : settings->items()) {
        if (!value.is_string() || std::find(std::begin(keys), std::end(keys), name) != std::end(keys))
            continue;
        const std::string text = value.get<std::string>();
        for (const auto& [from, to] : moves) {
            if (text == from || text.starts_with(from + "/")) {
                value = to + text.substr(from.size());
                break;
            }
        }
    }
    // The file is truncated and rewritten; the stream state after the dump tells whether writing
    // failed.
    std::ofstream out(path, std::ios::trunc);
    if (!(out << settings->dump(2) << '\n')) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

tk::Json SiteProcess::apiJson(const std::string& pathAndQuery) const
{
    return getJson(apiBase() + pathAndQuery);
}

tk::Json SiteProcess::configJson(const std::string& pathAndQuery) const
{
    return getJson(configBase() + pathAndQuery);
}

tk::Json SiteProcess::apiRecords() const
{
    return apiJson("/_recorded");
}

tk::Json SiteProcess::statsRecords(const std::string& server) const
{
    // server must be one of the address keys; an unknown name gives an empty base, so the URL is
    // the bare path.
    tk::Json recorded = getJson(addresses_.value(server, "") + "/_recorded");
    // A failed request, a non-object reply or a missing "stats" member all give an empty array,
    // never null.
    return recorded.is_object() ? recorded.value("stats", tk::Json::array()) : tk::Json::array();
}

bool SiteProcess::reset() const
{
    // Only a 200 answer counts as success; the body is empty form data.
    return httpRequest("POST", apiBase() + "/_control/reset", "application/x-www-form-urlencoded", "").status == 200;
}

} // namespace test
