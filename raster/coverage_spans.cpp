// Setting the spans a walk gathered, one line at a time or four: the four
// lines of a column lie side by side, so four spans that begin in the same
// word are two wide ORs once their masks are made side by side too.
#include <algorithm>
#include <cstring>

#include "raster/coverage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVROLEX_WIDE_SPANS 1
#endif

namespace raster {

void coverage::set_span_at(int line)
{
    const int last = dots_ - 1;
    const int xb = span_lasts()[line];
    if (xb < 0)
        return;
    int a = std::clamp(span_firsts()[line], 0, last);
    const int b = std::min(xb, last);
    if (a > b)
        a = b > 0 ? b - 1 : 0;
    set(line, a, b);
}

#ifdef KAVROLEX_WIDE_SPANS

bool coverage::wide_spans()
{
    static const bool can = __builtin_cpu_supports("avx2");
    return can;
}

// Each four the clamp of set_span_at(), lane by lane, and its two words'
// masks; lines below first_line take the span of the four's top line with
// empty masks, so that they share its words and change nothing. Four that
// do not all begin in one word, or reach past the next, or lie left of the
// line, are set one by one.
__attribute__((target("avx2"))) void coverage::set_spans_by_four(int first_line, int last_line)
{
    if (first_line > last_line)
        return;  // a walk of no lines
    set_span_at(last_line);
    const __m128i zero = _mm_setzero_si128(), last = _mm_set1_epi32(dots_ - 1), one = _mm_set1_epi32(1);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3), past_two_words = _mm_set1_epi32(128);
    const __m256i ones = _mm256_set1_epi64x(-1), low6 = _mm256_set1_epi64x(63);
    for (int top = last_line - 1; top >= first_line; top -= 4) {
        const int line = top - 3;
        __m128i xa, xb;
        std::memcpy(&xa, span_firsts() + line, sizeof xa);
        std::memcpy(&xb, span_lasts() + line, sizeof xb);
        const __m128i in_walk = _mm_cmpgt_epi32(lane, _mm_set1_epi32(first_line - line - 1));
        xa = _mm_blendv_epi8(_mm_shuffle_epi32(xa, 0xFF), xa, in_walk);
        xb = _mm_blendv_epi8(_mm_shuffle_epi32(xb, 0xFF), xb, in_walk);
        const __m128i b = _mm_min_epi32(xb, last);
        __m128i a = _mm_min_epi32(_mm_max_epi32(xa, zero), last);
        a = _mm_blendv_epi8(a, _mm_max_epi32(_mm_sub_epi32(b, one), zero), _mm_cmpgt_epi32(a, b));
        const __m128i w = _mm_srai_epi32(a, 6);
        const __m128i end = _mm_sub_epi32(b, _mm_slli_epi32(w, 6));  // the last dot from the first word's dot 0
        const __m128i fits = _mm_and_si128(_mm_cmpeq_epi32(w, _mm_shuffle_epi32(w, 0xFF)),
                                           _mm_cmpgt_epi32(past_two_words, end));
        if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpgt_epi32(zero, xb), fits)) != 0xFFFF) {
            for (int i = std::max(line, first_line); i <= top; ++i)
                set_span_at(i);
            continue;
        }
        const __m256i end64 = _mm256_cvtepi32_epi64(end);
        const __m256i from = _mm256_sllv_epi64(ones, _mm256_and_si256(_mm256_cvtepi32_epi64(a), low6));
        const __m256i to = _mm256_srlv_epi64(ones, _mm256_andnot_si256(end64, low6));  // 63 - end % 64
        const __m256i two = _mm256_cmpgt_epi64(end64, low6);                          // the span reaches the next word
        const __m256i keep = _mm256_cvtepi32_epi64(in_walk);
        const __m256i first_word = _mm256_and_si256(keep, _mm256_and_si256(from, _mm256_or_si256(to, two)));
        const __m256i second_word = _mm256_and_si256(keep, _mm256_and_si256(to, two));
        std::uint64_t* const word = column(_mm_extract_epi32(w, 3)) + line;
        __m256i held;
        std::memcpy(&held, word, sizeof held);
        held = _mm256_or_si256(held, first_word);
        std::memcpy(word, &held, sizeof held);
        std::memcpy(&held, word + lines_, sizeof held);
        held = _mm256_or_si256(held, second_word);
        std::memcpy(word + lines_, &held, sizeof held);
    }
}

#else

bool coverage::wide_spans() { return false; }

#endif

void coverage::set_spans(int first_line, int last_line, [[maybe_unused]] bool four)
{
#ifdef KAVROLEX_WIDE_SPANS
    if (four && wide_spans()) {
        set_spans_by_four(first_line, last_line);
        return;
    }
#endif
    for (int line = first_line; line <= last_line; ++line)
        set_span_at(line);
}

}  // namespace raster
