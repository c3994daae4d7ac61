#include "filedialog/entry_list.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

char kindLetterForType(std::int32_t type_code) {
    switch (type_code) {
    case kEntryTypeDirectory:
        return 'd';
    case kEntryTypeRegular:
        return 'f';
    case kEntryTypeLink:
        return 'l';
    default:
        return 0;
    }
}

std::string fileExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string();
    return std::string(name.substr(dot));
}

namespace {

// The kind letter under which the dialog lists an entry, or 0 when it does not list it.
char listedKind(std::string_view name, std::int32_t type_code) {
    if (name == ".") return 0;
    return kindLetterForType(type_code);
}

// Kind letters order as signed characters whatever the platform's char is; this maps
// that order onto 0..255.
std::size_t kindRank(char kind) { return static_cast<unsigned char>(static_cast<signed char>(kind)) ^ 0x80u; }

} // namespace

std::optional<FileInfoStruct> fileInfoForEntry(std::string_view name, std::int32_t type_code) {
    char kind = listedKind(name, type_code);
    if (kind == 0) return std::nullopt;
    FileInfoStruct row;
    row.type = kind;
    row.fileName = std::string(name);
    if (kind == 'f') row.ext = fileExtension(name);
    return row;
}

bool fileInfoBefore(const FileInfoStruct& left, const FileInfoStruct& right) {
    if (left.type != right.type) return kindRank(left.type) < kindRank(right.type);
    // std::string compares as unsigned bytes, a prefix first.
    return left.fileName < right.fileName;
}

void sortFileList(std::vector<FileInfoStruct>& list) {
    // The listing hands rows over grouped by kind and sorted by strcoll, which in the
    // "C" collation the editor runs in is byte order: then one pass shows there is
    // nothing to do, which matters for a directory of 100,000 entries.
    if (!std::is_sorted(list.begin(), list.end(), fileInfoBefore)) {
        std::sort(list.begin(), list.end(), fileInfoBefore);
    }
}

std::vector<std::string> splitString(const std::string& text, char delimiter) {
    std::vector<std::string> arr;
    std::size_t start = 0;
    std::size_t found = text.find(delimiter);
    while (found != std::string::npos) {
        std::string token = text.substr(start, found - start);
        if (!token.empty()) arr.push_back(token);
        start = found + 1;
        found = text.find(delimiter, start);
    }
    // The rest after the last delimiter is kept even when empty: "C:\" gives "C:" and "".
    arr.push_back(text.substr(start));
    return arr;
}

bool replaceString(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match everywhere and never move the search on.
    if (from.empty()) return false;
    bool replaced = false;
    std::size_t found = text.find(from);
    while (found != std::string::npos) {
        text.replace(found, from.size(), to);
        replaced = true;
        // Continue after the inserted text, so a replacement containing the pattern
        // is not replaced again.
        found = text.find(from, found + to.size());
    }
    return replaced;
}

namespace {

// Notes the entries the dialog lists, their names left where the directory's records
// hold them: a record per entry allocated and freed again, and then a copy of each name,
// were a third of listing a big directory.
void keepListedName(void* context, std::size_t name_offset, std::size_t length, std::int32_t type_code) {
    auto& scratch = *static_cast<ListingScratch*>(context);
    const char kind = listedKind(std::string_view(scratch.names.data() + name_offset, length), type_code);
    if (kind == 0) return;
    scratch.order.push_back({0, static_cast<std::uint32_t>(name_offset), static_cast<std::uint16_t>(length), kind});
}

// The sort key of a name at a level of the sort: at the first level its kind's rank and
// its first seven bytes, at each level after that its next eight; big-endian and zero past
// the name's end, so comparing keys as integers compares kinds and then names as bytes
// (names hold no NUL, so a zero byte is the end of the name).
std::uint64_t sortKey(const ListingScratch& scratch, const ListingScratch::Entry& name, std::size_t level) {
    const std::size_t from = level == 0 ? 0 : 7 + 8 * (level - 1);
    const std::size_t width = level == 0 ? 7 : 8;
    if (from >= name.length) return level == 0 ? std::uint64_t{kindRank(name.kind)} << 56 : 0;
    std::uint64_t word = 0;
    std::memcpy(&word, scratch.names.data() + name.offset + from, 8);
    word = __builtin_bswap64(word);
    const std::size_t kept = std::min<std::size_t>(width, name.length - from); // name bytes in the key
    if (level == 0) word >>= 8;                                                // room for the rank
    const unsigned dropped = static_cast<unsigned>(8 * (width - kept));
    word = dropped == 0 ? word : word >> dropped << dropped;
    return level == 0 ? std::uint64_t{kindRank(name.kind)} << 56 | word : word;
}

// Runs shorter than this are sorted by comparison, longer ones dealt out by a byte.
constexpr std::size_t kSplitRun = 64;
// Pieces of the order at least this long are offered to the other sorting threads.
constexpr std::size_t kSharedPiece = 4096;

using Entry = ListingScratch::Entry;

// A part of the order still to sort, by its names from a level of the sort key on; keyed
// when the keys of that level are already in it.
struct SortPiece {
    Entry* first;
    Entry* last;
    std::size_t level;
    bool keyed;
};

// The pieces that the threads sorting one listing share out: a thread that deals a long
// piece out offers its parts here, and any thread with nothing to do takes one. Pieces
// never overlap, so each is sorted by one thread without locks.
class SharedSortWork {
public:
    void offer(const SortPiece& piece) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(piece);
            ++unfinished_;
        }
        ready_.notify_one();
    }
    // The next piece to sort; false once every piece offered is sorted.
    bool take(SortPiece& piece) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !pending_.empty() || unfinished_ == 0; });
        if (pending_.empty()) return false;
        piece = pending_.back();
        pending_.pop_back();
        return true;
    }
    void finished() {
        bool all_done = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            all_done = --unfinished_ == 0;
        }
        if (all_done) ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<SortPiece> pending_;
    std::size_t unfinished_ = 0;
};

