/*
 * Tests tk::NotificationCenter. observe returns a Token that keeps the observer registered. post
 * calls the observers of a name in the order they were added, skipping any tied to a different
 * sender. An observer whose token is released, or that is removed, is not called again, even in
 * the middle of a post. userInfo reaches observers, and a token may outlive its centre.
 */
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tk::Notification;
using tk::NotificationCenter;

TEST(NotificationCenter, PostRunsObserversOfTheNameInAddOrderFilteredBySender)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    int senderA = 0, senderB = 0;
    auto first = center.observe("SET", [&](const Notification& n) {
        calls.push_back("first");
        EXPECT_EQ(n.name, "SET");
    });
    // Tied to &senderA, so it is skipped both for a post from senderB and for a post with no
    // sender, as the second check shows.
    auto onlyA = center.observe("SET", [&](const Notification&) { calls.push_back("onlyA"); }, &senderA);
    auto other = center.observe("OTHER", [&](const Notification&) { calls.push_back("other"); });
    auto last = center.observe("SET", [&](const Notification& n) {
        calls.push_back("last");
        EXPECT_TRUE(n.userInfo.is_null());
    });

    center.post("SET", &senderA);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "onlyA", "last"}));
    calls.clear();
    center.post("SET", &senderB);
    center.post("SET");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "last", "first", "last"}));
    // Three observers of "SET" remain, onlyA among them; the "OTHER" observer is counted under its
    // own name.
    EXPECT_EQ(center.observerCount("SET"), 3u);
}

TEST(NotificationCenter, ReleasedOrRemovedObserverIsNeverCalled)
{
    NotificationCenter center;
    struct Screen {
        NotificationCenter::Token token;
        std::shared_ptr<int> hits = std::make_shared<int>(0);
    };
    auto screen = std::make_unique<Screen>();
    // This copy keeps the counter alive after the screen is destroyed, so *hits can still be read.
    auto hits = screen->hits;
    screen->token = center.observe("SET", [counter = hits.get()](const Notification&) { ++*counter; });
    int removedHits = 0;
    auto removed = center.observe("SET", [&](const Notification&) { ++removedHits; });

    center.post("SET");
    EXPECT_EQ(*hits, 1);
    screen.reset(); // the screen goes, its token with it, without removing the observer
    center.remove(removed);
    center.post("SET");
    EXPECT_EQ(*hits, 1);
    EXPECT_EQ(removedHits, 1);
    // Both the released observer and the removed one are gone from the count.
    EXPECT_EQ(center.observerCount("SET"), 0u);
    center.remove(nullptr);
    center.remove(std::make_shared<int>(1)); // not a token: ignored
}

TEST(NotificationCenter, ChangesDuringAPost)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationCenter::Token second, added, self;
    auto first = center.observe("SET", [&](const Notification&) {
        calls.push_back("first");
        second.reset(); // a later observer released mid-post is not called
        if (!added)
            added = center.observe("SET", [&](const Notification&) { calls.push_back("added"); });
    });
    second = center.observe("SET", [&](const Notification&) { calls.push_back("second"); });
    auto text = std::make_shared<std::string>("self");
    self = center.observe("SET", [&, text](const Notification&) {
        self.reset(); // releases its own token, and so this closure's entry
        calls.push_back(*text); // still valid: the post keeps the closure alive while it runs
    });

    center.post("SET");
    // second was released by first before its turn, and added does not run in the post that added
    // it. So only first and self ran.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));
    calls.clear();
    center.post("SET");
    // self released its own token, so the second post calls first and then added.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, DefaultCenterCarriesUserInfoAndATokenMayOutliveItsCentre)
{
    tk::Json seen;
    auto token = NotificationCenter::defaultCenter().observe("SET", [&](const Notification& n) { seen = n.userInfo; });
    // The third argument of post arrives as Notification::userInfo; posts without one give null,
    // as the first test checked.
    NotificationCenter::defaultCenter().post("SET", nullptr, tk::Json{{"k", 1}});
    EXPECT_EQ(seen, (tk::Json{{"k", 1}}));

    NotificationCenter::Token orphan;
    {
        NotificationCenter shortLived;
        orphan = shortLived.observe("X", [](const Notification&) {});
    }
    orphan.reset(); // no crash
}
