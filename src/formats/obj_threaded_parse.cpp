#include "formats/obj_threaded_parse.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "formats/obj_batch_records.h"
#include "formats/obj_mesh_builder.h"
#include "formats/obj_text_guard.h"
#include "formats/processors.h"

namespace obj_reader {

namespace {

// Large enough that a worker's start and each batch's set-up vanish next to the
// reading, small enough that a file of one batch keeps to the calling thread and the
// batches in flight cost little memory: up to four of them wait with their text and
// records (about twice the text), which at 512 KiB put 7 MiB on the peak of a 51 MB load.
constexpr std::size_t kBatchBytes = 128 * 1024;

using TextBuffer = std::vector<char, UninitializedAllocator<char>>;

bool isBreak(char c) { return c == '\n' || c == '\r'; }

// Finds a line longer than kMaxLineBytes in text that arrives a piece at a time. Most
// pieces hold many line breaks, and only the line that reaches into a piece from the one
// before and the lines between its breaks (all shorter than the piece) need a look.
class LineLengthCheck {
public:
    // Looks at text[0, size), which follows what was looked at before; true once a line
    // is too long.
    bool tooLongIn(const char* text, std::size_t size) {
        std::size_t first = 0;
        while (first < size && !isBreak(text[first])) ++first;
        if (first == size) {
            openLineBytes_ += size;
            return openLineBytes_ > kMaxLineBytes;
        }
        if (openLineBytes_ + first > kMaxLineBytes) return true;
        std::size_t last = size; // just past the last break
        while (!isBreak(text[last - 1])) --last;
        if (last - first > kMaxLineBytes) {
            std::size_t line_start = first + 1;
            for (std::size_t i = first + 1; i < last; ++i) {
                if (!isBreak(text[i])) continue;
                if (i - line_start > kMaxLineBytes) return true;
                line_start = i + 1;
            }
        }
        openLineBytes_ = size - last;
        return false;
    }

private:
    std::size_t openLineBytes_ = 0; // of the line the text so far ends in
};

// Hands out the text in batches that end at a line break (the last one may not), after
// a look at its byte-order mark and a check of its line lengths, and, for a reader that
// needs it, through the text guard (obj_text_guard.h). Each batch is followed by a '\n'
// beyond its text, which its readers may rely on.
class TextBatches {
public:
    TextBatches(TextReader reader, std::size_t batch_bytes, bool guard_indices)
        : reader_(std::move(reader)), batchBytes_(std::max<std::size_t>(batch_bytes, 1)), guardIndices_(guard_indices) {
    }

    // Fills batch with the next lines and the '\n' after them; false once the text is over
    // or refused. The room batch holds on entry is used again, for the text after these
    // lines.
    bool next(TextBuffer& batch) {
        TextBuffer rest;
        rest.swap(batch);
        rest.clear();
        if (ended_) return false;
        if (!sniffed_ && !sniffByteOrderMark()) return end();
        // text_[0, scanned_) has been checked; what follows waits for more text.
        std::size_t cut = 0; // just past the last line break found
        bool at_end = false;
        while (!at_end && (cut == 0 || scanned_ < batchBytes_)) {
            const std::size_t held = text_.size();
            const std::size_t want = held < batchBytes_ ? batchBytes_ - held : kReadChunkBytes;
            text_.resize(held + want);
            const std::size_t got = reader_(text_.data() + held, want);
            text_.resize(held + got);
            at_end = got == 0;
            const std::size_t searched = scanned_;
            if (!check(at_end)) {
                refusal_ = ObjStatus::LineTooLong;
                return end();
            }
            cut = std::max(cut, endOfLastLine(searched, scanned_));
        }
        if (at_end) {
            ended_ = true;
            cut = text_.size();
        }
        if (cut == 0) return end();
        // The batch keeps the buffer; the start of the next line moves to the other one.
        rest.reserve(roomPerBatch());
        rest.assign(text_.begin() + static_cast<std::ptrdiff_t>(cut), text_.end());
        text_.resize(cut);
        text_.push_back('\n');
        batch.swap(text_);
        text_.swap(rest);
        scanned_ -= cut;
        return true;
    }

    // Parsed unless the text was refused.
    ObjStatus refusal() const { return refusal_; }

private:
    std::size_t roomPerBatch() const { return batchBytes_ + kReadChunkBytes + 1; }

    // Checks the text after scanned_ and moves scanned_ past what may be read; false for
    // a line too long.
    bool check(bool at_end) {
        char* const text = text_.data() + scanned_;
        const std::size_t size = text_.size() - scanned_;
        if (!guardIndices_) {
            scanned_ += size;
            return !lines_.tooLongIn(text, size);
        }
        scanned_ += guard_.scan(text, size, at_end);
        return !guard_.lineTooLong();
    }

