/*
 * Blends two rows of 32-bit pixels channel by channel with a weight from 0 to 256. There is a
 * plain form, and SSE2 and AVX2 forms that are compiled only on x86. BlendRowWith clamps the
 * weight and hands the row to the form its caller names. BestBlendPath picks the widest form the
 * processor reports, once, through BlendPathAvailable. Each vector form blends whole blocks of
 * pixels and passes the tail down to the next narrower form, ending in BlendPlain, so any count is
 * handled.
 */
#include "effects/BlendKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARO_BLEND_X86 1
#endif

namespace effects {

namespace {

// Two channels per multiply: blue and red in one word, green and alpha in the other.
void BlendPlain(const uint32_t* from, const uint32_t* to, uint32_t* out, int count, uint32_t weight)
{
    // The two weights sum to 256, so a channel of 255 gives at most 255 * 256 = 65280 in its
    // 16-bit field and no carry reaches the next channel. With weight 64 (inverse 192), channels
    // of 200 and 100 give (200*192 + 100*64) >> 8 = 44800 >> 8 = 175.
    const uint32_t inverse = 256 - weight;
    for (int i = 0; i < count; ++i) {
        const uint32_t a = from[i];
        const uint32_t b = to[i];
        const uint32_t rb = (((a & 0x00FF00FFu) * inverse + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
        // Green and alpha are first shifted down into the blue and red fields. Masking with
        // 0xFF00FF00 then keeps the high byte of each sum, which is the same as shifting right by
        // 8 and back.
        const uint32_t ga = (((a >> 8) & 0x00FF00FFu) * inverse + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
        out[i] = rb | ga;
    }
}

#ifdef TESSARO_BLEND_X86

// Each byte widened to 16 bits: a * inverse + b * weight is at most 255 * 256 and fits, so the
// low halves of the products are exact and the sum shifted right by 8 is the plain form's value.
void BlendSse2(const uint32_t* from, const uint32_t* to, uint32_t* out, int count, uint32_t weight)
{
    const __m128i w = _mm_set1_epi16(short(weight));
    const __m128i inverse = _mm_set1_epi16(short(256 - weight));
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), inverse),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w)), 8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), inverse),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    // The 0 to 3 pixels left after the blocks of four go through the plain form; a count of zero
    // or less draws nothing.
    BlendPlain(from + i, to + i, out + i, count - i, weight);
}

// Only reached when the caller passes Avx2. The target attribute lets AVX2 instructions into this
// function alone, and BestBlendPath picks Avx2 only after BlendPathAvailable has found AVX2.
__attribute__((target("avx2"))) void BlendAvx2(const uint32_t* from, const uint32_t* to, uint32_t* out, int count,
                                                uint32_t weight)
{
    const __m256i w = _mm256_set1_epi16(short(weight));
    const __m256i inverse = _mm256_set1_epi16(short(256 - weight));
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
        // Unpacking and packing work within each 128-bit lane, so the pixel order is kept.
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), inverse),
                             _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), w)), 8);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), inverse),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), w)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    // Up to 7 pixels remain; the SSE2 form takes a block of four of them and the plain form the
    // rest.
    BlendSse2(from + i, to + i, out + i, count - i, weight);
}

#endif

} // namespace

bool BlendPathAvailable(TBlendPath path)
{
    switch (path) {
    case TBlendPath::Plain: return true;
#ifdef TESSARO_BLEND_X86
    case TBlendPath::Sse2: return __builtin_cpu_supports("sse2");
    case TBlendPath::Avx2: return __builtin_cpu_supports("avx2");
#else
    default: return false;
#endif
    }
    return false;
}

TBlendPath BestBlendPath()
{
    // Decided on the first call and kept from then on; a processor with SSE2 but no AVX2 gets
    // Sse2.
    static const TBlendPath best = BlendPathAvailable(TBlendPath::Avx2)   ? TBlendPath::Avx2
                                   : BlendPathAvailable(TBlendPath::Sse2) ? TBlendPath::Sse2
                                                                          : TBlendPath::Plain;
    return best;
}

void BlendRowWith(TBlendPath path, const uint32_t* from, const uint32_t* to, uint32_t* out, int count,
                  uint32_t weight)
{
    // A weight above 256 would make 256 - weight wrap around in unsigned arithmetic.
    if (weight > 256)
        weight = 256;
    switch (path) {
#ifdef TESSARO_BLEND_X86
    case TBlendPath::Avx2: BlendAvx2(from, to, out, count, weight); return;
    case TBlendPath::Sse2: BlendSse2(from, to, out, count, weight); return;
#endif
    default: BlendPlain(from, to, out, count, weight); return;
    }
}

} // namespace effects
