#include "formats/png_unfilter.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h> // SSE2, which every x86-64 processor has

// Each filter runs a pixel at a time in SSE2 registers: Sub, Average and Paeth predict a
// byte from the pixel just undone, so a row is a chain of dependent pixels and the speed
// is that chain's length. Paeth's choice among three neighbours is made with masks, not
// branches: on photographs its branches go either way at random and mispredict.
//
// Every step loads its source bytes before it stores its pixel, and a pixel is stored no
// later in memory than its source, so out may overlap the scanline it comes from.

namespace {

enum class Filter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// A pixel's bytes go between memory and the low lanes of a register through a general
// register: a three-byte copy through a variable in memory would make every pixel wait
// for a store to be forwarded, and each pixel waits for the one before it.
template <unsigned Bpp>
__m128i loadPixel(const unsigned char* bytes) {
    static_assert(Bpp == 3 || Bpp == 4, "8-bit RGB or RGBA");
    std::uint32_t value = 0;
    if (Bpp == 4) {
        std::memcpy(&value, bytes, 4);
    } else {
        std::uint16_t low = 0;
        std::memcpy(&low, bytes, 2);
        value = low | std::uint32_t{bytes[2]} << 16;
    }
    return _mm_cvtsi32_si128(static_cast<int>(value));
}

template <unsigned Bpp>
void storePixel(unsigned char* bytes, __m128i pixel) {
    const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
    if (Bpp == 4) {
        std::memcpy(bytes, &value, 4);
    } else {
        const auto low = static_cast<std::uint16_t>(value);
        std::memcpy(bytes, &low, 2);
        bytes[2] = static_cast<unsigned char>(value >> 16);
    }
}

template <unsigned Bpp>
void undoSub(unsigned char* out, const unsigned char* in, std::size_t row_bytes) {
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i < row_bytes; i += Bpp) {
        left = _mm_add_epi8(loadPixel<Bpp>(in + i), left);
        storePixel<Bpp>(out + i, left);
    }
}

void undoUp(unsigned char* out, const unsigned char* in, const unsigned char* prior, std::size_t row_bytes) {
    std::size_t i = 0;
    for (; i + 16 <= row_bytes; i += 16) {
        const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
    }
    for (; i < row_bytes; ++i) out[i] = static_cast<unsigned char>(in[i] + prior[i]);
}

template <unsigned Bpp>
void undoAverage(unsigned char* out, const unsigned char* in, const unsigned char* prior, std::size_t row_bytes) {
    const __m128i ones = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i < row_bytes; i += Bpp) {
        const __m128i above = loadPixel<Bpp>(prior + i);
        // pavgb rounds up; PNG's average rounds down, a difference of the sum's low bit.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, above), _mm_and_si128(_mm_xor_si128(left, above), ones));
        left = _mm_add_epi8(loadPixel<Bpp>(in + i), mean);
        storePixel<Bpp>(out + i, left);
    }
}

__m128i absolute16(__m128i value) { return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value)); }

__m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
    return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

template <unsigned Bpp>
void undoPaeth(unsigned char* out, const unsigned char* in, const unsigned char* prior, std::size_t row_bytes) {
    const __m128i zero = _mm_setzero_si128();
    // In 16-bit lanes: left (a), above (b) and upper left (c) of the byte being undone.
    __m128i left = zero;
    __m128i upper_left = zero;
    for (std::size_t i = 0; i < row_bytes; i += Bpp) {
        const __m128i above = _mm_unpacklo_epi8(loadPixel<Bpp>(prior + i), zero);
        // With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |b - c + a - c|.
        const __m128i b_minus_c = _mm_sub_epi16(above, upper_left);
        const __m128i a_minus_c = _mm_sub_epi16(left, upper_left);
        const __m128i to_a = absolute16(b_minus_c);
        const __m128i to_b = absolute16(a_minus_c);
        const __m128i to_c = absolute16(_mm_add_epi16(b_minus_c, a_minus_c));
        const __m128i nearest = _mm_min_epi16(to_a, _mm_min_epi16(to_b, to_c));
        // a on a tie with anything, then b on a tie with c, as PNG orders them.
        const __m128i prediction =
            select(_mm_cmpeq_epi16(to_a, nearest), left, select(_mm_cmpeq_epi16(to_b, nearest), above, upper_left));
        const __m128i pixel = _mm_add_epi8(loadPixel<Bpp>(in + i), _mm_packus_epi16(prediction, zero));
        storePixel<Bpp>(out + i, pixel);
        left = _mm_unpacklo_epi8(pixel, zero);
        upper_left = above;
    }
}

template <unsigned Bpp>
bool undoFilter(unsigned char* out, const unsigned char* filtered, const unsigned char* prior, std::size_t row_bytes) {
    const unsigned char* in = filtered + 1;
    // The first row has a row of zeros above it: Up is then no filter, Average halves
    // the left neighbour and Paeth always picks the left one, which is Sub.
    switch (static_cast<Filter>(filtered[0])) {
    case Filter::None:
        std::memmove(out, in, row_bytes);
        return true;
    case Filter::Sub:
        undoSub<Bpp>(out, in, row_bytes);
        return true;
    case Filter::Up:
        if (prior == nullptr)
            std::memmove(out, in, row_bytes);
        else
            undoUp(out, in, prior, row_bytes);
        return true;
    case Filter::Average:
        if (prior == nullptr) {
            for (std::size_t i = 0; i < row_bytes; ++i)
                out[i] = static_cast<unsigned char>(in[i] + (i < Bpp ? 0 : out[i - Bpp] >> 1));
        } else {
            undoAverage<Bpp>(out, in, prior, row_bytes);
        }
        return true;
    case Filter::Paeth:
        if (prior == nullptr)
            undoSub<Bpp>(out, in, row_bytes);
        else
            undoPaeth<Bpp>(out, in, prior, row_bytes);
        return true;
    default:
        return false;
    }
}

} // namespace

bool unfilterScanline(unsigned char* out, const unsigned char* filtered, const unsigned char* prior,
                      std::size_t row_bytes, unsigned bytes_per_pixel) {
    return bytes_per_pixel == 3 ? undoFilter<3>(out, filtered, prior, row_bytes)
                                : undoFilter<4>(out, filtered, prior, row_bytes);
}
