/* Debian's MIPS cross libc ships only the hard-float variant of this glibc list of
   unimplemented functions, which the C and C++ headers include. The loader links no libc
   and is built soft-float (it must never touch the FPU), so the empty list is right. */
