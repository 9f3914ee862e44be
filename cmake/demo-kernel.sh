#!/bin/sh
# demo-kernel.sh TEST_KERNEL BULK OUT: the demo kernel is the test kernel, then the first
# 256 KiB of BULK (real MIPS code) so that the decode has something to chew on.
set -e
cat "$1" > "$3"
head -c 262144 "$2" >> "$3"
