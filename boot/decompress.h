// The decoding step: the payload's range-coded data decoded into the kernel area by the
// LZMA SDK decoder, with its counters in the decoder workspace.
#ifndef ZARVOTH_BOOT_DECOMPRESS_H
#define ZARVOTH_BOOT_DECOMPRESS_H

enum class DecompressResult {
    success,     // kernel_size bytes written, or fewer before an end marker
    data_error,  // size over the kernel area's limit, input used up, a distance before the
                 // output's start, or a short rep at 0
};

// Decodes boot_record.payload_left bytes from boot_record.payload_cursor into
// platform_kernel_area(), which is also the dictionary, up to boot_record.kernel_size bytes,
// with lc, lp and pb from the boot record and the counters at platform_workspace(), whose
// address it stores in boot_record.workspace_base. Allocates nothing and prints nothing.
// Returns:
//   success    - the output reached kernel_size (a match that crosses it is cut there and
//                the rest of the input is not looked at), or an end marker came first, and
//                the final range test passed: range at or above 2^24, or input left
//   data_error - kernel_size above KERNEL_SIZE_MAX, found before anything is written
//                (workspace_base and the counters included); fewer than five input bytes;
//                input used up where the decoder needs a byte, the final range test
//                included; a match or long rep reaching back before the output's first
//                byte; a short rep at output position 0
extern "C" DecompressResult decompress_kernel();

#endif
