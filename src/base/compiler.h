// Compiler builtins and attributes under one set of names: the rest of the code never spells a
// compiler's own extension, so another compiler needs changes here only.
#pragma once

#include <cstdint>
#include <cstdlib>

// printf-style checking of a function's format string and arguments (parameters counted from 1).
#if defined(__GNUC__) || defined(__clang__)
#define LAUNCHER_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define LAUNCHER_PRINTF_FORMAT(format_index, first_argument)
#endif

// 64 bytes with element-wise arithmetic, where the compiler offers such vectors; it lowers them
// to the widest unit the target has. LAUNCHER_HAS_BYTE_VECTORS tells whether they exist.
#if defined(__GNUC__) || defined(__clang__)
#define LAUNCHER_HAS_BYTE_VECTORS 1
namespace base {
typedef uint8_t ByteVector64 __attribute__((vector_size(64)));
}  // namespace base
#else
#define LAUNCHER_HAS_BYTE_VECTORS 0
#endif

// Stops the process where it stands, with no clean-up (fuzz targets report a broken property
// this way, so the fuzzer keeps the input).
#if defined(__GNUC__) || defined(__clang__)
#define LAUNCHER_TRAP() __builtin_trap()
#else
#define LAUNCHER_TRAP() std::abort()
#endif
