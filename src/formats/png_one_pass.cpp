#include "formats/png_one_pass.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/mman.h>

#include "formats/png_unfilter.h"

const char* checksumDamage(const unsigned char* type) {
    auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
    return is("PLTE")   ? "its palette (PLTE) fails its checksum"
           : is("IDAT") ? "an image data (IDAT) chunk fails its checksum"
           : is("IEND") ? "its end chunk (IEND) fails its checksum"
           : is("IHDR") ? "its header (IHDR) fails its checksum"
                        : "an unknown critical chunk fails its checksum";
}

namespace {

constexpr unsigned kRgb = 2;
constexpr unsigned kRgba = 6;

// LodePNG refuses a chunk claiming more, as PNG allows no more.
constexpr std::uint32_t kMaxChunkLength = 0x7fffffff;

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool isType(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool isCritical(const unsigned char* type) { return (type[0] & 0x20) == 0; }

bool readExactly(PngByteSource& source, unsigned char* into, std::size_t count) {
    while (count > 0) {
        const unsigned char* data = nullptr;
        const std::size_t got = source.next(data, count);
        if (got == 0) return false;
        std::memcpy(into, data, got);
        into += got;
        count -= got;
    }
    return true;
}

// An RGB colour key from a tRNS chunk: pixels of exactly this colour are transparent.
struct ColourKey {
    bool defined = false;
    unsigned red = 0, green = 0, blue = 0; // 16-bit values; above 255 no 8-bit pixel matches

    bool operator==(const ColourKey& other) const {
        return defined == other.defined && red == other.red && green == other.green && blue == other.blue;
    }
    bool matches(const unsigned char* rgb) const {
        return defined && rgb[0] == red && rgb[1] == green && rgb[2] == blue;
    }
};

// One RGB pixel as RGBA, transparent when key names its colour; its bytes are read before
// any is written, so out may overlap rgb.
void widenPixel(const unsigned char* rgb, unsigned char* out, const ColourKey& key) {
    const unsigned char pixel[3] = {rgb[0], rgb[1], rgb[2]};
    const bool keyed = key.matches(pixel);
    out[0] = pixel[0];
    out[1] = pixel[1];
    out[2] = pixel[2];
    out[3] = keyed ? 0 : 255;
}

// Widens packed RGB pixels to RGBA from rgb to rgba, which may be the same buffer: from
// the last pixel back, so that no pixel is overwritten before it is read.
void widenToRgba(const unsigned char* rgb, unsigned char* rgba, std::size_t count, const ColourKey& key) {
    for (std::size_t i = count; i-- > 0;) widenPixel(rgb + 3 * i, rgba + 4 * i, key);
}

// Faults in the pages of a new buffer on a thread of its own, ahead of the decode that
// fills it: a big image's pages are a large share of its load (the kernel clears every
// one), and so they are cleared on another core while this one inflates. Only advice:
// without the thread, or on a kernel without MADV_POPULATE_WRITE, the decode faults them
// in itself as it writes.
class PageFaulter {
public:
    PageFaulter(unsigned char* data, std::size_t size) {
        if (size < kWorthAThread) return;
        try {
            thread_ = std::thread([this, data, size] { faultIn(data, size); });
        } catch (const std::system_error&) {
        }
    }
    ~PageFaulter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    PageFaulter(const PageFaulter&) = delete;
    PageFaulter& operator=(const PageFaulter&) = delete;

private:
    static constexpr std::size_t kStep = std::size_t{4} << 20;
    static constexpr std::size_t kWorthAThread = std::size_t{16} << 20;
    static constexpr std::uintptr_t kPage = 4096;

    void faultIn(unsigned char* data, std::size_t size) {
        const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(data + size);
        for (std::uintptr_t at = begin; at < end && !stop_.load(std::memory_order_relaxed); at += kStep) {
            if (madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(kStep, end - at), MADV_POPULATE_WRITE) !=
                0)
                return;
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Widens packed RGB pixels to RGBA into the same room, forward: the RGB pixels start
// gap bytes in, at least as many as there are pixels, so no pixel is overwritten before
// it is read.
void widenForward(unsigned char* room, std::size_t gap, std::size_t count, const ColourKey& key) {
    for (std::size_t i = 0; i < count; ++i) widenPixel(room + gap + 3 * i, room + 4 * i, key);
}

// Undoes the filters of scanlines on a thread of its own, a buffer of them at a time,
// while the decode's thread inflates the next buffer: inflating is most of a big
// image's decode, and this takes the rest (the filters, and writing the pixels out)
// off its thread. Rows are undone in order, each with the row before it among the pixels.
class RowWorker {
public:
    RowWorker(unsigned char* pixels, std::size_t row_bytes, unsigned bytes_per_pixel, std::size_t buffer_bytes)
        : pixels_(pixels), rowBytes_(row_bytes), bytesPerPixel_(bytes_per_pixel), done_(buffer_bytes) {
        thread_ = std::thread([this] { work(); });
    }
    ~RowWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RowWorker(const RowWorker&) = delete;
    RowWorker& operator=(const RowWorker&) = delete;

    // Hands over full, whose first rows scanlines are complete, once the worker is done
    // with the buffer before; returns that one, to be filled next.
    std::vector<unsigned char> handOver(std::vector<unsigned char> full, std::size_t rows) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        std::vector<unsigned char> next = std::move(done_);
        work_ = std::move(full);
        workRows_ = rows;
        busy_ = true;
        changed_.notify_all();
        return next;
    }

    // Waits for every row handed over; how many were undone, and whether all had a filter
    // PNG has.
    bool finish(std::size_t& rows_done) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        rows_done = nextRow_;
        return !failed_;
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || busy_; });
            if (!busy_) return;
            const unsigned char* filtered = work_.data();
            const std::size_t rows = workRows_;
            std::size_t y = nextRow_;
            bool failed = failed_;
            lock.unlock();
            for (std::size_t k = 0; k < rows && !failed; ++k, ++y, filtered += rowBytes_ + 1) {
                unsigned char* out = pixels_ + y * rowBytes_;
                failed =
                    !unfilterScanline(out, filtered, y == 0 ? nullptr : out - rowBytes_, rowBytes_, bytesPerPixel_);
            }
            lock.lock();
            nextRow_ = failed ? nextRow_ : y;
            failed_ = failed;
            done_ = std::move(work_);
            busy_ = false;
            changed_.notify_all();
        }
    }

    unsigned char* const pixels_;
    const std::size_t rowBytes_;
    const unsigned bytesPerPixel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<unsigned char> work_; // being undone while busy_
    std::vector<unsigned char> done_; // the buffer to hand back
    std::size_t workRows_ = 0;
    std::size_t nextRow_ = 0;
    bool busy_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The image being decoded, its pixels written once, in the form asked for. The zlib
