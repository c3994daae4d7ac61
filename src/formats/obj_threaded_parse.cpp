#include "formats/obj_threaded_parse.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <istream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <tiny_obj_loader.h>

#include "formats/obj_material_library.h"
#include "formats/obj_mesh_builder.h"
#include "formats/obj_text_guard.h"

namespace obj_reader {

namespace {

// Large enough that a worker's start and each batch's parser set-up vanish next to the
// reading, small enough that a file of one batch keeps to the calling thread and the
// batches in flight cost little memory: up to four of them wait with their text and
// records (about twice the text), which at 512 KiB put 7 MiB on the peak of a 51 MB load.
constexpr std::size_t kBatchBytes = 128 * 1024;

// Leaves the elements it adds uninitialized, where std::allocator zeroes them: text is read
// straight into a batch's room, and zeroing it first cost a pass over every byte.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind { // NOLINT(readability-identifier-naming): the allocator requirements name it
        using other = UninitializedAllocator<U>; // NOLINT(readability-identifier-naming)
    };
    UninitializedAllocator() = default;
    template <typename U>
    explicit UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <typename U>
    void construct(U* place) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using TextBuffer = std::vector<char, UninitializedAllocator<char>>;

// Hands out the text in batches that end at a line break (the last one may not), after
// the same byte-order mark check and text guard as ChunkedInput.
class TextBatches {
public:
    TextBatches(ChunkedInput::Reader reader, std::size_t batch_bytes)
        : reader_(std::move(reader)), batchBytes_(std::max<std::size_t>(batch_bytes, 1)) {}

