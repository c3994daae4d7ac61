/*
 * Walks the markers of a JPEG from front to back without decoding pixels, gathering frame kind and
 * size, scan count and EXIF orientation in one JpegStructure. readJpegStructure drives the walk,
 * stepping over segments by their declared lengths. Frame headers go to readFrame and APP1
 * payloads to exifOrientation, while endOfScanData searches through entropy-coded data, which
 * declares no length. The structure is returned however the walk ends: complete is set at the
 * end-of-image marker, damage where the bytes break off or a length is impossible.
 */
#include "formats/jpeg_markers.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kApp1 = 0xE1;

// Restart markers and TEM stand alone: no length follows them.
bool standsAlone(unsigned char marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

// SOF0 to SOF15 but for DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool isStartOfFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

unsigned bigEndian16(const unsigned char* bytes) { return unsigned{bytes[0]} << 8 | bytes[1]; }

// The end of a scan's entropy-coded data: the 0xFF of the first marker after it that is
// neither a stuffed zero nor a restart marker; size when the bytes end first.
std::size_t endOfScanData(const unsigned char* bytes, std::size_t at, std::size_t size) {
    while (at < size) {
        const void* found = std::memchr(bytes + at, 0xFF, size - at);
        if (found == nullptr) return size;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
        if (at + 1 >= size) return size;
        const unsigned char next = bytes[at + 1];
        // A data byte FF is stored as FF 00, so both are stepped over: in 12 FF 00 34 FF D9 the
        // search passes index 1 and returns 4.
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            at += 2;
        } else if (next == 0xFF) {
            at += 1; // a fill byte; the next one may begin the marker
        } else {
            return at;
        }
    }
    return size;
}

// Keeps the first frame header of at least 6 bytes; a shorter one leaves frameFound false, so a
// later one may still fill it. Height comes before width: 08 04 38 07 80 03 is 8 bits, 1080 high,
// 1920 wide, 3 components.
void readFrame(const unsigned char* segment, std::size_t length, unsigned char marker, JpegStructure& structure) {
    if (structure.frameFound || length < 6) return;
    structure.frameFound = true;
    structure.frameMarker = marker;
    structure.precision = segment[0];
    structure.height = bigEndian16(segment + 1);
    structure.width = bigEndian16(segment + 3);
    structure.components = segment[5];
}

// Reads numbers in the byte order the TIFF header names, at offsets from that header's start. u16
// and u32 check no bounds: the caller asks has first.
class ExifReader {
public:
    ExifReader(const unsigned char* tiff, std::size_t size, bool little_endian)
        : tiff_(tiff), size_(size), littleEndian_(little_endian) {}

    // Subtracting rather than adding at and count keeps a huge offset from wrapping; the first
    // test keeps size_ - at from going below zero.
    bool has(std::uint64_t at, std::uint64_t count) const { return at <= size_ && count <= size_ - at; }
    unsigned u16(std::size_t at) const {
        return littleEndian_ ? unsigned{tiff_[at]} | unsigned{tiff_[at + 1]} << 8
                             : unsigned{tiff_[at]} << 8 | tiff_[at + 1];
    }
    std::uint32_t u32(std::size_t at) const {
        return littleEndian_ ? std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16
                             : std::uint32_t{u16(at)} << 16 | u16(at + 2);
    }

private:
    const unsigned char* tiff_;
    std::size_t size_;
    bool littleEndian_;
};

constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr unsigned kLongType = 4;

} // namespace

// Looks through the first directory only and gives 1 to 8, or 0 when there is no usable
// orientation.
int exifOrientation(const unsigned char* payload, std::size_t size) {
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The 8 bytes asked for beyond the Exif header are the TIFF header, so the reads at 0, 2 and 4
    // below need no has.
    if (size < sizeof kExifHeader + 8 || std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0) return 0;
    const unsigned char* tiff = payload + sizeof kExifHeader;
    const std::size_t tiff_size = size - sizeof kExifHeader;
    bool little_endian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little_endian = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    const ExifReader exif(tiff, tiff_size, little_endian);
    if (exif.u16(2) != 42) return 0;
    const std::uint32_t directory = exif.u32(4);
    if (!exif.has(directory, 2)) return 0;
    const unsigned entries = exif.u16(directory);
    for (unsigned entry = 0; entry < entries; ++entry) {
        // Entries of 12 bytes follow a two-byte count: with the directory at 8, entry 1 is at 22.
        // The sum is 64-bit because directory may be near the 32-bit limit.
        const std::uint64_t at = std::uint64_t{directory} + 2 + 12 * std::uint64_t{entry};
        if (!exif.has(at, 12)) return 0;
        const auto offset = static_cast<std::size_t>(at);
        if (exif.u16(offset) != kOrientationTag) continue;
        // The type decides the width read: a big-endian short 6 is stored as 00 06 00 00, which
        // read as 32 bits would be 393216.
        const unsigned type = exif.u16(offset + 2);
        if (exif.u32(offset + 4) != 1) return 0;
        // A value that fits in four bytes sits in the entry itself, from its first byte.
        const std::uint32_t value = type == kShortType  ? exif.u16(offset + 8)
                                    : type == kLongType ? exif.u32(offset + 8)
                                                        : 0;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
}

JpegStructure readJpegStructure(const unsigned char* bytes, std::size_t size, bool header_only) {
    JpegStructure structure;
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != kStartOfImage) return structure;
    structure.startsLikeJpeg = true;
    // Set only by a usable orientation, so an APP1 segment holding something else, such as XMP,
    // does not hide a later EXIF one.
    bool orientation_seen = false;
    std::size_t at = 2;
    for (;;) {
        // Anything before the next 0xFF is no marker; libjpeg skips it with a warning.
        while (at < size && bytes[at] != 0xFF) ++at;
        while (at + 1 < size && bytes[at + 1] == 0xFF) ++at; // fill bytes
        if (at + 1 >= size) {
            structure.damage = "the file ends before its end-of-image marker";
            return structure;
        }
        const unsigned char marker = bytes[at + 1];
        at += 2;
        if (marker == kEndOfImage) {
            structure.complete = true;
            return structure;
        }
        if (standsAlone(marker)) continue;
        if (at + 2 > size) {
            structure.damage = "the file ends inside a segment";
            return structure;
        }
        const unsigned length = bigEndian16(bytes + at);
        // The length counts its own two bytes; below 2, segment_size would wrap round to a huge
        // number.
        if (length < 2) {
            structure.damage = "a segment declares a length below 2";
            return structure;
        }
        if (length > size - at) {
            structure.damage = "the file ends inside a segment";
            return structure;
        }
        const unsigned char* segment = bytes + at + 2;
        const std::size_t segment_size = length - 2;
        if (isStartOfFrame(marker)) {
            readFrame(segment, segment_size, marker, structure);
            // Tests frameFound because readFrame may have turned the segment down as too short.
            // Returning here leaves complete false and damage unset.
            if (header_only && structure.frameFound) return structure;
        } else if (marker == kApp1 && !orientation_seen) {
            const int orientation = exifOrientation(segment, segment_size);
            if (orientation != 0) {
                structure.orientation = orientation;
                orientation_seen = true;
            }
        }
        at += length;
        if (marker == kStartOfScan) {
            ++structure.scans;
            at = endOfScanData(bytes, at, size);
            // A marker found is always before size, so size can only mean the data ran out.
            // Otherwise the loop goes on at that marker, which may start another scan.
            if (at == size) {
                structure.damage = "the file ends inside the image data";
                return structure;
            }
        }
    }
}
