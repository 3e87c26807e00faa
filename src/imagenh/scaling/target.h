// Marks a function as compiled for one instruction set ("sse2", "avx2"), so that only
// the functions that use it need a processor that has it.
#ifndef IMAGENH_SCALING_TARGET_H
#define IMAGENH_SCALING_TARGET_H

#define IMAGENH_TARGET(isa) __attribute__((target(isa)))

#endif
