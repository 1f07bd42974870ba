// The emulated hardware: memory, the power-on state of the BIOS data area,
// the display's clock and retrace, and the recorded video memory accesses.
#include "pc/hardware.h"

#include <cstring>
#include <ctime>

#include "os/clock.h"

PcMachine pc_machine;
uint8_t pc_memory[MEMORY_SIZE];

namespace {

// Whether pc_memory may hold anything but zeros: false until the first power
// on. The memory starts zero as every static object does, and its pages are
// the system's until first touched, so a run touches only the few it sets.
bool memory_used = false;

uint8_t model_byte(Adapter adapter) {
  switch (adapter) {
    case ADAPTER_MCGA: return 0xFA;  // PS/2 Model 25 and 30
    case ADAPTER_MDA: return 0xFF;   // the original PC
    default: return 0xFC;            // PC/AT class
  }
}

}  // namespace

void pc_power_on(const PcProfile& profile) {
  // A machine switched on again (the tests do it) starts from zeros too.
  if (memory_used) std::memset(pc_memory, 0, sizeof pc_memory);
  memory_used = true;
  std::vector<VideoWrite> kept_record;
  kept_record.swap(pc_machine.record);
  pc_machine = PcMachine{};
  pc_machine.record.swap(kept_record);
  pc_machine.record.clear();
  pc_machine.powered = true;
  pc_machine.profile = profile;
  pc_machine.rows = mode_is_text(profile.mode) ? profile.rows : 25;
  pc_machine.columns = mode_columns(profile.mode);

  uint32_t page0 = pc_page0();
  uint32_t cells = static_cast<uint32_t>(pc_machine.rows) * pc_machine.columns;
  for (uint32_t i = 0; i < cells; ++i) {
    pc_memory[page0 + 2 * i] = ' ';
    pc_memory[page0 + 2 * i + 1] = 0x07;
  }
  pc_memory[BDA_VIDEO_MODE] = profile.mode;
  pc_memory_put_word(BDA_COLUMNS, pc_machine.columns);
  pc_memory[BDA_CURSOR_POS] = 0;
  pc_memory[BDA_CURSOR_POS + 1] = static_cast<uint8_t>(pc_machine.rows - 1);
  pc_memory_put_word(BDA_CURSOR_SHAPE, profile.adapter == ADAPTER_MDA ? 0x0B0C : 0x0607);
  pc_memory[BDA_ROWS_MINUS_1] = static_cast<uint8_t>(pc_machine.rows - 1);
  pc_memory[ROM_MODEL_BYTE] = model_byte(profile.adapter);
}

uint32_t pc_page0() { return (pc_machine.profile.mode & 0x7F) == 7 ? MONO_PAGE0 : COLOR_PAGE0; }

bool pc_in_retrace() { return pc_in_retrace_at(pc_machine.clock_ns); }

uint32_t pc_host_ticks() {
  int64_t seconds;
  long nanoseconds;
  os_real_time(&seconds, &nanoseconds);
  std::tm local{};
  os_local_time(static_cast<std::time_t>(seconds), &local);
  uint64_t since_midnight_ns =
      (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1'000'000'000ull +
      static_cast<uint64_t>(nanoseconds);
  return pc_ticks_at(since_midnight_ns);
}

uint32_t pc_ticks_at(uint64_t ns_since_midnight) {
  // In microseconds, so that a day times 1193182 stays well within 64 bits.
  uint64_t ticks = ns_since_midnight / 1000 * 1193182 / 65536 / 1'000'000;
  // The host's day holds a little more than the BIOS day of 1,573,040 ticks:
  // the count stays at its last value until midnight rather than wrapping
  // twice. A time past a whole day wraps as a new day.
  uint64_t day_ns = 86'400ull * 1'000'000'000ull;
  if (ns_since_midnight < day_ns && ticks >= TICKS_PER_DAY) return TICKS_PER_DAY - 1;
  return static_cast<uint32_t>(ticks % TICKS_PER_DAY);
}

void pc_record_video_store(uint32_t address, uint8_t value, bool by_bios, uint64_t clock_ns) {
  VideoWrite write;
  write.offset = static_cast<int32_t>(address) - static_cast<int32_t>(pc_page0());
  write.value = value;
  write.in_retrace = pc_in_retrace_at(clock_ns);
  write.interrupts_disabled = !pc_machine.interrupts_enabled;
  write.by_bios = by_bios;
  write.cursor_hidden = (pc_memory[BDA_CURSOR_SHAPE + 1] & 0x20) != 0;
  write.disabled_span = pc_machine.interrupts_enabled ? 0 : pc_machine.disabled_spans;
  write.clock_ns = clock_ns;
  pc_machine.record.push_back(write);
}

uint8_t pc_video_load(uint32_t address) {
  ++pc_machine.video_reads;
  pc_machine.clock_ns += VIDEO_ACCESS_NS;
  return pc_memory[address];
}
