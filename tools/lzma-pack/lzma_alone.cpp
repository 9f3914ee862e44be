// LZMA-alone encoding over the SDK's LzmaEnc (see lzma_alone.h).
#include "lzma_alone.h"

#include <cstdlib>
#include <string>

#include "LzmaEnc.h"

namespace {

void* sdk_alloc(void*, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void sdk_free(void*, void* address) { std::free(address); }
ISzAlloc g_sdk_alloc = {sdk_alloc, sdk_free};

// Collects the encoder's output in a vector, so no output bound has to be guessed.
struct VectorOutStream {
    // Must stay the first member: the SDK hands back the address of `base`, and vector_write casts
    // it to the whole struct.
    ISeqOutStream base;
    std::vector<uint8_t>* out;
};

// The SDK takes a count below `size` as a write error, so the full size is returned once the bytes
// are appended.
size_t vector_write(void* stream, const void* data, size_t size) {
    auto* self = static_cast<VectorOutStream*>(stream);
    const auto* bytes = static_cast<const uint8_t*>(data);
    self->out->insert(self->out->end(), bytes, bytes + size);
    return size;
}

struct MemoryInStream {
    ISeqInStream base;
    const uint8_t* data;
    size_t left;
};

// `*size` is the room in the buffer on entry and the bytes delivered on return. With 10 bytes left
// and room for 4, successive calls give 4, 4, 2 and then 0, which with SZ_OK means end of input.
SRes memory_read(void* stream, void* buffer, size_t* size) {
    auto* self = static_cast<MemoryInStream*>(stream);
    const size_t n = *size < self->left ? *size : self->left;
    for (size_t i = 0; i < n; i++) {
        static_cast<uint8_t*>(buffer)[i] = self->data[i];
    }
    self->data += n;
    self->left -= n;
    *size = n;
    return SZ_OK;
}

void check_range(const char* name, uint64_t value, uint64_t low, uint64_t high) {
    if (value < low || value > high) {
        throw LzmaAloneError(std::string(name) + " " + std::to_string(value) + " is outside " +
                             std::to_string(low) + ".." + std::to_string(high));
    }
}

// Owns the encoder, so that each throw in lzma_alone_encode after its creation still frees it.
struct EncoderHandle {
    CLzmaEncHandle handle = LzmaEnc_Create(&g_sdk_alloc);
    ~EncoderHandle() {
        if (handle != nullptr) LzmaEnc_Destroy(handle, &g_sdk_alloc, &g_sdk_alloc);
    }
};

}  // namespace

std::vector<uint8_t> lzma_alone_encode(const uint8_t* data, size_t size, const LzmaAloneOptions& options) {
    check_range("lc", options.lc, 0, 8);
    check_range("lp", options.lp, 0, 4);
    check_range("pb", options.pb, 0, 4);
    check_range("dictionary size", options.dictionary_size, 1u << 12, 1u << 30);

    CLzmaEncProps props;
    // Fills every field with the SDK's defaults, so it has to precede the assignments below.
    LzmaEncProps_Init(&props);
    props.lc = static_cast<int>(options.lc);
    props.lp = static_cast<int>(options.lp);
    props.pb = static_cast<int>(options.pb);
    props.dictSize = options.dictionary_size;
    props.writeEndMark = options.end_marker ? 1 : 0;
    props.numThreads = 1;

    EncoderHandle encoder;
    if (encoder.handle == nullptr) throw LzmaAloneError("out of memory");
    if (LzmaEnc_SetProps(encoder.handle, &props) != SZ_OK) throw LzmaAloneError("encoder refused the options");

    // The header's 13 bytes are reserved here and filled in place; vector_write then appends the
    // coded data behind them.
    std::vector<uint8_t> out(kLzmaAloneHeaderSize);
    SizeT props_size = LZMA_PROPS_SIZE;
    // Writes the properties set above: for the default options 6d 00 00 80 00, where 0x6d is (pb 2
    // * 5 + lp 2) * 9 + lc 1 and the rest is 8 MiB, low byte first.
    if (LzmaEnc_WriteProperties(encoder.handle, out.data(), &props_size) != SZ_OK) {
        throw LzmaAloneError("encoder could not write its properties");
    }
    const uint64_t size_field = options.size_field.value_or(size);
    for (unsigned i = 0; i < 8; i++) {
        // Low byte first: a size of 0x12345 is stored as 45 23 01 and five zeros.
        out[LZMA_PROPS_SIZE + i] = static_cast<uint8_t>(size_field >> (8 * i));
    }

    VectorOutStream out_stream{{vector_write}, &out};
    MemoryInStream in_stream{{memory_read}, data, size};
    const SRes result = LzmaEnc_Encode(encoder.handle, &out_stream.base, &in_stream.base, nullptr,
                                       &g_sdk_alloc, &g_sdk_alloc);
    if (result != SZ_OK) throw LzmaAloneError("encoder failed with SDK result " + std::to_string(result));
    return out;
}
