// CORVELLA_VECTOR_LOOP marks a function whose loops are written to vectorise: branch-free, over
// restrict-qualified parameters. It is built for AVX-512 (avx512f) and AVX2 as well as the
// baseline, never inlined, and the loader picks the clone the processor runs.
#pragma once

#define CORVELLA_VECTOR_LOOP __attribute__((target_clones("avx512f", "avx2", "default"), noinline))