    // Fills batch with the next lines; false once the text is over or refused. The room
    // batch holds on entry is used again, for the text after these lines.
    bool next(TextBuffer& batch) {
        TextBuffer rest;
        rest.swap(batch);
        rest.clear();
        if (ended_) return false;
        if (!sniffed_ && !sniffByteOrderMark()) return end();
        // text_[0, scanned_) has passed the guard; what follows waits for more text.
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
            scanned_ += guard_.scan(text_.data() + scanned_, text_.size() - scanned_, at_end);
            if (guard_.lineTooLong()) {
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
        rest.reserve(batchBytes_ + kReadChunkBytes);
        rest.assign(text_.begin() + static_cast<std::ptrdiff_t>(cut), text_.end());
        text_.resize(cut);
        batch.swap(text_);
        text_.swap(rest);
        scanned_ -= cut;
        return true;
    }

    // Parsed unless the text was refused.
    ObjStatus refusal() const { return refusal_; }
    const ObjTextGuard& guard() const { return guard_; }

private:
    bool end() {
        ended_ = true;
        text_ = {};
        return false;
    }

    // Just past the last '\n' or '\r' in text_[from, to), else 0. A "\r\n" cut between
    // its two bytes gives the parser one empty line more, which it skips.
    std::size_t endOfLastLine(std::size_t from, std::size_t to) const {
        for (std::size_t i = to; i > from; --i) {
            if (text_[i - 1] == '\n' || text_[i - 1] == '\r') return i;
        }
        return 0;
    }

    // As ChunkedInput does: a UTF-8 mark is dropped, a UTF-16 or UTF-32 one refuses the
    // text unread.
    bool sniffByteOrderMark() {
        sniffed_ = true;
        char start[4];
        std::size_t filled = 0;
        while (filled < 4) {
            const std::size_t got = reader_(start + filled, 4 - filled);
            if (got == 0) break;
            filled += got;
        }
        text_.reserve(batchBytes_ + kReadChunkBytes);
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

    ChunkedInput::Reader reader_;
    const std::size_t batchBytes_;
    TextBuffer text_;
    std::size_t scanned_ = 0;
    ObjTextGuard guard_;
    bool sniffed_ = false;
    bool ended_ = false;
    ObjStatus refusal_ = ObjStatus::Parsed;
};

// The opcodes of batch records, each with the operands that follow it.
enum class RecordOp : std::uint32_t {
    Position,        // x, y, z
    Texcoord,        // u, v
    Normal,          // x, y, z
    Face,            // corner count, then per corner the position index and, when
                     // the opcode's flags say so, the texcoord and normal indices
    UseMaterial,     // name
    MaterialLibrary, // line, name: one library an `mtllib` line names
};

constexpr std::uint32_t wordOf(RecordOp op) { return static_cast<std::uint32_t>(op); }

// What the parser reported for one batch, in order, as a stream of words: an opcode and
// its operands. Floats are kept as their bits.
struct BatchRecords {
    static constexpr std::uint32_t kFaceHasTexcoords = 1u << 8;
    static constexpr std::uint32_t kFaceHasNormals = 1u << 9;
    static constexpr std::uint32_t kOpMask = 0xFF;

    static RecordOp opOf(std::uint32_t word) { return static_cast<RecordOp>(word & kOpMask); }

    std::vector<std::uint32_t> words;
    std::vector<std::string> names;
    std::size_t textBytes = 0; // of the batch these came from
};

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A batch of text as the stream the parser reads.
class TextView : public std::streambuf {
public:
    explicit TextView(TextBuffer& text) { setg(text.data(), text.data(), text.data() + text.size()); }
    std::size_t offset() const { return static_cast<std::size_t>(gptr() - eback()); }
};

// Runs the parser over one batch and records what it reports. Material libraries are
// only noted, with the line naming them: which of them load, and so which material a
// `usemtl` name means, depends on the lines before this batch, so the replay decides.
class BatchRecorder : public tinyobj::MaterialReader {
public:
    // words is room to use again for the records.
    static BatchRecords record(TextBuffer& text, std::vector<std::uint32_t> words) {
        TextView view(text);
        std::istream stream(&view);
        BatchRecorder recorder(view);
        words.clear();
        // Most lines make fewer words than their bytes fill: room for one word per two
        // bytes rarely has to grow, and growing copies the records and faults in new pages.
        words.reserve(text.size() / 2);
        recorder.records_.words = std::move(words);
        tinyobj::LoadObjWithCallback(stream, callbacks(), &recorder, &recorder);
        recorder.records_.textBytes = text.size();
        return std::move(recorder.records_);
    }

    // Declines every library, so the parser names each one of the line in turn.
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>*, std::map<std::string, int>*,
                    std::string*, std::string*) override {
        // The parser has read the `mtllib` line whole: where it stands tells the lines apart.
        add({wordOf(RecordOp::MaterialLibrary), static_cast<std::uint32_t>(view_.offset()), nameIndex(name)});
        return false;
    }

private:
    explicit BatchRecorder(const TextView& view) : view_(view) {}

    static tinyobj::callback_t callbacks() {
        tinyobj::callback_t cb;
        cb.vertex_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
            static_cast<BatchRecorder*>(self)->add({wordOf(RecordOp::Position), bitsOf(x), bitsOf(y), bitsOf(z)});
        };
        cb.texcoord_cb = [](void* self, tinyobj::real_t u, tinyobj::real_t v, tinyobj::real_t) {
            static_cast<BatchRecorder*>(self)->add({wordOf(RecordOp::Texcoord), bitsOf(u), bitsOf(v)});
        };
        cb.normal_cb = [](void* self, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z) {
            static_cast<BatchRecorder*>(self)->add({wordOf(RecordOp::Normal), bitsOf(x), bitsOf(y), bitsOf(z)});
        };
        cb.index_cb = [](void* self, tinyobj::index_t* corners, int count) {
            static_cast<BatchRecorder*>(self)->addFace(corners, count);
        };
        cb.usemtl_cb = [](void* self, const char* name, int) {
            auto* recorder = static_cast<BatchRecorder*>(self);
            recorder->add({wordOf(RecordOp::UseMaterial), recorder->nameIndex(name)});
        };
        return cb;
    }

    void add(std::initializer_list<std::uint32_t> words) { appendValues(records_.words, words); }