// Sorts entries by kind and name eight bytes at a time: a pass over compact keys, then
// each run alike so far by its next eight bytes. Names in a big directory tend to share
// long prefixes ("IMG_2023...", "asset_000..."), whose levels are all alike: nothing to
// sort. A long run is dealt out by the highest byte in which its keys differ (a counting
// sort, through spare), and each part the same way: a directory's names differ in few
// bytes of a key (the digits of "asset_000123"), so the parts soon get short enough for
// std::sort, which would take seventeen rounds of comparisons over the whole run.
class NameSorter {
public:
    NameSorter(const ListingScratch& scratch, std::vector<Entry>& spare, SharedSortWork* shared)
        : scratch_(scratch), spare_(spare), shared_(shared) {}

    void sort(const SortPiece& piece) {
        if (piece.keyed)
            sortKeyed(piece.first, piece.last, piece.level);
        else
            sortFromLevel(piece.first, piece.last, piece.level);
    }

private:
    void sortFromLevel(Entry* first, Entry* last, std::size_t level) {
        for (Entry* item = first; item != last; ++item) item->key = sortKey(scratch_, *item, level);
        sortKeyed(first, last, level);
    }

    void sortKeyed(Entry* first, Entry* last, std::size_t level) {
        const auto count = static_cast<std::size_t>(last - first);
        if (count < kSplitRun) {
            std::sort(first, last, [](const Entry& a, const Entry& b) { return a.key < b.key; });
            sortRunsDeeper(first, last, level);
            return;
        }
        std::uint64_t differing = 0;
        for (const Entry* item = first; item != last; ++item) differing |= item->key ^ first->key;
        if (differing == 0) {
            // One run alike at this level; a key whose last byte is 0 holds the end of the
            // names, which are then alike in full.
            if ((first->key & 0xffu) != 0) hand(SortPiece{first, last, level + 1, false});
            return;
        }
        const unsigned shift = (63 - static_cast<unsigned>(__builtin_clzll(differing))) / 8 * 8;
        std::size_t start[257] = {};
        for (const Entry* item = first; item != last; ++item) ++start[((item->key >> shift) & 0xff) + 1];
        for (int b = 1; b <= 256; ++b) start[b] += start[b - 1];
        if (spare_.size() < count) spare_.resize(count);
        std::size_t next[256];
        std::copy(start, start + 256, next);
        for (const Entry* item = first; item != last; ++item) spare_[next[(item->key >> shift) & 0xff]++] = *item;
        std::copy(spare_.begin(), spare_.begin() + static_cast<std::ptrdiff_t>(count), first);
        for (int b = 0; b < 256; ++b)
            if (start[b + 1] - start[b] > 1) hand(SortPiece{first + start[b], first + start[b + 1], level, true});
    }

    // Entries already in key order: each run alike at this level is sorted by its next.
    void sortRunsDeeper(Entry* first, Entry* last, std::size_t level) {
        for (Entry* run = first; run != last;) {
            Entry* end = run + 1;
            while (end != last && end->key == run->key) ++end;
            if (end - run > 1 && (run->key & 0xffu) != 0) sortFromLevel(run, end, level + 1);
            run = end;
        }
    }

    // Sorts a piece here, or offers it to the other threads when it is long enough to be
    // worth their taking.
    void hand(const SortPiece& piece) {
        if (shared_ != nullptr && static_cast<std::size_t>(piece.last - piece.first) >= kSharedPiece)
            shared_->offer(piece);
        else
            sort(piece);
    }

    const ListingScratch& scratch_;
    std::vector<Entry>& spare_;
    SharedSortWork* shared_;
};

