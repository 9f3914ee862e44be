/* Bench-only MIPS program, never part of the image: LzmaDec's own one-call LzmaDecode over a
   whole LZMA-alone stream, linked with the image's very LzmaDec object, so that the cost of
   the loader's own set-up around LzmaDec shows against the SDK's. */
#include <stddef.h>
#include <stdint.h>

#include "LzmaDec.h"

enum { kHeaderSize = LZMA_PROPS_SIZE + 8 };

static uint8_t* room;  /* the counters' place: handed out once, never freed */

static void* take(void* p, size_t size) {
    (void)p;
    void* at = room;
    room += size;
    return at;
}

static void give_back(void* p, void* address) {
    (void)p;
    (void)address;
}

/* Returns the number of bytes decoded into `out`, or -1 on any error. */
int32_t bench_decode(const uint8_t* stream, uint32_t stream_size, uint8_t* out, uint8_t* workspace) {
    ISzAlloc alloc = {take, give_back};
    room = workspace;
    SizeT out_size = (SizeT)stream[5] | (SizeT)stream[6] << 8 | (SizeT)stream[7] << 16 | (SizeT)stream[8] << 24;
    SizeT in_size = stream_size - kHeaderSize;
    ELzmaStatus status;
    SRes result = LzmaDecode(out, &out_size, stream + kHeaderSize, &in_size, stream, LZMA_PROPS_SIZE,
                             LZMA_FINISH_ANY, &status, &alloc);
    return result == SZ_OK ? (int32_t)out_size : -1;
}
