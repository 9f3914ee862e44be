# Where the LZMA SDK's C sources are: Debian's lzma-dev installs them as headers' neighbours.
# The loader compiles its decoder from here, the payload encoder its encoder.
set(LZMA_SDK_DIR /usr/include/lzma)
