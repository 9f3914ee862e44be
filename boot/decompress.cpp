// The decoding step (see decompress.h) over LzmaDec.c, compiled unchanged from the SDK.
//
// LzmaDec on its own would refuse a first range-coder byte other than 0, complain about an
// end marker unless its code word is 0, and bound distances by the header's dictionary size
// once that much is decoded. So this file starts the decoder itself (counters, range coder,
// state) and keeps the dictionary size out of play; one LzmaDec_DecodeToDic call over the
// whole input then does the decoding, and its result is mapped onto ours.
#include "decompress.h"

#include <cstdint>

#include "LzmaDec.h"
#include "boot_record.h"
#include "memory_map.h"
#include "platform.h"

namespace {

constexpr uint32_t kCounterStart = 1024;       // probability one half, in 1/2048
constexpr uint32_t kRangeCoderStartBytes = 5;  // the first is never examined
constexpr uint32_t kRangeStart = 0xffffffff;
constexpr uint32_t kRepStart = 1;
// A dictionary size that LzmaDec's processed-byte count never reaches, so that it checks
// distances against the bytes written so far, the whole output being the dictionary.
constexpr uint32_t kDictionaryUnbounded = 0xffffffff;
// LzmaDec's remainLen once it has decoded an end marker (kMatchSpecLenStart in LzmaDec.c:
// the shortest match, 2, plus the 8 + 8 + 256 length symbols).
constexpr unsigned kEndMarkerSeen = 2 + 8 + 8 + 256;

static_assert(sizeof(CLzmaProb) == sizeof(uint32_t), "the workspace holds 32-bit counters");

}  // namespace

DecompressResult decompress_kernel() {
    const uint32_t lc = boot_record.lc;
    const uint32_t lp = boot_record.lp;
    const uint32_t pb = boot_record.pb;
    const uint8_t* input = boot_record.payload_cursor;
    const uint8_t* const input_end = input + boot_record.payload_left;
    const uint32_t kernel_size = boot_record.kernel_size;

    // A damaged size field must not let the output run past the kernel area, over the
    // loader, its payload, its stack and the counters: refused before anything is written.
    if (kernel_size > KERNEL_SIZE_MAX) {
        return DecompressResult::data_error;
    }

    uint32_t* const counters = platform_workspace();
    boot_record.workspace_base = counters;
    const uint32_t counter_count = workspace_counters(lc, lp);
    for (uint32_t i = 0; i < counter_count; i++) {
        counters[i] = kCounterStart;
    }

    uint32_t code = 0;
    for (uint32_t i = 0; i < kRangeCoderStartBytes; i++) {
        if (input == input_end) {
            return DecompressResult::data_error;
        }
        code = (code << 8) | *input++;
    }

    CLzmaDec decoder;
    LzmaDec_Init(&decoder);  // output position, processed count and pending length all 0
    decoder.prop.lc = lc;
    decoder.prop.lp = lp;
    decoder.prop.pb = pb;
    decoder.prop.dicSize = kDictionaryUnbounded;
    decoder.probs = counters;
    decoder.numProbs = counter_count;
    decoder.dic = platform_kernel_area();
    decoder.dicBufSize = kernel_size;
    // What LzmaDec's own start (its range-coder and state set-up) would leave, done here so
    // that it neither reads the five bytes again nor sets the counters a second time.
    decoder.code = code;
    decoder.range = kRangeStart;
    decoder.needFlush = 0;
    decoder.state = 0;
    decoder.reps[0] = decoder.reps[1] = decoder.reps[2] = decoder.reps[3] = kRepStart;
    decoder.needInitState = 0;

    SizeT input_length = static_cast<SizeT>(input_end - input);
    ELzmaStatus status;
    const SRes result =
        LzmaDec_DecodeToDic(&decoder, kernel_size, input, &input_length, LZMA_FINISH_ANY, &status);

    // Returns of that one call:
    //   SZ_OK, LZMA_STATUS_NEEDS_MORE_INPUT - the input ran out within a symbol or at the
    //       final range test: data error
    //   SZ_OK, any other status - kernel_size reached, or an end marker with code 0: success
    //   SZ_ERROR_DATA after an end marker (remainLen at its marker value) - LzmaDec only
    //       objects to a code word other than 0, which we do not test: success
    //   SZ_ERROR_DATA otherwise - a distance before the output's start or a rep at output
    //       position 0: data error
    if (result == SZ_OK) {
        return status == LZMA_STATUS_NEEDS_MORE_INPUT ? DecompressResult::data_error
                                                      : DecompressResult::success;
    }
    if (result == SZ_ERROR_DATA && decoder.remainLen == kEndMarkerSeen) {
        return DecompressResult::success;
    }
    return DecompressResult::data_error;
}
