/*
 * Lets a later copy of the app hand over, through the session D-Bus, to the copy already showing
 * the same catalog folder. The bus name comes from a SHA-256 digest of the folder's canonical
 * path. The first copy exports a Present method and claims the name with own. A later copy that
 * finds the name taken calls ask_to_present so the running copy comes forward with the later
 * copy's startup id, and each Present call runs the handover's present_ callback when one is set.
 */
#include "corvella/host/gtk/catalog_handover.h"

#include "corvella/host/shell/shell_config.h"

#include <system_error>

namespace corvella::host {

namespace {

constexpr const char* kObjectPath = "/com/corvella/karaoke/Catalog";
constexpr const char* kInterface = "com.corvella.karaoke.Catalog";
// Describes the single Present method, whose one string argument is the startup id.
constexpr const char* kIntrospection = "<node>"
                                       "  <interface name='com.corvella.karaoke.Catalog'>"
                                       "    <method name='Present'>"
                                       "      <arg type='s' name='startup_id' direction='in'/>"
                                       "    </method>"
                                       "  </interface>"
                                       "</node>";
// How long a later copy waits for the running show to answer.
constexpr int kAnswerTimeoutMs = 10000;
// RequestName: fail rather than queue; the answer that makes the caller the owner.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

// The session bus, or null when there is none (no address, nothing listening).
GDBusConnection* session_bus() {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// Falls back in steps. It keeps the given path when that cannot be made absolute, and uses the
// lexically normalised absolute path when canonical fails, e.g. for a folder that does not exist:
// "songs/../music" from "/srv" then gives "/srv/music".
std::filesystem::path canonical_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) {
    return folder;
  }
  std::filesystem::path canonical = std::filesystem::canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

} // namespace

std::string catalog_bus_name(const std::filesystem::path& folder) {
  const std::string path = canonical_folder(folder).native();
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(path.data()), path.size());
  // The hex digest is appended to "Catalog_", so equal folders, however spelled, give one name.
  std::string name = std::string(kIdentifier) + ".Catalog_" + digest;
  g_free(digest);
  return name;
}

bool ask_to_present(const std::string& bus_name, std::string_view startup_id) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) {
    return false;
  }
  const std::string id(startup_id);
  // NO_AUTO_START keeps the bus from launching anything for the name. No answer within the
  // timeout, no owner or an error all give false.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, bus_name.c_str(), kObjectPath, kInterface, "Present", g_variant_new("(s)", id.c_str()),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (answer == nullptr) {
    return false;
  }
  g_variant_unref(answer);
  return true;
}

std::pair<std::unique_ptr<CatalogHandover>, CatalogHandover::Owning>
CatalogHandover::own(const std::string& bus_name) {
  std::unique_ptr<CatalogHandover> handover(new CatalogHandover());
  handover->bus_ = session_bus();
  if (handover->bus_ == nullptr) {
    return {nullptr, Owning::NoBus};
  }
  // The object first, so that a call made as soon as the name is owned finds it.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Static because the vtable must outlive the registration.
  static const GDBusInterfaceVTable vtable{&CatalogHandover::on_call, nullptr, nullptr, {}};
  handover->registration_ = g_dbus_connection_register_object(
      handover->bus_, kObjectPath, node->interfaces[0], &vtable, handover.get(), nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // No bus, a failed registration and a failed RequestName call all give NoBus. The handover is
  // then destroyed on return and undoes what it set up.
  if (handover->registration_ == 0) {
    return {nullptr, Owning::NoBus};
  }
  GVariant* answer = g_dbus_connection_call_sync(
      handover->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", bus_name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (answer == nullptr) {
    return {nullptr, Owning::NoBus};
  }
  guint32 reply = 0;
  g_variant_get(answer, "(u)", &reply);
  g_variant_unref(answer);
  // With do-not-queue, any answer other than primary owner means another process holds the name.
  if (reply != kPrimaryOwner) {
    return {nullptr, Owning::TakenByAnother};
  }
  return {std::move(handover), Owning::Owned};
}

CatalogHandover::~CatalogHandover() {
  // A null bus means nothing was set up.
  if (bus_ == nullptr) {
    return;
  }
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(bus_, registration_);
  }
  g_object_unref(bus_);
}

void CatalogHandover::on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, GDBusMethodInvocation* invocation,
                              gpointer self) {
  const char* startup_id = "";
  // The string is borrowed from parameters and is valid only during this call; the reply carries
  // no values.
  g_variant_get(parameters, "(&s)", &startup_id);
  auto* handover = static_cast<CatalogHandover*>(self);
  if (handover->present_) {
    handover->present_(startup_id);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

} // namespace corvella::host