// stream's header is looked at here and the rest inflated by ISA-L's igzip, which also
// checks the Adler-32 after the deflate data: it inflates a piece at a time as zlib does,
// in half of zlib's time, and inflating is most of a big image's decode.
//
// In the file's own form, the image data is inflated a piece at a time into a buffer
// small enough to stay in the cache, and each scanline it completes is unfiltered from
// there straight into its place among the pixels.
//
// An RGB image asked for as RGBA takes no more memory than its RGBA pixels: each
// scanline is inflated into the end of its own row's room (a filtered RGB row is shorter
// than an RGBA one), undone there with the row before as yet unwidened, and widened
// forward into its room once the row after it is undone.
class OnePassImage {
public:
    OnePassImage(unsigned width, unsigned height, unsigned file_channels)
        : width_(width), height_(height), fileChannels_(file_channels), rowBytes_(std::size_t{width} * file_channels),
          total_((rowBytes_ + 1) * height) {}
    ~OnePassImage() {
        worker_.reset();
        faulter_.reset();
        std::free(pixels_);
    }
    OnePassImage(const OnePassImage&) = delete;
    OnePassImage& operator=(const OnePassImage&) = delete;

    // Makes room for the pixels as out_channels bytes each (the file's, or 4 for RGB
    // widened with key). False when there is not the memory.
    bool begin(unsigned out_channels, const ColourKey& key) {
        outChannels_ = out_channels;
        widening_ = out_channels != fileChannels_;
        key_ = key;
        const std::size_t bytes = std::size_t{width_} * out_channels * height_;
        pixels_ = static_cast<unsigned char*>(std::malloc(bytes));
        if (!widening_) scratch_.resize(std::max<std::size_t>(kScratchBytes, 2 * (rowBytes_ + 1)));
        if (pixels_ == nullptr) return false;
        stream_.reset(new (std::nothrow) inflate_state);
        if (stream_ == nullptr) return false;
        isal_inflate_init(stream_.get());
        // The header is judged here; the checksum after the deflate data by igzip.
        stream_->crc_flag = ISAL_ZLIB_NO_HDR_VER;
        faulter_ = std::make_unique<PageFaulter>(pixels_, bytes);
        if (!widening_ && bytes >= kWorthAWorker) {
            try {
                worker_ = std::make_unique<RowWorker>(pixels_, rowBytes_, fileChannels_, scratch_.size());
            } catch (const std::system_error&) {
            }
        }
        return true;
    }