// Copies size bytes, most of them names of a few dozen, by two fixed-size copies that
// overlap in the middle instead of a call of memcpy for each: a listing copies 200,000.
void copyShort(char* to, const char* from, std::size_t size) {
    auto overlapping = [&](auto word) {
        std::memcpy(&word, from, sizeof word);
        std::memcpy(to, &word, sizeof word);
        std::memcpy(&word, from + size - sizeof word, sizeof word);
        std::memcpy(to + size - sizeof word, &word, sizeof word);
    };
    struct Sixteen {
        std::uint64_t low, high;
    };
    if (size >= 16 && size <= 32)
        overlapping(Sixteen{});
    else if (size >= 8 && size < 16)
        overlapping(std::uint64_t{});
    else if (size >= 4 && size < 8)
        overlapping(std::uint32_t{});
    else if (size != 0)
        std::memcpy(to, from, size);
}

// Writes text into a string whose room is likely big enough already (a row's name from
// the listing before): assigning went through the general replace, a fifth of a listing.
void setText(std::string& text, std::string_view value) {
    if (text.size() != value.size()) text.resize(value.size());
    copyShort(text.data(), value.data(), value.size());
}

// How many rows ahead the names are asked for.
constexpr std::size_t kPrefetchDistance = 8;

// Writes rows [first, last) from the sorted order. In name order the names lie scattered
// over the directory's records and the rows' names over the heap: asking for both a few
// rows ahead hides most of the wait.
void writeRows(const ListingScratch& scratch, std::vector<FileInfoStruct>& rows, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        if (i + kPrefetchDistance < last) {
            __builtin_prefetch(scratch.names.data() + scratch.order[i + kPrefetchDistance].offset);
            __builtin_prefetch(rows[i + kPrefetchDistance].fileName.data(), 1);
        }
        const Entry& listed = scratch.order[i];
        const std::string_view name(scratch.names.data() + listed.offset, listed.length);
        FileInfoStruct& row = rows[i];
        row.type = listed.kind;
        setText(row.fileName, name);
        const std::size_t dot = listed.kind == 'f' ? name.rfind('.') : std::string_view::npos;
        setText(row.ext, dot != std::string_view::npos ? name.substr(dot) : std::string_view());
    }
}

// Listings shorter than this are sorted on the calling thread alone: starting threads
// would cost more than they save.
constexpr std::size_t kThreadedListing = 16384;
// Rows a thread writes at a time.
constexpr std::size_t kRowsPerTake = 4096;

unsigned processorsAllowed() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
    return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
}

unsigned sortingThreads(unsigned asked, std::size_t count) {
    if (asked != 0) return asked;
    return count < kThreadedListing ? 1 : std::min(processorsAllowed(), 4u);
}

// Sorts the order and writes the rows from it on this thread and threads - 1 others: the
// sort's long pieces are shared out as they are cut, and then the rows in slices.
void sortAndWriteRows(ListingScratch& scratch, std::vector<FileInfoStruct>& rows, unsigned threads) {
    const std::size_t count = scratch.order.size();
    if (scratch.spares.size() < threads) scratch.spares.resize(threads);
    SharedSortWork shared;
    shared.offer(SortPiece{scratch.order.data(), scratch.order.data() + count, 0, false});
    std::atomic<std::size_t> next_row{0};
    auto work = [&](unsigned thread) {
        NameSorter sorter(scratch, scratch.spares[thread], &shared);
        SortPiece piece{};
        while (shared.take(piece)) {
            sorter.sort(piece);
            shared.finished();
        }
        // take() says no more only once every piece is sorted, under the lock every
        // sorting thread took: the whole order is final and seen here.
        for (std::size_t first; (first = next_row.fetch_add(kRowsPerTake)) < count;)
            writeRows(scratch, rows, first, std::min(first + kRowsPerTake, count));
    };
    std::vector<std::thread> started;
    for (unsigned thread = 1; thread < threads; ++thread) {
        try {
            started.emplace_back(work, thread);
        } catch (const std::system_error&) {
            break; // the threads there are share the work out between them
        }
    }
    work(0);
    for (std::thread& thread : started) thread.join();
}

} // namespace

// The rows are written in the display order straight from the sorted names: every field of
// every row is written, so the rows of the previous listing lend their storage, names
// included, and moving between big directories allocates little.
void readDirectoryRows(const std::string& path, std::vector<FileInfoStruct>& rows, ListingScratch& scratch,
                       unsigned threads) {
    scratch.order.clear();
    if (!visitDirectory(path.c_str(), scratch.names, keepListedName, &scratch)) {
        rows.clear();
        return;
    }
    rows.resize(scratch.order.size());
    sortAndWriteRows(scratch, rows, sortingThreads(threads, scratch.order.size()));
}
