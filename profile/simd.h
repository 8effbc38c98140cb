// Which of the processor's vector instructions the fast paths use. Every loop written with
// them has a portable branch beside it that gives the same result, byte for byte; a build
// configured with -DKIRLO_SIMD=OFF (which defines KIRLO_NO_SIMD) takes the portable branches
// everywhere, so that the tests can show they agree. Code tests these two names, never the
// compiler's own (__SSE2__, __x86_64__), so that the switch reaches every such loop.
#pragma once

// SSE2 intrinsics (<emmintrin.h>): on every x86-64 processor.
#if defined(__SSE2__) && !defined(KIRLO_NO_SIMD)
#define KIRLO_SSE2 1
#else
#define KIRLO_SSE2 0
#endif

// SSSE3 functions compiled beside the others (__attribute__((target("ssse3")))) and chosen
// while running where the processor has them (__builtin_cpu_supports).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(KIRLO_NO_SIMD)
#define KIRLO_SSSE3_AT_RUN_TIME 1
#else
#define KIRLO_SSSE3_AT_RUN_TIME 0
#endif