    bool begun() const { return pixels_ != nullptr || failed_; }

    // Inflates the next piece of the image data and unfilters the rows it completes. False
    // once the data is known to be bad: not zlib, a filter PNG does not have, or more
    // scanlines than the header promises. Bytes after the end of the stream are ignored.
    bool feed(const unsigned char* data, std::size_t size) {
        if (failed_) return false;
        while (headerBytes_ < 2 && size > 0) {
            header_[headerBytes_++] = *data++;
            --size;
            if (headerBytes_ == 2 && !headerFits()) failed_ = true;
        }
        if (!ended_ && size > 0 && !failed_) {
            stream_->next_in = const_cast<unsigned char*>(data);
            stream_->avail_in = static_cast<std::uint32_t>(size); // pieces are at most a chunk, below 2 GB
            // igzip may hold decoded bytes, and the bytes of the checksum, beyond what the
            // room it was given took: a room filled to the end is followed by another even
            // when every byte of this piece is in.
            while ((stream_->avail_in > 0 || roomFilled_) && !failed_ && !ended_) {
                const std::uint32_t unread = stream_->avail_in;
                const std::size_t produced = produced_;
                if (produced_ == total_)
                    inflateSpare();
                else if (widening_)
                    inflateIntoRow();
                else
                    inflateIntoScratch();
                if (stream_->avail_in == unread && produced_ == produced) break; // wants more input
            }
        }
        // The last row is widened once there is none after it.
        if (widening_ && ended_ && rowsDone_ == height_ && !lastRowWidened_ && height_ > 0) {
            widenRow(height_ - 1);
            lastRowWidened_ = true;
        }
        return !failed_;
    }

    // The stream ended, its checksum matching, with exactly the scanlines the header
    // promises, all unfiltered.
    bool complete() const {
        return ended_ && !failed_ && produced_ == total_ && rowsDone_ == height_ && (!widening_ || lastRowWidened_);
    }

    // Waits for the worker, when there is one, to have undone every scanline handed to it;
    // call before complete().
    void settle() {
        if (!worker_) return;
        if (!worker_->finish(rowsDone_)) failed_ = true;
        worker_.reset();
    }

    unsigned outChannels() const { return outChannels_; }
    const ColourKey& keyUsed() const { return key_; }

    unsigned char* release() {
        worker_.reset();
        faulter_.reset();
        unsigned char* pixels = pixels_;
        pixels_ = nullptr;
        return pixels;
    }

private:
    // Some rows of a wide image, and well inside a core's cache.
    static constexpr std::size_t kScratchBytes = 256 * 1024;
    // Images smaller than this are undone on the decode's own thread.
    static constexpr std::size_t kWorthAWorker = std::size_t{16} << 20;

    // CMF and FLG as zlib checks them: deflate, a window of at most 32 KiB, the check bits,
    // no preset dictionary (PNG has none).
    bool headerFits() const {
        const unsigned cmf = header_[0], flg = header_[1];
        return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
    }

    // Inflates into room bytes at out; how many came. The stream has ended once its
    // checksum is read and found right; a wrong one is an error.
    std::size_t inflateInto(unsigned char* out, std::size_t room) {
        stream_->next_out = out;
        stream_->avail_out = static_cast<std::uint32_t>(room);
        const int result = isal_inflate(stream_.get());
        const std::size_t got = room - stream_->avail_out;
        produced_ += got;
        roomFilled_ = got == room;
        if (result < 0 || result == ISAL_NEED_DICT)
            failed_ = true;
        else if (stream_->block_state == ISAL_BLOCK_FINISH)
            ended_ = true;
        return got;
    }

    // Every scanline is there: the stream may still end, but give no more bytes.
    void inflateSpare() {
        unsigned char spare = 0;
        if (inflateInto(&spare, 1) != 0) failed_ = true;
    }

    void inflateIntoScratch() {
        if (worker_) {
            inflateForWorker();
            return;
        }
        if (filled_ == scratch_.size()) {
            // What is left is part of one scanline: it moves to the front.
            std::memmove(scratch_.data(), scratch_.data() + start_, filled_ - start_);
            filled_ -= start_;
            start_ = 0;
        }
        const std::size_t room = std::min(scratch_.size() - filled_, total_ - produced_);
        filled_ += inflateInto(scratch_.data() + filled_, room);
        if (!failed_ && !unfilterRowsInScratch()) failed_ = true;
    }

