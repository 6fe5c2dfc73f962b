#include "net/myStat.h"

#include "common/StringHelpers.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "net/VisitCounter.h"
#include "platform/HttpClient.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kTableSource = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The current Unix time in whole seconds, fraction cut off, in decimal.
std::string currentTime()
{
    return std::to_string(static_cast<long long>(std::trunc(tk::RunLoop::main().unixTime())));
}

struct GDateTimeUnref {
    void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using GDateTimePtr = std::unique_ptr<GDateTime, GDateTimeUnref>;

gint64 microseconds(GDateTime* time)
{
    return g_date_time_to_unix(time) * gint64{G_USEC_PER_SEC} + g_date_time_get_microsecond(time);
}

// The event server gets its requests one at a time, in the order they were
// made, so that it receives the start-up events in the order the app sends
// them, whatever the connections do. A request waits for the answer (or
// failure) of the one before it.
struct Lane {
    struct Item {
        std::string url;
        HttpClient::Completion completion;
    };
    std::deque<Item> items;
    bool busy = false;
};

std::map<std::string, Lane>& lanes()
{
    static std::map<std::string, Lane> all;
    return all;
}

void startNext(const std::string& server)
{
    Lane& lane = lanes()[server];
    if (lane.busy || lane.items.empty())
        return;
    lane.busy = true;
    HttpClient::shared().get(lane.items.front().url, {}, HttpClient::defaultTimeout, HttpClient::Effects::SideEffects,
                             [server](std::optional<std::string> body, std::optional<HttpError> error) {
                                 Lane& answered = lanes()[server];
                                 Lane::Item item = std::move(answered.items.front());
                                 answered.items.pop_front();
                                 answered.busy = false;
                                 startNext(server);
                                 if (item.completion)
                                     item.completion(std::move(body), std::move(error));
                             });
}

void sendInOrder(const std::string& server, std::string url, HttpClient::Completion completion)
{
    lanes()[server].items.push_back(Lane::Item{std::move(url), std::move(completion)});
    startNext(server);
}

// A channel's counter upload that is out, from its first request until the
// last of its four has an answer. The values it carries come off the
// counters only as each answer arrives, so a second upload before then would
// read them again and the server would count them twice.
struct ChannelUpload {
    int unanswered = VisitCounter::count;
    // The `finished` of the call that sent it and of the calls that came while
    // it was out.
    std::vector<std::function<void()>> waiting;
};

std::map<std::string, std::shared_ptr<ChannelUpload>, std::less<>>& uploadsOut()
{
    static std::map<std::string, std::shared_ptr<ChannelUpload>, std::less<>> all;
    return all;
}

} // namespace

std::optional<std::string> myStat::uuid()
{
    return tk::Device::identifierForVendor();
}

std::optional<std::string> myStat::sn()
{
    auto id = uuid();
    if (!id)
        return std::nullopt;
    return encodeBase64String(*id);
}

std::string myStat::version()
{
    return tk::Device::shortVersionString();
}

std::string myStat::EncryptTheData(std::string_view query)
{
    std::string text = encodeBase64String(query);
    std::reverse(text.begin(), text.end());
    // A table shorter than the alphabet (a broken setting) leaves the
    // characters it has no image for as they are.
    const std::string& table = tk::Settings::shared().statTable;
    for (char& c : text) {
        const auto at = kTableSource.find(c);
        if (at != std::string_view::npos && at < table.size())
            c = table[at];
    }
    return text;
}

std::optional<std::string> myStat::MD5WithType(const std::string& type, const std::string& from)
{
    const auto id = uuid();
    const auto serial = sn();
    if (!id || !serial)
        return std::nullopt;
    const std::string time = currentTime();
    const std::string bare = version();
    const std::string code = MD5(from + bare + type + *id + time + tk::Settings::shared().statSalt);
    const std::string query = "type=" + type + "&from=" + from + "&version=iOS-" + bare + "&sn=" + *serial +
                              "&code=" + code + "&time=" + time;
    return EncryptTheData(query);
}

void myStat::postData(const std::string& eventName)
{
    const auto sc = MD5WithType(eventName, "news");
    if (!sc)
        return;
    // "sc" goes into the URL as it stands: the server reads "+", "/" and "=" raw.
    const std::string& server = tk::Settings::shared().statsA;
    sendInOrder(server, server + "/count.do?sc=" + *sc, nullptr);
}

