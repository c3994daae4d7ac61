/*
 * Checks the bounded message list on its own, then postMessage(), which writes one text both to
 * standard error and to the shared list behind postedMessages(). That list lives on from test to
 * test, so the tests that post clear it first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "app/message_list.h"
#include "app/messages.h"

namespace {

using Clock = std::chrono::system_clock;

std::vector<std::string> textsOf(const MessageList& list) {
    std::vector<std::string> texts;
    for (const Message& message : list.all()) texts.push_back(message.text);
    return texts;
}

TEST(MessageList, KeepsKindTextAndTimeInOrderWithTheNewestLatest) {
    MessageList list;
    EXPECT_EQ(nullptr, list.latest());
    // The caller gives the time, so the test can compare it exactly and needs no tolerance.
    const Clock::time_point first = Clock::now();
    list.add(MessageKind::Error, "Could not load the mesh a.obj: it cannot be opened", first);
    list.add(MessageKind::Info, "Loaded b.obj: 3 vertices, 1 triangles in 2 ms", first + std::chrono::seconds(5));
    ASSERT_EQ(2u, list.all().size());
    EXPECT_EQ(MessageKind::Error, list.all()[0].kind);
    EXPECT_EQ(first, list.all()[0].time);
    ASSERT_NE(nullptr, list.latest());
    EXPECT_EQ(MessageKind::Info, list.latest()->kind);
    EXPECT_EQ("Loaded b.obj: 3 vertices, 1 triangles in 2 ms", list.latest()->text);

    list.clear();
    EXPECT_TRUE(list.all().empty());
    EXPECT_EQ(nullptr, list.latest());
}

TEST(MessageList, PastItsCapacityTheOldestGo) {
    MessageList list(3);
    // Five messages go into a list of three: adding 4 drops 1 and adding 5 drops 2, which leaves
    // 3, 4 and 5, oldest first.
    for (int i = 1; i <= 5; ++i) list.add(MessageKind::Warning, std::to_string(i), Clock::now());
    EXPECT_EQ((std::vector<std::string>{"3", "4", "5"}), textsOf(list));
}

TEST(MessageList, ClockTextIsTheLocalTimeOfDay) {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so the date is 2 January 2026.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 13;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value leaves it to mktime to find out whether daylight saving applies on that
    // date.
    local.tm_isdst = -1;
    EXPECT_EQ("13:05:09", clockText(Clock::from_time_t(std::mktime(&local))));
}

TEST(PostMessage, WritesTheSameLineToStandardErrorAndTheList) {
    postedMessages().clear();
    testing::internal::CaptureStderr();
    postMessage(MessageKind::Warning, "The object table is full (50 entries): nothing added");
    EXPECT_EQ("The object table is full (50 entries): nothing added\n", testing::internal::GetCapturedStderr());
    ASSERT_EQ(1u, postedMessages().all().size());
    EXPECT_EQ(MessageKind::Warning, postedMessages().latest()->kind);
    EXPECT_EQ("The object table is full (50 entries): nothing added", postedMessages().latest()->text);
}

// A file name is the user's bytes: one holding a line break cannot put a line of its own
// on standard error or in the window.
TEST(PostMessage, AFileNameCannotForgeALineOfItsOwn) {
    postedMessages().clear();
    testing::internal::CaptureStderr();
    postMessage(MessageKind::Error, "Could not load the mesh a.obj\nSaved the scene to b.json: 3 objects.obj: it does "
                                    "not exist");
    const std::string said = testing::internal::GetCapturedStderr();
    // The break inside the name comes out as a backslash and an n, so the only real line break is
    // the one that ends the message.
    EXPECT_EQ("Could not load the mesh a.obj\\nSaved the scene to b.json: 3 objects.obj: it does not exist\n", said);
    ASSERT_EQ(1u, postedMessages().all().size());
    // The list holds the escaped text as well, without the closing line break that substr() cuts
    // off.
    EXPECT_EQ(said.substr(0, said.size() - 1), postedMessages().latest()->text);
}

} // namespace