    // With a worker: a full buffer, and the last one once every scanline is there, goes to
    // the worker, the part of a scanline at its end copied to the start of the next.
    void inflateForWorker() {
        const std::size_t room = std::min(scratch_.size() - filled_, total_ - produced_);
        filled_ += inflateInto(scratch_.data() + filled_, room);
        if (failed_ || (filled_ < scratch_.size() && produced_ < total_)) return;
        const std::size_t stride = rowBytes_ + 1;
        const std::size_t rows = filled_ / stride;
        const unsigned char* tail = scratch_.data() + rows * stride;
        const std::size_t tail_bytes = filled_ - rows * stride;
        std::vector<unsigned char> next = worker_->handOver(std::move(scratch_), rows);
        // The worker reads only the complete scanlines before the tail.
        std::memcpy(next.data(), tail, tail_bytes);
        scratch_ = std::move(next);
        filled_ = tail_bytes;
    }

    // Rows are unfiltered while the inflate that completed them has left them in the cache.
    bool unfilterRowsInScratch() {
        const std::size_t stride = rowBytes_ + 1;
        for (; filled_ - start_ >= stride; start_ += stride, ++rowsDone_) {
            unsigned char* out = pixels_ + rowsDone_ * rowBytes_;
            const unsigned char* prior = rowsDone_ == 0 ? nullptr : out - rowBytes_;
            if (!unfilterScanline(out, scratch_.data() + start_, prior, rowBytes_, fileChannels_)) return false;
        }
        return true;
    }

    // Row y's room is 4 bytes a pixel; its filtered scanline goes to the end of it, the
    // filter byte width - 1 bytes in, and its pixels, undone, width bytes in.
    unsigned char* roomOf(std::size_t y) const { return pixels_ + y * width_ * std::size_t{4}; }

    void inflateIntoRow() {
        const std::size_t stride = rowBytes_ + 1;
        unsigned char* filtered = roomOf(rowsDone_) + (width_ - 1);
        rowFilled_ += inflateInto(filtered + rowFilled_, stride - rowFilled_);
        if (failed_ || rowFilled_ < stride) return;
        const std::size_t y = rowsDone_;
        const unsigned char* prior = y == 0 ? nullptr : roomOf(y - 1) + width_;
        if (!unfilterScanline(filtered + 1, filtered, prior, rowBytes_, 3)) {
            failed_ = true;
            return;
        }
        if (y > 0) widenRow(y - 1);
        rowFilled_ = 0;
        ++rowsDone_;
    }

    void widenRow(std::size_t y) { widenForward(roomOf(y), width_, width_, key_); }

    const unsigned width_;
    const std::size_t height_;
    const unsigned fileChannels_;
    const std::size_t rowBytes_; // of the file's scanlines, without the filter byte
    const std::size_t total_;    // inflated bytes, filter bytes included
    unsigned outChannels_ = 0;
    bool widening_ = false;
    ColourKey key_;
    unsigned char* pixels_ = nullptr;
    std::unique_ptr<PageFaulter> faulter_;
    std::unique_ptr<RowWorker> worker_; // declared after pixels_: stopped before they are freed
    std::vector<unsigned char> scratch_;
    std::size_t start_ = 0; // scratch_[start_, filled_) is inflated and not yet unfiltered
    std::size_t filled_ = 0;
    std::size_t rowFilled_ = 0; // widening: bytes of the scanline being inflated
    bool lastRowWidened_ = false;
    std::unique_ptr<inflate_state> stream_; // some 90 KB, mostly igzip's window and tables
    bool roomFilled_ = false;               // the last inflate filled all the room it was given
    unsigned char header_[2] = {};
    int headerBytes_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    std::size_t produced_ = 0;
    std::size_t rowsDone_ = 0;
};

DecodedPng failed(unsigned width, unsigned height, const char* damage = nullptr) {
    DecodedPng result;
    result.status = PngStatus::Corrupt;
    result.width = width;
    result.height = height;
    result.damage = damage;
    return result;
}

// What walking the chunks after the header found.
struct ChunkWalk {
    const char* damage = nullptr; // the first critical chunk failing its checksum
    bool broken = false;          // anything else wrong with the chunks or the image data
    bool ended = false;           // IEND was reached
    ColourKey key;
};

// Reads a chunk's data a piece at a time, feeding it to the image when there is one and
// adding it to the checksum when asked.
bool readChunkData(PngByteSource& source, std::uint32_t length, std::uint32_t* crc, OnePassImage* image,
                   bool& image_failed) {
    std::size_t left = length;
    while (left > 0) {
        const unsigned char* data = nullptr;
        const std::size_t got = source.next(data, left);
        if (got == 0) return false;
        if (crc != nullptr) *crc = static_cast<std::uint32_t>(libdeflate_crc32(*crc, data, got));
        if (image != nullptr && !image_failed && !image->feed(data, got)) image_failed = true;
        left -= got;
    }
    return true;
}

