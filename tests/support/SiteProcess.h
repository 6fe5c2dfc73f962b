#pragma once

#include "foundation/Json.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace test {

// The stand-in site as its own process (build/site/newsreader-site on free
// ports), for tests that run the app binary against it. Stopped, at the
// latest, when the object goes.
class SiteProcess {
public:
    SiteProcess() = default;
    ~SiteProcess();
    SiteProcess(const SiteProcess&) = delete;
    SiteProcess& operator=(const SiteProcess&) = delete;

    // Starts the site with the repository's settings and waits until it has
    // written its port file into `folder`. False with `error` set otherwise.
    bool start(const std::string& folder, std::string& error);
    // Ends the process (SIGTERM) and waits for it; its ports are then free.
    void stop();
    bool isRunning() const { return process_ != nullptr; }

    // {"apiBase", "configBase", "statsA", "statsB"} as the site reported them.
    const tk::Json& addresses() const { return addresses_; }
    std::string apiBase() const { return addresses_.value("apiBase", ""); }
    std::string configBase() const { return addresses_.value("configBase", ""); }

    // Writes the app's settings file: the repository's settings with the
    // site's four addresses, and the values that embed an old address (the
    // redirect and review links) moved to the new one, as scripts/run does.
    bool writeAppSettings(const std::string& path, std::string& error) const;

    // GET of a path on the content API or the configuration host; the parsed
    // body, or null when there was no JSON answer.
    tk::Json apiJson(const std::string& pathAndQuery) const;
    tk::Json configJson(const std::string& pathAndQuery) const;
    // The content API's record of the requests it has served (GET /_recorded).
    tk::Json apiRecords() const;
    // The statistics records of server "statsA" or "statsB", in order of arrival.
    tk::Json statsRecords(const std::string& server) const;
    // Forgets the records and rules of all four servers.
    bool reset() const;

private:
    std::unique_ptr<GSubprocess, decltype(&g_object_unref)> process_{nullptr, &g_object_unref};
    tk::Json addresses_;
};

} // namespace test