    // Most files give every corner the same attributes; indices a face never uses (0)
    // are left out, which keeps a batch's records about the size of its text.
    void addFace(const tinyobj::index_t* corners, int count) {
        std::uint32_t op = wordOf(RecordOp::Face);
        for (int i = 0; i < count; ++i) {
            if (corners[i].texcoord_index != 0) op |= BatchRecords::kFaceHasTexcoords;
            if (corners[i].normal_index != 0) op |= BatchRecords::kFaceHasNormals;
        }
        std::vector<std::uint32_t>& words = records_.words;
        words.push_back(op);
        words.push_back(static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            words.push_back(static_cast<std::uint32_t>(corners[i].vertex_index));
            if (op & BatchRecords::kFaceHasTexcoords)
                words.push_back(static_cast<std::uint32_t>(corners[i].texcoord_index));
            if (op & BatchRecords::kFaceHasNormals)
                words.push_back(static_cast<std::uint32_t>(corners[i].normal_index));
        }
    }

    std::uint32_t nameIndex(std::string name) {
        records_.names.push_back(std::move(name));
        return static_cast<std::uint32_t>(records_.names.size() - 1);
    }

    const TextView& view_;
    BatchRecords records_;
};

// Feeds recorded batches to the builder in file order, deciding what the parser on one
// thread would have decided from the lines before: which libraries load and what
// material each `usemtl` name means.
class RecordReplayer {
public:
    explicit RecordReplayer(MeshBuilder& builder) : builder_(builder) {}

    void replay(const BatchRecords& records) {
        const std::uint32_t* word = records.words.data();
        const std::uint32_t* const end = word + records.words.size();
        while (word < end) {
            switch (BatchRecords::opOf(word[0])) {
            case RecordOp::Position:
                builder_.addPosition(floatOf(word[1]), floatOf(word[2]), floatOf(word[3]));
                word += 4;
                break;
            case RecordOp::Texcoord:
                builder_.addTexcoord(floatOf(word[1]), floatOf(word[2]));
                word += 3;
                break;
            case RecordOp::Normal:
                builder_.addNormal(floatOf(word[1]), floatOf(word[2]), floatOf(word[3]));
                word += 4;
                break;
            case RecordOp::Face:
                word = replayFace(word);
                break;
            case RecordOp::UseMaterial: {
                const auto found = materialIds_.find(records.names[word[1]]);
                builder_.useMaterial(found == materialIds_.end() ? -1 : found->second);
                word += 2;
                break;
            }
            case RecordOp::MaterialLibrary:
                word = replayMaterialLibraries(word, end, records.names);
                break;
            default:
                // Only the recorder writes records; an unknown opcode is a bug there.
                throw std::logic_error("unknown OBJ batch record");
            }
        }
    }

private:
    const std::uint32_t* replayFace(const std::uint32_t* word) {
        const bool texcoords = (word[0] & BatchRecords::kFaceHasTexcoords) != 0;
        const bool normals = (word[0] & BatchRecords::kFaceHasNormals) != 0;
        const auto count = static_cast<int>(word[1]);
        word += 2;
        corners_.resize(static_cast<std::size_t>(count));
        for (tinyobj::index_t& corner : corners_) {
            corner.vertex_index = static_cast<int>(*word++);
            corner.texcoord_index = texcoords ? static_cast<int>(*word++) : 0;
            corner.normal_index = normals ? static_cast<int>(*word++) : 0;
        }
        builder_.addFace(corners_.data(), count);
        return word;
    }

    // The libraries of one `mtllib` line, tried as the parser tries them: the first one
    // that loads ends the line, and one loaded before is passed over.
    const std::uint32_t* replayMaterialLibraries(const std::uint32_t* word, const std::uint32_t* end,
                                                 const std::vector<std::string>& names) {
        const std::uint32_t line = word[1];
        bool loaded = false;
        for (; word < end && word[0] == wordOf(RecordOp::MaterialLibrary) && word[1] == line; word += 3) {
            const std::string& name = names[word[2]];
            if (loaded || loadedLibraries_.count(name) != 0) continue;
            if (materialReader_(name, nullptr, &materialIds_, nullptr, nullptr)) {
                loadedLibraries_.insert(name);
                loaded = true;
            }
        }
        return word;
    }

