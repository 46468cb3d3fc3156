// The readiness watch on Windows: the taskbar (its window, and the message
// Explorer broadcasts when it makes a new one), a default route (the IP
// helper's change notification, or a look once a second where there is
// none), and the CPU's load from the system times, once a second. The IP
// helper is loaded only when the network is waited for.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <deque>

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
  unsigned which = 0;
  UINT taskbar_created = 0;
  HMODULE iphlpapi = nullptr;
  GetTable get_table = nullptr;
  FreeTable free_table = nullptr;
  CancelNotify cancel = nullptr;
  HANDLE notification = nullptr;
  bool poll_routes = false;
  bool tray = false, network = false, settled = false;
  std::deque<CpuSample> cpu;
  bool timer = false;
  unsigned told = 0;
};

Watch w;

// A function of the IP helper by name; through void* because FARPROC's own
// type matches none of them.
template <class F>
F Function(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(w.iphlpapi, name)));
}

ULONGLONG Ticks(const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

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

void WINAPI RouteChanged(PVOID, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) {
  // Another thread: the look is made on ours.
  PostMessageA(S().app, kRouteChanged, 0, 0);
}

unsigned Held() {
  return ((w.tray ? plat::kTray : 0u) | (w.network ? plat::kNetwork : 0u) | (w.settled ? plat::kSettled : 0u)) &
         w.which;
}

void Tell() {
  State& s = S();
  const unsigned held = Held();
  // Not while a box is up; the next look tells it.
  if (held == w.told || !s.sink || s.modal) return;
  w.told = held;
  s.sink->ReadinessChanged(held);
}

}  // namespace

bool ReadinessMessage(UINT msg, WPARAM wp) {
  if (!w.which) return false;
  if (msg == WM_TIMER && wp == kSampleTimer) {
    if (w.which & plat::kSettled) w.settled = SampleCpu();
    if (w.poll_routes) w.network = HasDefaultRoute();
    if (w.which & plat::kTray) w.tray = FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
  } else if (msg == kRouteChanged) {
    w.network = HasDefaultRoute();
  } else if (w.taskbar_created && msg == w.taskbar_created) {
    w.tray = true;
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

unsigned WatchReadiness(unsigned which) {
  using win32::w;
  win32::FreeReadiness();
  w.which = which & (kTray | kNetwork | kSettled);
  bool every_second = false;
  if (w.which & kTray) {
    w.taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    w.tray = FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
  }
  if (w.which & kNetwork) {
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
    w.network = win32::HasDefaultRoute();
  }
  if (w.which & kSettled) {
    w.settled = win32::SampleCpu();
    every_second = true;
  }
  if (every_second) w.timer = ::SetTimer(win32::S().app, win32::kSampleTimer, 1000, nullptr) != 0;
  w.told = win32::Held();
  return w.told;
}

void StopReadiness() { win32::FreeReadiness(); }

}  // namespace plat