    bool end() {
        ended_ = true;
        text_ = {};
        return false;
    }

    // Just past the last '\n' or '\r' in text_[from, to), else 0. A "\r\n" cut between
    // its two bytes gives the batch after one empty line more, which reads as nothing.
    std::size_t endOfLastLine(std::size_t from, std::size_t to) const {
        for (std::size_t i = to; i > from; --i) {
            if (isBreak(text_[i - 1])) return i;
        }
        return 0;
    }

    // A UTF-8 mark is dropped, a UTF-16 or UTF-32 one refuses the text unread: read as
    // bytes, such text is a jumble of NUL bytes.
    bool sniffByteOrderMark() {
        sniffed_ = true;
        char start[4];
        std::size_t filled = 0;
        while (filled < 4) {
            const std::size_t got = reader_(start + filled, 4 - filled);
            if (got == 0) break;
            filled += got;
        }
        text_.reserve(roomPerBatch());
        switch (byteOrderMarkOf(start, filled)) {
        case ByteOrderMark::None:
            text_.assign(start, start + filled);
            return true;
        case ByteOrderMark::Utf8:
            text_.assign(start + 3, start + filled);
            return true;
        case ByteOrderMark::Utf16:
            refusal_ = ObjStatus::Utf16Text;
            return false;
        case ByteOrderMark::Utf32:
            refusal_ = ObjStatus::Utf32Text;
            return false;
        }
        return true;
    }

    TextReader reader_;
    const std::size_t batchBytes_;
    const bool guardIndices_;
    TextBuffer text_;
    std::size_t scanned_ = 0;
    LineLengthCheck lines_;
    ObjTextGuard guard_;
    bool sniffed_ = false;
    bool ended_ = false;
    ObjStatus refusal_ = ObjStatus::Parsed;
};

// The text of a batch without the '\n' TextBatches puts after it.
std::size_t textBytesOf(const TextBuffer& batch) { return batch.size() - 1; }

// On one thread: each batch is read straight into the builder, the arrays sized ahead
// as on several threads, so that neither grows by doubling.
void buildOnThisThread(TextBatches& batches, MeshBuilder& builder, const BatchReading& reading,
                       std::uint64_t text_bytes) {
    TextBuffer text;
    std::uint64_t bytes_read = 0;
    while (batches.next(text)) {
        const std::size_t size = textBytesOf(text);
        if (text_bytes != 0) builder.anticipate(bytes_read, text_bytes, size);
        reading.build(text.data(), size, builder);
        bytes_read += size;
    }
}

// The calling thread reads the batches and replays them in order; worker threads
// record batches ahead of it, and it records one itself rather than wait. The shapes of
// the faces it built from a batch are decided by whichever thread is free, the workers
// first (MeshBuilder::deferShapes): that leaves the calling thread the work that must
// go in file order. Workers start only once the text is longer than one batch, and are
// stopped and joined whichever way the load ends.
class ParallelLoad {
public:
    // text_bytes is how long the text is expected to be, 0 when unknown.
    ParallelLoad(TextBatches& batches, MeshBuilder& builder, const BatchReading& reading, unsigned threads,
                 std::uint64_t text_bytes)
        : batches_(batches), builder_(builder), reading_(reading), replayer_(builder), workers_(threads - 1),
          maxInFlight_(2 * std::size_t{threads}), textBytes_(text_bytes) {
        if (threads > 1) builder_.deferShapes();
    }

    ~ParallelLoad() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    ParallelLoad(const ParallelLoad&) = delete;
    ParallelLoad& operator=(const ParallelLoad&) = delete;

    // Throws what reading or building throws, and bad_alloc for a batch that could not be
    // recorded or shaped.
    void run() {
        bool text_ended = false;
        for (;;) {
            while (!text_ended && slots_.size() < maxInFlight_) text_ended = !readBatch();
            BatchRecords records;
            if (!takeOldest(records)) break;
            if (textBytes_ != 0) builder_.anticipate(bytesReplayed_, textBytes_, records.textBytes);
            replayer_.replay(records);
            bytesReplayed_ += records.textBytes;
            keepForReuse(std::move(records.words));
            handOnShapes();
            if (textBytes_ != 0 && !threads_.empty()) offerPagesAhead(2 * records.textBytes);
        }
        finishShapes();
    }

private:
    struct Slot {
        TextBuffer text; // until a thread takes it
        BatchRecords records;
        bool taken = false;
        bool recorded = false;
    };

