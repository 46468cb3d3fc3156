// The readiness watch on Windows: the taskbar (its window, and the message
// Explorer broadcasts when it makes a new one), a default route (the IP
// helper's change notification, or a look once a second where there is
// none), the CPU's load from the system times, once a second, and volumes
// (the device-change broadcast, and a look once a second for what sends
// none: shares, and drives a program maps). The desktop compositor is
// always on from Windows 8, so that condition always holds; Windows has no
// session bus, so a bus name never does. The IP helper is loaded only when
// the network is waited for.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <deque>
#include <vector>

#include "platform/win32/state.h"

namespace win32 {
namespace {

// The timer id of the once-a-second look: form timers are addresses, never 1.
constexpr UINT_PTR kSampleTimer = 1;
constexpr UINT kRouteChanged = WM_APP + 26;
constexpr ULONGLONG kWindowMs = 5000;
constexpr int kBusyPercent = 25;  // all cores together

using GetTable = NETIO_STATUS(WINAPI*)(ADDRESS_FAMILY, PMIB_IPFORWARD_TABLE2*);
using FreeTable = VOID(WINAPI*)(PVOID);
using NotifyRoutes = NETIO_STATUS(WINAPI*)(ADDRESS_FAMILY, PIPFORWARD_CHANGE_CALLBACK, PVOID, BOOLEAN, HANDLE*);
using CancelNotify = NETIO_STATUS(WINAPI*)(HANDLE);

struct CpuSample {
  ULONGLONG at, busy, all;
};

struct Watch {
  std::vector<plat::Condition> conditions;  // empty: none
  plat::Held held;
  UINT taskbar_created = 0;
  HMODULE iphlpapi = nullptr;
  GetTable get_table = nullptr;
  FreeTable free_table = nullptr;
  CancelNotify cancel = nullptr;
  HANDLE notification = nullptr;
  bool poll_routes = false;
  std::deque<CpuSample> cpu;
  bool timer = false;
  plat::Held told;
};

Watch w;

// A function of the IP helper by name; through void* because FARPROC's own
// type matches none of them.
template <class F>
F Function(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(w.iphlpapi, name)));
}

ULONGLONG Ticks(const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

bool Watched(plat::ConditionKind kind) {
  for (const plat::Condition& c : w.conditions)
    if (c.kind == kind) return true;
  return false;
}

bool HasDefaultRoute() {
  if (!w.get_table) return false;
  PMIB_IPFORWARD_TABLE2 table = nullptr;
  if (w.get_table(AF_UNSPEC, &table) != NO_ERROR || !table) return false;
  bool found = false;
  for (ULONG i = 0; i < table->NumEntries && !found; ++i)
    found = table->Table[i].DestinationPrefix.PrefixLength == 0;
  w.free_table(table);
  return found;
}

// Settled once a whole window lies behind the newest sample and the CPU
// was busy less than the threshold over it (kernel time counts idle time).
bool SampleCpu() {
  FILETIME idle, kernel, user;
  if (!GetSystemTimes(&idle, &kernel, &user)) return false;
  const ULONGLONG now = GetTickCount64(), all = Ticks(kernel) + Ticks(user);
  w.cpu.push_back({now, all - Ticks(idle), all});
  while (w.cpu.size() > 1 && w.cpu[1].at + kWindowMs <= now) w.cpu.pop_front();
  const CpuSample &a = w.cpu.front(), &b = w.cpu.back();
  if (b.at - a.at < kWindowMs || b.all <= a.all) return false;
  return (b.busy - a.busy) * 100 < static_cast<ULONGLONG>(kBusyPercent) * (b.all - a.all);
}

// A volume is there: a drive with its medium in, a share that answers, or
// a folder that another volume is mounted on.
bool VolumeAt(const std::string& path) {
  std::string root = path;
  if (root.back() != '\\') root += '\\';
  const UINT type = GetDriveTypeA(root.c_str());
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return false;
  // No box for a drive without its medium.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const bool there = GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  SetErrorMode(mode);
  if (!there) return false;
  const bool drive_root = root.size() == 3 && root[1] == ':';
  const bool share = root.size() > 2 && root[0] == '\\' && root[1] == '\\';
  char volume[64];
  return drive_root || share || GetVolumeNameForVolumeMountPointA(root.c_str(), volume, sizeof volume) != 0;
}

void WINAPI RouteChanged(PVOID, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) {
  // Another thread: the look is made on ours.
  PostMessageA(S().app, kRouteChanged, 0, 0);
}

// What Windows sees of one condition; settled only when sampled. A kind
// with no look here never holds, so its wait ends at its ceiling, whose
// line names it: Windows has no session bus (bus:) and no record of starts
// (after:). A turn is always there: Windows paces its start-up apps itself.
bool Holds(const plat::Condition& c, bool settled) {
  if (c.kind == plat::ConditionKind::Tray) return FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
  if (c.kind == plat::ConditionKind::Network) return HasDefaultRoute();
  if (c.kind == plat::ConditionKind::Settled) return settled;
  if (c.kind == plat::ConditionKind::Compositor || c.kind == plat::ConditionKind::Turn) return true;
  if (c.kind == plat::ConditionKind::Mount) return VolumeAt(c.name);
  return false;
}

// Looks at every condition of kind again.
void Look(plat::ConditionKind kind, bool settled = false) {
  for (std::size_t i = 0; i < w.conditions.size(); ++i)
    if (w.conditions[i].kind == kind) w.held[i] = Holds(w.conditions[i], settled);
}

void Tell() {
  State& s = S();
  // Not while a box is up; the next look tells it.
  if (w.held == w.told || !s.sink || s.modal) return;
  w.told = w.held;
  s.sink->ReadinessChanged(w.held);
}

}  // namespace

