// The boot record's storage: the image's only writable static data, placed in .bss.
#include "boot_record.h"

BootRecord boot_record;
