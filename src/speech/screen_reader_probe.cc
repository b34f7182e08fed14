/*
 * Talks D-Bus to the session bus and the accessibility bus to answer two questions: whether Orca
 * replies now, and whether this process is listed in the accessibility registry. Both public
 * methods first run connect_session() and then connect_a11y(), because the second bus's address is
 * obtained over the first. The later queries go over the accessibility connection and rely on that
 * order. A call that fails yields an empty reply, which the helpers turn into false or an empty
 * list. Both connections live in Buses and are reused by later questions.
 */
#include "speech/screen_reader_probe.h"

#include <gio/gio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <strings.h>
#include <vector>

namespace brivelo {
namespace {

constexpr const char* A11Y_BUS_NAME = "org.a11y.Bus";
constexpr const char* A11Y_BUS_PATH = "/org/a11y/bus";
constexpr const char* REGISTRY_NAME = "org.a11y.atspi.Registry";
constexpr const char* REGISTRY_PATH = "/org/a11y/atspi/registry";
constexpr const char* ROOT_PATH = "/org/a11y/atspi/accessible/root";
// The event the game's texts reach Orca by, as the registry names it.
constexpr const char* DESCRIPTION_EVENT = "Object:PropertyChange:AccessibleDescription";

struct ConnectionDeleter {
  void operator()(GDBusConnection* c) const {
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
  }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionDeleter>;

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// A private connection (never the process's shared one, whose loss would end the process).
Connection connect_to(const std::string& address) {
  // The error is freed unread: a null connection is all the caller needs to know of a failure.
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (c == nullptr) return nullptr;
  g_dbus_connection_set_exit_on_close(c, FALSE);
  return Connection(c);
}

// Blocks until the reply, an error or the timeout; every failure gives a null Variant. GIO checks
// the reply against reply_type, so callers may unpack a non-null one with the matching format
// unchecked. A floating args is consumed by the call, so callers don't unref what g_variant_new()
// gave them.
Variant call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
             const char* method, GVariant* args, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name, path, interface, method, args, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, ScreenReaderProbe::ORCA_REPLY_TIMEOUT_MS, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return Variant(reply);
}

bool usable(const Connection& c) { return c && !g_dbus_connection_is_closed(c.get()); }

// The desktop's own session bus, or "" when it has none. Unlike GIO's lookup, this never
// launches a bus of its own (dbus-launch) on a desktop that runs none.
std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return "";
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  // Only an existing socket counts: with XDG_RUNTIME_DIR=/run/user/1000 and a socket named bus
  // there, the result is unix:path=/run/user/1000/bus.
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return "";
  return "unix:path=" + socket;
}

}  // namespace

struct ScreenReaderProbe::Buses {
  Connection session;
  Connection a11y;
  std::string a11y_address;

  bool connect_session() {
    if (usable(session)) return true;
    const std::string address = session_bus_address();
    if (address.empty()) return false;
    session = connect_to(address);
    return usable(session);
  }

  bool connect_a11y() {
    const Variant reply = call(session.get(), A11Y_BUS_NAME, A11Y_BUS_PATH, A11Y_BUS_NAME,
                               "GetAddress", nullptr, "(s)");
    if (!reply) {
      // Dropping the session connection makes the next connect_session() look up the address and
      // connect afresh.
      session.reset();
      return false;
    }
    const gchar* address = nullptr;
    // The & makes address point into reply, so it is valid only while reply lives; a11y_address
    // keeps a copy.
    g_variant_get(reply.get(), "(&s)", &address);
    // An open connection is kept only while the address is unchanged, so an accessibility bus that
    // moved to another address is followed.
    if (usable(a11y) && a11y_address == address) return true;
    a11y_address = address;
    a11y = connect_to(a11y_address);
    return usable(a11y);
  }

  std::vector<std::string> description_listeners() {
    const Variant reply = call(a11y.get(), REGISTRY_NAME, REGISTRY_PATH, REGISTRY_NAME,
                               "GetRegisteredEvents", nullptr, "(a(ss))");
    std::vector<std::string> names;
    if (!reply) return names;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(ss))", &iter);
    const gchar* name = nullptr;
    const gchar* event = nullptr;
    while (g_variant_iter_next(iter, "(&s&s)", &name, &event)) {
      // A prefix match, so an event with a further suffix such as ":detail" counts too, while the
      // broader "Object:PropertyChange" does not. A listener with two matching events is listed
      // twice.
      if (std::string(event).rfind(DESCRIPTION_EVENT, 0) == 0) names.emplace_back(name);
    }
    g_variant_iter_free(iter);
    return names;
  }

  // Asks the bus daemon itself for the owner's process id, so the application need not answer.
  bool owned_by_this_process(const std::string& bus_name) {
    const Variant reply = call(a11y.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                               g_variant_new("(s)", bus_name.c_str()), "(u)");
    if (!reply) return false;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    return pid == static_cast<guint32>(getpid());
  }

  bool lists_this_process() {
    const Variant reply = call(a11y.get(), REGISTRY_NAME, ROOT_PATH, "org.a11y.atspi.Accessible",
                               "GetChildren", nullptr, "(a(so))");
    if (!reply) return false;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(so))", &iter);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    bool found = false;
    // Each child costs one more blocking call, so the search ends at the first match.
    while (!found && g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
      found = owned_by_this_process(name);
    }
    g_variant_iter_free(iter);
    return found;
  }

  bool is_orca(const std::string& bus_name) {
    const Variant reply =
        call(a11y.get(), bus_name.c_str(), ROOT_PATH, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    // The type is checked first because g_variant_get_string() returns null for a non-string,
    // which strcasecmp() can't take. Case is ignored, so "Orca" matches, but the whole name must.
    const bool orca = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
                      strcasecmp(g_variant_get_string(value, nullptr), "orca") == 0;
    // Unpacking "v" gave a new reference, separate from the one reply holds.
    g_variant_unref(value);
    return orca;
  }
};

ScreenReaderProbe::ScreenReaderProbe() : _buses(std::make_unique<Buses>()) {}
ScreenReaderProbe::~ScreenReaderProbe() = default;

bool ScreenReaderProbe::orca_answers() {
  if (!_buses->connect_session() || !_buses->connect_a11y()) return false;
  for (const std::string& name : _buses->description_listeners()) {
    // A listener that stays silent costs one timeout and the search moves on, so two silent ones
    // ahead of Orca add about 600 ms.
    if (_buses->is_orca(name)) return true;
  }
  return false;
}

bool ScreenReaderProbe::this_process_registered() {
  if (!_buses->connect_session() || !_buses->connect_a11y()) return false;
  return _buses->lists_this_process();
}

}  // namespace brivelo