bool ReadinessMessage(UINT msg, WPARAM wp) {
  if (w.conditions.empty()) return false;
  if (msg == WM_TIMER && wp == kSampleTimer) {
    if (Watched(plat::ConditionKind::Settled)) Look(plat::ConditionKind::Settled, SampleCpu());
    if (w.poll_routes) Look(plat::ConditionKind::Network);
    Look(plat::ConditionKind::Tray);
    Look(plat::ConditionKind::Mount);
  } else if (msg == kRouteChanged) {
    Look(plat::ConditionKind::Network);
  } else if (w.taskbar_created && msg == w.taskbar_created) {
    Look(plat::ConditionKind::Tray);
  } else if (msg == WM_DEVICECHANGE) {
    Look(plat::ConditionKind::Mount);
    Tell();
    return false;  // the system's answer to it is DefWindowProc's
  } else {
    return false;
  }
  Tell();
  return true;
}

void FreeReadiness() {
  if (w.timer) ::KillTimer(S().app, kSampleTimer);
  if (w.notification && w.cancel) w.cancel(w.notification);
  if (w.iphlpapi) FreeLibrary(w.iphlpapi);
  w = Watch{};
}

}  // namespace win32

namespace plat {

Held WatchReadiness(const std::vector<Condition>& conditions) {
  using win32::w;
  win32::FreeReadiness();
  w.conditions = conditions;
  w.held.assign(conditions.size(), false);
  bool every_second = false;
  if (win32::Watched(ConditionKind::Tray)) {
    w.taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    win32::Look(ConditionKind::Tray);
  }
  if (win32::Watched(ConditionKind::Network)) {
    w.iphlpapi = LoadLibraryA("iphlpapi.dll");
    if (w.iphlpapi) {
      w.get_table = win32::Function<win32::GetTable>("GetIpForwardTable2");
      w.free_table = win32::Function<win32::FreeTable>("FreeMibTable");
      auto notify = win32::Function<win32::NotifyRoutes>("NotifyRouteChange2");
      w.cancel = win32::Function<win32::CancelNotify>("CancelMibChangeNotify2");
      if (!w.get_table || !w.free_table) w.get_table = nullptr;
      w.poll_routes = !(notify && w.cancel && w.get_table &&
                        notify(AF_UNSPEC, win32::RouteChanged, nullptr, FALSE, &w.notification) == NO_ERROR);
      if (w.poll_routes) w.notification = nullptr;
      every_second = every_second || w.poll_routes;
    }
    win32::Look(ConditionKind::Network);
  }
  if (win32::Watched(ConditionKind::Settled)) {
    win32::Look(ConditionKind::Settled, win32::SampleCpu());
    every_second = true;
  }
  if (win32::Watched(ConditionKind::Mount)) every_second = true;
  win32::Look(ConditionKind::Compositor);
  win32::Look(ConditionKind::Turn);
  win32::Look(ConditionKind::Mount);
  if (every_second) w.timer = ::SetTimer(win32::S().app, win32::kSampleTimer, 1000, nullptr) != 0;
  w.told = w.held;
  return w.told;
}

void StopReadiness() { win32::FreeReadiness(); }

}  // namespace plat
