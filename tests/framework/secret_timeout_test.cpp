// A Secret Service that owns its bus name but never answers must not freeze
// the window: reaching the store fails with the init error after a timeout.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/gtk/secret_store.h"

namespace bx::fw::gtk {
namespace {

// GDBus itself answers a call to an undeclared method with an error, so OpenSession has to be
// declared for the call to reach the handler and stay unanswered.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Secret.Service'>"
    "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
    "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// Starts a private bus daemon and returns its address.
std::string start_private_bus(GPid* pid) {
  // --nofork keeps the spawned pid that of the daemon itself, so the later kill reaches it, and
  // --print-address=1 sends the address to the stdout pipe.
  gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"), const_cast<gchar*>("--nofork"),
                   const_cast<gchar*>("--print-address=1"), nullptr};
  gint out_fd = -1;
  GError* err = nullptr;
  // A failed spawn yields an empty address, which the test turns into exit code 3.
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, pid, nullptr, &out_fd,
                                nullptr, &err)) {
    g_error_free(err);
    return "";
  }
  // Reading byte by byte stops at the newline without waiting for end of file, which a running
  // daemon would not send. If it exits before printing, the line stays empty.
  std::string line;
  char c;
  while (read(out_fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// Call this with the thread's own context already pushed: GDBus delivers method calls to the
// context that is the default at registration, and the caller must keep iterating it afterwards.
void run_silent_service(const std::string& address) {
  GError* err = nullptr;
  // The message bus flag makes GDBus send Hello during setup. Without it the bus would refuse the
  // RequestName call below.
  GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!conn) return;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {
      // Keep every call pending forever.
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* inv, gpointer) { g_object_ref(inv); },
      nullptr,
      nullptr,
      {}};
  // The object is registered before the name is requested, so a client that sees the name owned
  // also finds the object behind it.
  g_dbus_connection_register_object(conn, "/org/freedesktop/secrets", info->interfaces[0], &vtable, nullptr, nullptr,
                                    nullptr);
  GVariant* r = g_dbus_connection_call_sync(
      conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (r) g_variant_unref(r);
}

TEST(SecretStoreUnavailable, SilentServiceTimesOutInsteadOfFreezing) {
  // The threadsafe style re-executes the test binary for the child, so the changed bus address and
  // the detached thread never touch the parent process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 means no bus could be started, 1 a wrong outcome or 15 seconds and more, 0 an init
  // error in time. An init error after 16 seconds therefore still fails. _Exit ends the child
  // without waiting for the service thread, which loops forever.
  EXPECT_EXIT(
      {
        GPid bus_pid = 0;
        std::string address = start_private_bus(&bus_pid);
        if (address.empty()) std::_Exit(3);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        std::thread service([address] {
          GMainContext* ctx = g_main_context_new();
          g_main_context_push_thread_default(ctx);
          run_silent_service(address);
          for (;;) g_main_context_iteration(ctx, TRUE);
        });
        service.detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto t0 = std::chrono::steady_clock::now();
        bool init_error = false;
        std::string text;
        try {
          // Constructing the entry is what contacts the service, so the timeout has to surface
          // here and not at a later get or set.
          SecretEntry entry("Brindlex", "zorv:/x.zorv");
          text = "connected";
        } catch (const SecretStoreError& e) {
          init_error = e.kind == SecretStoreError::Kind::init;
          text = e.what();
        }
        auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bool ok = init_error && secs < 15;
        fprintf(stderr, "answered after %.1fs: %s\n", secs, text.c_str());
        kill(bus_pid, SIGTERM);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bx::fw::gtk