long long myStat::componentsFromDate(double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return 0;
    if (end < start)
        return -componentsFromDate(end, start);
    const auto startUs = static_cast<gint64>(std::llround(start * 1e6));
    const auto endUs = static_cast<gint64>(std::llround(end * 1e6));

    GDateTimePtr whole(g_date_time_new_from_unix_local(startUs / G_USEC_PER_SEC));
    GDateTimePtr from(whole ? g_date_time_add(whole.get(), startUs % G_USEC_PER_SEC) : nullptr);
    if (!from)
        return (endUs - startUs) / G_USEC_PER_SEC % 86400;

    // Whole calendar days keep the wall-clock time, so what is left after the
    // most days that fit is the hours, minutes and seconds of the interval
    // (whole months and years are whole days too).
    auto afterDays = [&](gint64 days) -> gint64 {
        GDateTimePtr moved(g_date_time_add_days(from.get(), static_cast<gint>(days)));
        return moved ? microseconds(moved.get()) : G_MAXINT64;
    };
    gint64 days = (endUs - startUs) / (gint64{G_USEC_PER_SEC} * 86400);
    while (days > 0 && afterDays(days) > endUs)
        --days;
    while (afterDays(days + 1) <= endUs)
        ++days;
    return (endUs - afterDays(days)) / G_USEC_PER_SEC;
}

void myStat::postDataByView(const std::string& channelKey, const std::vector<long long>& dataArr,
                            std::function<void()> finished)
{
    if (dataArr.empty()) {
        tk::log(" " + channelKey + "=没数据!");
        if (finished)
            finished();
        return;
    }
    if (dataArr.size() != static_cast<std::size_t>(VisitCounter::count)) {
        // Values without their places cannot be matched to counter names.
        tk::log(" " + channelKey + ": " + std::to_string(dataArr.size()) + " visit counters, not 4; not sent");
        if (finished)
            finished();
        return;
    }
    const auto id = uuid();
    const auto serial = sn();
    if (!id || !serial) {
        if (finished)
            finished();
        return;
    }

    if (const auto out = uploadsOut().find(channelKey); out != uploadsOut().end()) {
        // The stored values still hold what is out; sending them would count
        // it twice. What was counted since waits for the next flush.
        if (finished)
            out->second->waiting.push_back(std::move(finished));
        return;
    }
    auto upload = std::make_shared<ChannelUpload>();
    if (finished)
        upload->waiting.push_back(std::move(finished));
    uploadsOut().emplace(channelKey, upload);

    const std::string view = "view_" + channelKey;
    const std::string version = "iOS-" + myStat::version();
    const std::string from = "test";
    const std::string time = currentTime();
    const auto& settings = tk::Settings::shared();
    // All four go out at once: each answer touches only its own counter.
    for (int i = 0; i < VisitCounter::count; ++i) {
        const long long sent = dataArr[static_cast<std::size_t>(i)];
        const std::string keys(VisitCounter::names[static_cast<std::size_t>(i)]);
        const std::string count = std::to_string(sent);
        const std::string code = MD5(from + version + view + count + keys + *id + time + settings.statSalt);
        const std::string query = "from=" + from + "&version=" + version + "&view=" + view + "&count=" + count +
                                  "&keys=" + keys + "&sn=" + *serial + "&code=" + code + "&time=" + time;
        const std::string sc = URLEncodedString(EncryptTheData(query));
        HttpClient::shared().get(
            settings.statsB + "/count.do?sc=" + sc, {}, HttpClient::defaultTimeout, HttpClient::Effects::SideEffects,
            [channelKey, i, sent, departures = VisitCounter::departures(channelKey),
             upload](std::optional<std::string>, std::optional<HttpError> error) {
                if (error)
                    tk::log("行为统计上传失败!");
                else
                    VisitCounter::acknowledgeUpload(tk::UserDefaults::standard(), channelKey, i, sent, departures);
                if (--upload->unanswered > 0)
                    return;
                // The channel is free before the waiting calls run, so one
                // that flushes again sends what is stored now.
                uploadsOut().erase(channelKey);
                for (const auto& done : upload->waiting)
                    done();
            });
    }
}
