#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The usage-statistics reporter: start-up events to statistics server A and
// the channels' visit counters to server B, each one GET whose query is signed
// (MD5 over the values and the salt) and scrambled into "sc". The servers read
// the wire format exactly, so nothing here may change it: the signed values and
// their order, the "iOS-" prefix (only in the event query, in both the counter
// query and signature), and "sc" put into the event URL unescaped.
//
// Server addresses, the salt and the scrambling table come from the settings;
// time is the run loop clock's Unix time.
//
// Without a vendor identifier there is no identity to sign with: nothing is
// sent. Events are dropped (as any failed event is); counters stay in the store
// for the next flush.
class myStat {
public:
    // The vendor identifier's 36-character text; nothing when there is none.
    static std::optional<std::string> uuid();
    // Base64 of uuid(): 48 characters.
    static std::optional<std::string> sn();
    // The bundle's short version string.
    static std::string version();

    // Base64 of the query's UTF-8 bytes, reversed, then each letter and digit
    // replaced by its image in the substitution table ("+", "/", "=" stay).
    static std::string EncryptTheData(std::string_view query);

    // The scrambled, signed event query for `type` from `from`, at the current
    // time; nothing without a vendor identifier.
    static std::optional<std::string> MD5WithType(const std::string& type, const std::string& from);

    // Sends event `eventName` (from "news"); the answer is ignored. Events go
    // out one at a time, in the order they are made (each waits for the
    // answer to the one before), so server A receives them in that order.
    static void postData(const std::string& eventName);

    // Seconds of the stay from `start` to `end` (Unix times): the interval split
    // into years, months, days, hours, minutes and seconds in the local
    // calendar, counting only hours, minutes and seconds. Negative when `end`
    // is before `start`.
    static long long componentsFromDate(double start, double end);

    // Sends the channel's four counters (`dataArr` in counter order), one
    // request each, all with one time value, all four at once without waiting
    // for answers (they may arrive in any order). A counter whose upload
    // succeeds loses what was sent, so whatever it grew by meanwhile is kept;
    // a failed one is kept whole and logged. An empty list is logged and sends
    // nothing; so does a list without exactly four values. `finished`, when
    // given, runs once all four have their answers (at once when nothing is
    // sent).
    //
    // One upload of a channel is out at a time: while one is, a call for that
    // channel sends nothing (the values it was given still hold what is out)
    // and its `finished` runs with the answers of the one out. What was
    // counted meanwhile stays in the store for the next flush.
    static void postDataByView(const std::string& channelKey, const std::vector<long long>& dataArr,
                               std::function<void()> finished = nullptr);
};