// Reads one chunk. False once the walk is over: at IEND, on damage, or at a chunk cut
// short. After the image data is found broken the walk goes on to check the checksums of
// the critical chunks left, as the file is refused naming its damage when it has some.
bool walkChunk(PngByteSource& source, unsigned colour_type, PngPixels pixels, OnePassImage& image, ChunkWalk& walk) {
    unsigned char head[8];
    if (!readExactly(source, head, 8) || bigEndian32(head) > kMaxChunkLength) {
        walk.broken = true;
        return false;
    }
    const std::uint32_t length = bigEndian32(head);
    const unsigned char* type = head + 4;
    const bool critical = isCritical(type);
    std::uint32_t crc = static_cast<std::uint32_t>(libdeflate_crc32(0, type, 4));
    ColourKey key;
    bool read = true;
    if (isType(type, "tRNS") && colour_type == kRgb && length == 6) {
        unsigned char data[6];
        read = readExactly(source, data, 6);
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, data, 6));
        key = ColourKey{true, 256u * data[0] + data[1], 256u * data[2] + data[3], 256u * data[4] + data[5]};
    } else if (isType(type, "IDAT")) {
        // The form of the pixels is settled by the chunks before the image data, where a
        // tRNS must stand.
        if (!image.begun()) {
            const bool keep_rgb = colour_type == kRgb && pixels == PngPixels::RgbWhenOpaque && !walk.key.defined;
            if (!image.begin(colour_type == kRgba || !keep_rgb ? 4 : 3, walk.key)) walk.broken = true;
        }
        read = readChunkData(source, length, &crc, walk.broken ? nullptr : &image, walk.broken);
    } else {
        bool unused = false;
        read = readChunkData(source, length, critical ? &crc : nullptr, nullptr, unused);
        // A suggested palette is allowed with RGB, and must have 1 to 256 entries as any.
        if (isType(type, "PLTE"))
            walk.broken |= length / 3 == 0 || length / 3 > 256;
        else if (critical && !isType(type, "IEND"))
            walk.broken = true;
    }
    unsigned char stored[4];
    if (!read || !readExactly(source, stored, 4)) {
        walk.broken = true;
        return false;
    }
    const bool intact = crc == bigEndian32(stored);
    if (critical && !intact) {
        walk.damage = checksumDamage(type);
        return false;
    }
    // A damaged tRNS is skipped; of several, the last one counts.
    if (key.defined && intact) walk.key = key;
    if (isType(type, "IEND")) {
        walk.ended = true;
        return false;
    }
    return true;
}

} // namespace

bool decodesInOnePass(unsigned colour_type, unsigned bit_depth, unsigned interlace_method) {
    return (colour_type == kRgb || colour_type == kRgba) && bit_depth == 8 && interlace_method == 0;
}

DecodedPng decodeInOnePass(PngByteSource& source, unsigned width, unsigned height, unsigned colour_type,
                           PngPixels pixels) {
    OnePassImage image(width, height, colour_type == kRgba ? 4 : 3);
    ChunkWalk walk;
    while (walkChunk(source, colour_type, pixels, image, walk)) {
    }
    image.settle();
    if (walk.damage != nullptr) return failed(width, height, walk.damage);
    if (walk.broken || !walk.ended || !image.complete()) return failed(width, height);

    DecodedPng result;
    result.status = PngStatus::Decoded;
    result.width = width;
    result.height = height;
    result.channels = image.outChannels();
    result.rgba.reset(image.release());
    if (colour_type != kRgb || walk.key == image.keyUsed()) return result;
    // A tRNS after the image data, which PNG does not allow but which counts as it would
    // before it: the alpha is made again, widening first when the pixels stayed RGB.
    const std::size_t count = std::size_t{width} * height;
    if (result.channels == 3) {
        auto* wider = static_cast<unsigned char*>(std::realloc(result.rgba.get(), 4 * count));
        if (wider == nullptr) return failed(width, height);
        (void)result.rgba.release();
        result.rgba.reset(wider);
        widenToRgba(wider, wider, count, walk.key);
        result.channels = 4;
        return result;
    }
    unsigned char* rgba = result.rgba.get();
    for (std::size_t i = 0; i < count; ++i) rgba[4 * i + 3] = walk.key.matches(rgba + 4 * i) ? 0 : 255;
    return result;
}
