// When the recovery file is written and removed, and how editors tell their own files
// from those that editors which did not end cleanly left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "app/recovery.h"

namespace {

namespace fs = std::filesystem;

using Action = RecoverySchedule::Action;

TEST(RecoverySchedule, WritesSoonAfterTheLastChangeAndAtMostThirtySecondsAfterAnUnwrittenOne) {
    RecoverySchedule schedule;
    // The time is an argument, so the test runs through minutes without waiting. The pause counts
    // from the call that first sees a new change count: 1 is first seen at 1.0 and written at 3.0,
    // while 3 is first seen at 11.0 and written at 13.0.
    const struct {
        double now;
        std::uint64_t changes;
        bool unsaved;
        Action expected;
        const char* why;
    } steps[] = {
        {0.0, 0, false, Action::None, "nothing unsaved, no file"},
        {1.0, 1, true, Action::None, "a change: wait for a pause"},
        {2.5, 1, true, Action::None, "1.5 s after it"},
        {3.0, 1, true, Action::Write, "2 s after the last change"},
        {3.1, 1, true, Action::None, "the file holds it"},
        {10.0, 2, true, Action::None, "another change"},
        {11.0, 3, true, Action::None, "and another a second later: the pause starts again"},
        {13.0, 3, true, Action::Write, "2 s of quiet"},
    };
    for (const auto& step : steps) {
        const Action action = schedule.next(step.changes, step.unsaved, step.now);
        EXPECT_EQ(step.expected, action) << step.why;
        // The schedule only says what to do; it learns from written() which change count the file
        // now holds, and so asks for nothing at 3.1.
        if (action == Action::Write) schedule.written(step.changes);
    }
    // A drag that never pauses still gets written within 30 s of its first change.
    std::uint64_t changes = 10;
    double written_at = -1.0;
    // The count rises at every half second, so two quiet seconds never come. The first of these
    // changes is seen at 20.0, which puts the write at 50.0.
    for (double now = 20.0; now < 60.0 && written_at < 0.0; now += 0.5) {
        if (schedule.next(++changes, true, now) == Action::Write) written_at = now;
    }
    EXPECT_DOUBLE_EQ(50.0, written_at);
    schedule.written(changes);
    EXPECT_FALSE(schedule.dueAt().has_value()) << "nothing waits";
    EXPECT_EQ(Action::None, schedule.next(changes + 1, true, 70.0));
    ASSERT_TRUE(schedule.dueAt().has_value());
    // The change was first seen at 70.0, and the pause of two seconds ends at 72.0.
    EXPECT_DOUBLE_EQ(72.0, *schedule.dueAt());

    // Saved, or undone back to the saved state: the file goes, once.
    EXPECT_EQ(Action::Remove, schedule.next(changes + 1, false, 71.0));
    // As with written(), the caller reports the removal, and the next call with nothing unsaved
    // then asks for nothing.
    schedule.removed();
    EXPECT_EQ(Action::None, schedule.next(changes + 1, false, 72.0));
    EXPECT_EQ(Action::None, schedule.next(changes + 2, true, 80.0)) << "unsaved again: wait for a pause";
    // First seen unsaved at 80.0, so due two seconds later.
    EXPECT_EQ(Action::Write, schedule.next(changes + 2, true, 82.0));
}

class RecoveryFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // None of these levels is made here, so claim() has to create them all. Going up two
        // parents from the folder reaches the one named after the process, which removes the whole
        // tree.
        folder =
            fs::temp_directory_path() / ("recovery-files-" + std::to_string(::getpid())) / "state" / "scene-editor";
        fs::remove_all(folder.parent_path().parent_path());
    }
    void TearDown() override { fs::remove_all(folder.parent_path().parent_path()); }

    // A failed claim marks the test as failed with its reason but does not end it, so the caller
    // can still get a null pointer.
    std::unique_ptr<RecoveryFiles> claim() {
        std::string problem;
        std::unique_ptr<RecoveryFiles> files = RecoveryFiles::claim(folder.string(), problem);
        if (files == nullptr) ADD_FAILURE() << problem;
        return files;
    }

    // Lock files are listed along with recovery files, so the counts in the tests cover both.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename());
        return found;
    }

    fs::path folder;
};