    bool readBatch() {
        TextBuffer text;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            text = takeSpare(spareTexts_);
        }
        if (!batches_.next(text)) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_.emplace_back();
            slots_.back().text = std::move(text);
        }
        // One batch may be the whole file: workers wait for a second.
        if (slots_.size() + firstSlot_ >= 2 && threads_.size() < workers_) startWorkers();
        work_.notify_one();
        return true;
    }

    // A thread that cannot start leaves its share to the others, the calling thread last.
    void startWorkers() {
        try {
            while (threads_.size() < workers_) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            workers_ = threads_.size();
        }
    }

    // Moves the records of the oldest batch into records; false when none is left. While
    // the oldest is still being recorded, this thread records a later one rather than wait.
    bool takeOldest(BatchRecords& records) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (recordingFailed_) throw std::bad_alloc();
            if (slots_.empty()) return false;
            Slot& oldest = slots_.front();
            if (oldest.recorded) {
                records = std::move(oldest.records);
                popOldest();
                return true;
            }
            if (firstUntaken_ < firstSlot_ + slots_.size()) {
                recordFirstUntaken(lock);
                continue;
            }
            if (!shapesToDecide_.empty()) {
                decideShapes(lock, shaper_);
                continue;
            }
            recorded_.wait(lock);
        }
    }

    // Queues the faces the builder deferred for a thread to shape, and writes the shapes
    // decided meanwhile into the mesh. Workers that are kept busy recording leave the
    // shapes to this thread once more batches' wait than there are workers: queued, they
    // hold about as much memory as the text of their faces.
    void handOnShapes() {
        DeferredShapes faces;
        std::vector<ShapePatches> decided;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            faces = takeSpare(spareShapes_);
        }
        builder_.takeDeferredShapes(faces);
        const bool queued = !faces.empty();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            (queued ? shapesToDecide_ : spareShapes_).push_back(std::move(faces));
            while (shapesToDecide_.size() > workers_) decideShapes(lock, shaper_);
            decided.swap(shapesDecided_);
        }
        if (queued) work_.notify_one();
        for (const ShapePatches& patches : decided) builder_.applyShapes(patches);
    }

    // Once the text is built: shapes what is left, with any worker still at it, and
    // writes every shape into the mesh.
    void finishShapes() {
        std::vector<ShapePatches> decided;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                if (recordingFailed_) throw std::bad_alloc();
                if (!shapesToDecide_.empty()) {
                    decideShapes(lock, shaper_);
                    continue;
                }
                if (shapesBeingDecided_ == 0) break;
                recorded_.wait(lock);
            }
            decided.swap(shapesDecided_);
        }
        for (const ShapePatches& patches : decided) builder_.applyShapes(patches);
    }

    // Called with the lock held, which it lets go while it shapes the faces of one batch.
    void decideShapes(std::unique_lock<std::mutex>& lock, FaceShaper& shaper) {
        DeferredShapes faces = std::move(shapesToDecide_.back());
        shapesToDecide_.pop_back();
        ++shapesBeingDecided_;
        lock.unlock();
        ShapePatches patches;
        bool failed = false;
        try {
            shaper.shape(faces, patches);
        } catch (...) {
            failed = true;
        }
        lock.lock();
        --shapesBeingDecided_;
        if (!patches.empty()) shapesDecided_.push_back(std::move(patches));
        spareShapes_.push_back(std::move(faces));
        recordingFailed_ = recordingFailed_ || failed;
        recorded_.notify_one();
    }

    // Called with the lock held, which it lets go while it records.
    void recordFirstUntaken(std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots_[firstUntaken_ - firstSlot_];
        slot.taken = true;
        ++firstUntaken_;
        TextBuffer text = std::move(slot.text);
        RecordWords words = takeSpare(spareWords_);
        lock.unlock();
        BatchRecords records;
        bool failed = false;
        try {
            records.words = std::move(words);
            records.words.clear();
            // Most lines make fewer words than their bytes fill: room for one word per two
            // bytes rarely has to grow, and growing copies the records and faults in new
            // pages.
            records.words.reserve(text.size() / 2);
            records.textBytes = textBytesOf(text);
            reading_.record(text.data(), records.textBytes, records);
        } catch (...) {
            failed = true;
        }
        lock.lock();
        spareTexts_.push_back(std::move(text));
        slot.records = std::move(records);
        slot.recorded = true;
        recordingFailed_ = recordingFailed_ || failed;
        recorded_.notify_one();
    }

    // Most of what the calling thread would wait for besides its own work is the kernel
    // faulting in the fresh pages of the growing arrays, one at a time as it first writes
    // them. A worker faults in those the next batches will write instead, all at once.
    void offerPagesAhead(std::uint64_t ahead_bytes) {
        std::vector<MemorySpan> spans;
        builder_.upcomingWrites(bytesReplayed_, ahead_bytes, spans);
        if (spans.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pagesToFault_.insert(pagesToFault_.end(), spans.begin(), spans.end());
        }
        work_.notify_one();
    }

    // Called with the lock held, which it lets go meanwhile. A span whose array has since
    // moved is faulted in to no use, or not at all once unmapped: no harm either way, as
    // this only asks the kernel to map pages the process owned.
    void faultInOfferedPages(std::unique_lock<std::mutex>& lock) {
        std::vector<MemorySpan> spans;
        spans.swap(pagesToFault_);
        lock.unlock();
        for (const MemorySpan& span : spans) madvise(span.start, span.bytes, MADV_POPULATE_WRITE);
        lock.lock();
    }

    // Buffers go round instead of being freed and allocated anew for every batch: fresh
    // memory is faulted in page by page, and growing the records copied them.
    template <typename Buffer>
    static Buffer takeSpare(std::vector<Buffer>& spares) {
        if (spares.empty()) return Buffer();
        Buffer spare = std::move(spares.back());
        spares.pop_back();
        return spare;
    }

    void keepForReuse(RecordWords words) {
        std::lock_guard<std::mutex> lock(mutex_);
        spareWords_.push_back(std::move(words));
    }

    void popOldest() {
        slots_.pop_front();
        ++firstSlot_;
    }

    // A batch waiting to be recorded goes first: the calling thread would record it
    // itself, where shapes can wait.
    void work() {
        FaceShaper shaper;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] {
                return closing_ || !pagesToFault_.empty() || firstUntaken_ < firstSlot_ + slots_.size() ||
                       !shapesToDecide_.empty();
            });
            if (closing_) return;
            if (!pagesToFault_.empty())
                faultInOfferedPages(lock);
            else if (firstUntaken_ < firstSlot_ + slots_.size())
                recordFirstUntaken(lock);
            else
                decideShapes(lock, shaper);
        }
    }

    TextBatches& batches_;
    MeshBuilder& builder_;
    const BatchReading& reading_;
    RecordReplayer replayer_;
    std::size_t workers_;
    const std::size_t maxInFlight_;
    const std::uint64_t textBytes_;
    std::uint64_t bytesReplayed_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;     // a batch waits for a worker, or closing
    std::condition_variable recorded_; // a worker recorded a batch or shaped faces
    std::deque<Slot> slots_;           // batches read and not yet replayed, oldest first
    std::size_t firstSlot_ = 0;        // the number of slots_.front() in file order
    std::size_t firstUntaken_ = 0;     // the number of the first slot no thread took
    bool closing_ = false;
    bool recordingFailed_ = false;
    std::vector<MemorySpan> pagesToFault_;
    std::vector<TextBuffer> spareTexts_;
    std::vector<RecordWords> spareWords_;
    FaceShaper shaper_;                          // the calling thread's
    std::vector<DeferredShapes> shapesToDecide_; // of batches built, in no order
    std::size_t shapesBeingDecided_ = 0;         // taken from there, not yet in shapesDecided_
    std::vector<ShapePatches> shapesDecided_;    // not yet written into the mesh
    std::vector<DeferredShapes> spareShapes_;
    std::vector<std::thread> threads_;
};

} // namespace

unsigned threadsFor(const ObjParseOptions& options) {
    if (options.threads != 0) return options.threads;
    // A process kept to some of the machine's processors (taskset, a container) gains
    // nothing from more threads than it may run at once.
    return std::min(processorsAllowed(), 4u);
}

ObjGeometry parseInBatches(TextReader reader, std::uint64_t text_bytes, const ObjParseOptions& options,
                           const BatchReading& reading) {
    try {
        TextBatches batches(std::move(reader), options.batchBytes != 0 ? options.batchBytes : kBatchBytes,
                            reading.guardIndices);
        MeshBuilder builder(options);
        const unsigned threads = threadsFor(options);
        if (threads == 1 && reading.build != nullptr) {
            buildOnThisThread(batches, builder, reading, text_bytes);
        } else {
            ParallelLoad load(batches, builder, reading, threads, text_bytes);
            load.run();
        }
        if (batches.refusal() != ObjStatus::Parsed) return ObjGeometry::failed(batches.refusal());
        return builder.finish();
    } catch (const std::exception&) {
        return ObjGeometry::failed(ObjStatus::OutOfMemory);
    }
}

} // namespace obj_reader
