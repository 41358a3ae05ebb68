// A hint to the processor inside a spin-wait (x86 pause): it eases the
// loop's demand on the core, which a sibling hardware thread may share.
#pragma once

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