TEST_F(RecoveryFilesTest, RunningEditorsKeepTheirOwnFilesAndOnlyLeftOnesAreOffered) {
    std::unique_ptr<RecoveryFiles> first = claim(); // makes the folder and its parents
    std::unique_ptr<RecoveryFiles> second = claim();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->path(), second->path()) << "two editors never share a file";
    // Only the owner may list, read or enter the folder, as the files in it hold the user's
    // unsaved work.
    EXPECT_EQ(fs::perms(0700), fs::status(folder).permissions() & fs::perms::mask);
    EXPECT_EQ("", first->write("first's work"));
    EXPECT_EQ("", second->write("second's work"));
    EXPECT_TRUE(first->takeStale().empty()) << "the other editor is running";

    // The second ends without a clean exit (its lock goes with it, its file stays).
    second.reset();
    std::unique_ptr<RecoveryFiles> third = claim();
    {
        // The returned objects hold the claim on the files: while this vector lives the first
        // editor is offered nothing, and once the block has destroyed it the same file can be
        // taken again.
        std::vector<std::unique_ptr<StaleRecovery>> stale = third->takeStale();
        ASSERT_EQ(1u, stale.size());
        std::ifstream in(stale[0]->path());
        EXPECT_EQ("second's work", std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(first->takeStale().empty()) << "taken by the editor that offers it";
    } // not answered: left for the next editor
    std::vector<std::unique_ptr<StaleRecovery>> again = first->takeStale();
    ASSERT_EQ(1u, again.size());
    again[0]->discard();
    // The object still knows its path after the discard, though the file is gone.
    EXPECT_FALSE(fs::exists(again[0]->path()));

    // A clean exit leaves nothing; so does an editor that never had anything to keep.
    third.reset();
    // This is the clean exit: the first editor's written file goes too, where a mere reset() would
    // leave it behind as the second's was.
    first->finish();
    std::unique_ptr<RecoveryFiles> fourth = claim();
    EXPECT_TRUE(fourth->takeStale().empty());
    EXPECT_EQ(1u, names().size()) << "only the fourth's lock file: the others' are cleared";
    EXPECT_EQ("", fourth->write("fourth's"));
    fourth->remove();
    EXPECT_EQ(1u, names().size()) << "removed, the lock stays while the editor runs";
}

TEST_F(RecoveryFilesTest, AFileThatCannotBeReadIsSetAsideNotOfferedAgain) {
    std::unique_ptr<RecoveryFiles> left = claim();
    left->write("damaged");
    const std::string path = left->path();
    // Ending without finish() leaves the file behind, so the next editor finds it as a stale one.
    left.reset();
    std::unique_ptr<RecoveryFiles> next = claim();
    std::vector<std::unique_ptr<StaleRecovery>> stale = next->takeStale();
    ASSERT_EQ(1u, stale.size());
    // The new path is the old one with an ending added, and that ending is what a later
    // takeStale() passes over.
    EXPECT_EQ(path + ".damaged", stale[0]->setAside());
    EXPECT_TRUE(fs::exists(path + ".damaged")) << "kept for the user";
    EXPECT_TRUE(next->takeStale().empty());
}

TEST_F(RecoveryFilesTest, AFolderThatCannotBeMadeSaysWhy) {
    // Only the parent is made, which leaves the folder's own name free for the plain file that
    // blocks it.
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the folder should be";
    std::string problem;
    EXPECT_EQ(nullptr, RecoveryFiles::claim(folder.string(), problem));
    EXPECT_EQ("it is not a folder", problem);
}

} // namespace