    MeshBuilder& builder_;
    MaterialLibraryReader materialReader_;
    std::map<std::string, int> materialIds_;
    std::set<std::string> loadedLibraries_;
    std::vector<tinyobj::index_t> corners_;
};

// The calling thread reads the batches and replays them in order; worker threads
// record batches ahead of it, and it records one itself rather than wait.
// Workers start only once the text is longer than one batch, and are stopped and
// joined whichever way the load ends.
class ParallelLoad {
public:
    // text_bytes is how long the text is expected to be, 0 when unknown.
    ParallelLoad(TextBatches& batches, MeshBuilder& builder, unsigned threads, std::uint64_t text_bytes)
        : batches_(batches), builder_(builder), replayer_(builder), workers_(threads - 1),
          maxInFlight_(2 * std::size_t{threads}), textBytes_(text_bytes) {}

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
    // recorded.
    void run() {
        bool text_ended = false;
        for (;;) {
            while (!text_ended && slots_.size() < maxInFlight_) text_ended = !readBatch();
            BatchRecords records;
            if (!takeOldest(records)) return;
            if (textBytes_ != 0) builder_.anticipate(bytesReplayed_, textBytes_, records.textBytes);
            replayer_.replay(records);
            bytesReplayed_ += records.textBytes;
            keepForReuse(std::move(records.words));
            if (textBytes_ != 0 && !threads_.empty()) offerPagesAhead(2 * records.textBytes);
        }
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
            recorded_.wait(lock);
        }
    }

    // Called with the lock held, which it lets go while it records.
    void recordFirstUntaken(std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots_[firstUntaken_ - firstSlot_];
        slot.taken = true;
        ++firstUntaken_;
        TextBuffer text = std::move(slot.text);
        std::vector<std::uint32_t> words = takeSpare(spareWords_);
        lock.unlock();
        BatchRecords records;
        bool failed = false;
        try {
            records = BatchRecorder::record(text, std::move(words));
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

    void keepForReuse(std::vector<std::uint32_t> words) {
        std::lock_guard<std::mutex> lock(mutex_);
        spareWords_.push_back(std::move(words));
    }

    void popOldest() {
        slots_.pop_front();
        ++firstSlot_;
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] {
                return closing_ || !pagesToFault_.empty() || firstUntaken_ < firstSlot_ + slots_.size();
            });
            if (closing_) return;
            if (!pagesToFault_.empty())
                faultInOfferedPages(lock);
            else
                recordFirstUntaken(lock);
        }
    }

    TextBatches& batches_;
    MeshBuilder& builder_;
    RecordReplayer replayer_;
    std::size_t workers_;
    const std::size_t maxInFlight_;
    const std::uint64_t textBytes_;
    std::uint64_t bytesReplayed_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;     // a batch waits for a worker, or closing
    std::condition_variable recorded_; // a worker recorded a batch
    std::deque<Slot> slots_;           // batches read and not yet replayed, oldest first
    std::size_t firstSlot_ = 0;        // the number of slots_.front() in file order
    std::size_t firstUntaken_ = 0;     // the number of the first slot no thread took
    bool closing_ = false;
    bool recordingFailed_ = false;
    std::vector<MemorySpan> pagesToFault_;
    std::vector<TextBuffer> spareTexts_;
    std::vector<std::vector<std::uint32_t>> spareWords_;
    std::vector<std::thread> threads_;
};

} // namespace

unsigned threadsFor(const ObjParseOptions& options) {
    if (options.threads != 0) return options.threads;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

ObjGeometry parseInBatches(ChunkedInput::Reader reader, std::uint64_t text_bytes, const ObjParseOptions& options) {
    try {
        TextBatches batches(std::move(reader), options.batchBytes != 0 ? options.batchBytes : kBatchBytes);
        MeshBuilder builder(batches.guard(), options);
        {
            ParallelLoad load(batches, builder, threadsFor(options), text_bytes);
            load.run();
        }
        if (batches.refusal() != ObjStatus::Parsed) return ObjGeometry::failed(batches.refusal());
        return builder.finish();
    } catch (const std::exception&) {
        return ObjGeometry::failed(ObjStatus::OutOfMemory);
    }
}

} // namespace obj_reader
