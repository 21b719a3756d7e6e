/* A stand-in for the store platform's achievements bridge: it counts its
   calls and keeps the ids of the last one, for the tests to read back. Its
   InitSteam answers 1 when the caller runs under the engine's
   floating-point control (every exception masked, rounding to nearest, on
   the x87 unit and in MXCSR), else 0. */
#include <stdint.h>
#include <xmmintrin.h>

static int32_t calls, lastKind, lastCount, lastIds[16];

static int32_t Keep(int32_t kind, int32_t count, const int32_t* ids) {
  ++calls;
  lastKind = kind;
  lastCount = count;
  for (int32_t i = 0; i < count && i < 16; ++i) lastIds[i] = ids[i];
  return 100 + count;
}

int32_t InitSteam(void) {
  uint16_t x87 = 0;
  __asm__ volatile("fnstcw %0" : "=m"(x87));
  const uint32_t mxcsr = _mm_getcsr();
  ++calls;
  lastKind = 0;
  return (x87 & 0x3F) == 0x3F && (x87 & 0xC00) == 0 && (mxcsr & 0x1F80) == 0x1F80 && (mxcsr & 0x6000) == 0;
}
int32_t SteamTriggerAchievements(int32_t count, const int32_t* ids) { return Keep(1, count, ids); }
int32_t SteamClearAchievements(int32_t count, const int32_t* ids) { return Keep(2, count, ids); }

/* For the tests: calls so far, the kind of the last (0 init, 1 trigger,
   2 clear), and its ids. */
int32_t BridgeCalls(void) { return calls; }
int32_t BridgeLastKind(void) { return lastKind; }
int32_t BridgeLastIds(int32_t* out, int32_t room) {
  for (int32_t i = 0; i < lastCount && i < room && i < 16; ++i) out[i] = lastIds[i];
  return lastCount;
}
