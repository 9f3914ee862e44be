/* Bench-only MIPS program, never part of the image: the Linux kernel's own LZMA decoder
   (lib/decompress_unlzma.c, taken from the installed kernel source tree at build time) in its
   pre-boot form, as a kernel that decompresses itself uses it: the whole stream in one
   buffer, the output buffer as the dictionary, the probabilities from the pre-boot bump
   allocator. */
#include <stddef.h>
#include <stdint.h>

#define STATIC static
static unsigned long free_mem_ptr;
static unsigned long free_mem_end_ptr;

#include "lib/decompress_unlzma.c"

static void report(char* message) { (void)message; }

/* Returns the number of bytes decoded into `out`, or -1 on any error. */
int32_t bench_decode(const uint8_t* stream, uint32_t stream_size, uint8_t* out, uint8_t* workspace) {
    free_mem_ptr = (unsigned long)workspace;
    free_mem_end_ptr = 0;
    long used = 0;
    uint32_t size = (uint32_t)stream[5] | (uint32_t)stream[6] << 8 | (uint32_t)stream[7] << 16 |
                    (uint32_t)stream[8] << 24;
    int result = unlzma((unsigned char*)stream, (long)stream_size, NULL, NULL, out, &used, report);
    return result == 0 ? (int32_t)size : -1;
}
