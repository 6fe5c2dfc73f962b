/*
 * Exercises VisitCounter's per-channel counters in the standard user defaults. Each channel has
 * four keys, named after the channel and the counter. recordDeparture adds a visit, an exit and
 * the stay time, and acknowledgeUpload subtracts exactly what an upload carried. The
 * acknowledgement test shows that departures recorded while an upload is out survive it, that
 * subtraction stops at zero, and that a key removed in the meantime is not recreated.
 */
#include "net/VisitCounter.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Shorthand for the hot channel's stored values; an empty vector means none of its keys are
// stored.
std::vector<long long> hot(tk::UserDefaults& store)
{
    return VisitCounter::storedValues(store, "hot");
}

TEST(VisitCounter, KeysAreChannelAndCounterName)
{
    const auto keys = VisitCounter::keys("hot");
    EXPECT_EQ(keys, (std::array<std::string, 4>{"hot_gg_visit_count", "hot_gg_visit_usernum", "hot_gg_visit_time",
                                                "hot_gg_exit_count"}));
    EXPECT_EQ(VisitCounter::key("pingce", 3), "pingce_gg_exit_count");
    // Index 4 is past the four counters, so key returns an empty string.
    EXPECT_EQ(VisitCounter::key("hot", 4), "");
}

TEST(VisitCounter, DeparturesGrowTheCounters)
{
    auto& store = tk::UserDefaults::standard();
    EXPECT_TRUE(hot(store).empty());

    VisitCounter::recordDeparture(store, "hot", 10);
    // One departure of 10 gives count 1, usernum 1, time 10 and exits 1; on the second departure
    // usernum stays at 1 while the others grow.
    EXPECT_EQ(hot(store), (std::vector<long long>{1, 1, 10, 1}));
    VisitCounter::recordDeparture(store, "hot", 20);
    EXPECT_EQ(hot(store), (std::vector<long long>{2, 1, 30, 2}));
    // A clock that went back adds no time and takes none away.
    VisitCounter::recordDeparture(store, "hot", -500);
    EXPECT_EQ(hot(store), (std::vector<long long>{3, 1, 30, 3}));
    EXPECT_TRUE(VisitCounter::storedValues(store, "zixun").empty());
}

TEST(VisitCounter, StoredZerosStillCount)
{
    auto& store = tk::UserDefaults::standard();
    for (const auto& key : VisitCounter::keys("bagua"))
        store.setInteger(0, key);
    // Keys stored as 0 are reported, unlike keys that were never set.
    EXPECT_EQ(VisitCounter::storedValues(store, "bagua"), (std::vector<long long>{0, 0, 0, 0}));
}

TEST(VisitCounter, AcknowledgedUploadTakesOffOnlyWhatWasSent)
{
    auto& store = tk::UserDefaults::standard();
    VisitCounter::recordDeparture(store, "hot", 40);
    // The departure count at the moment of sending is passed with every acknowledgement, alongside
    // the value that was sent.
    const auto sentAt = VisitCounter::departures("hot");
    const auto sent = hot(store); // 1, 1, 40, 1

    // Two more departures while the upload is in flight.
    VisitCounter::recordDeparture(store, "hot", 5);
    VisitCounter::recordDeparture(store, "hot", 7);
    for (int i = 0; i < 4; ++i)
        VisitCounter::acknowledgeUpload(store, "hot", i, sent[static_cast<std::size_t>(i)], sentAt);
    // The store held 3, 1, 52, 3; count, time and exits lose exactly what was sent (3-1, 52-40,
    // 3-1), while usernum stays 1 because departures followed the snapshot.
    EXPECT_EQ(hot(store), (std::vector<long long>{2, 1, 12, 2}));

    // Nothing new: everything goes to 0 and the keys stay.
    const auto sentAt2 = VisitCounter::departures("hot");
    const auto sent2 = hot(store);
    for (int i = 0; i < 4; ++i)
        VisitCounter::acknowledgeUpload(store, "hot", i, sent2[static_cast<std::size_t>(i)], sentAt2);
    EXPECT_EQ(hot(store), (std::vector<long long>{0, 0, 0, 0}));

    // A counter lowered meanwhile never goes negative; a removed key stays removed.
    store.setInteger(3, "hot_gg_visit_count");
    // A stored 3 minus a sent 10 stops at 0.
    VisitCounter::acknowledgeUpload(store, "hot", 0, 10, VisitCounter::departures("hot"));
    EXPECT_EQ(store.integerForKey("hot_gg_visit_count"), 0);
    store.removeObjectForKey("hot_gg_exit_count");
    VisitCounter::acknowledgeUpload(store, "hot", 3, 1, VisitCounter::departures("hot"));
    EXPECT_FALSE(store.objectForKey("hot_gg_exit_count"));
}

} // namespace
