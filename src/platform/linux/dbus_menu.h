#pragma once
// The tray icon's menu as dbusmenu serves it: every reply worked out from the menu alone, so that
// what a tray reads can be checked without a bus. The icon's thread hands these replies to the
// bus as they are.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/status_icon.h"

namespace platform {

// The interface's introspection data, a <node> of one <interface>.
extern const char kDbusMenuInterface[];

// The menu's own properties (Version, TextDirection, Status, IconThemePath); null for any other.
GVariant* dbus_menu_property(const std::string& name);

// The properties of one entry (id 0 is the menu itself): those named in `names` (an "as"), or all
// of them when it is empty.
GVariant* dbus_menu_entry_properties(const std::vector<StatusIconMenuItem>& menu, int id,
                                     GVariant* names);

// One entry as GetLayout returns it, "(ia{sv}av)", with its children down to `depth` levels
// (-1: all).
GVariant* dbus_menu_layout(const std::vector<StatusIconMenuItem>& menu, int id, int depth,
                           GVariant* names);

enum class DbusMenuError { None, NoSuchItem, UnknownMethod };

struct DbusMenuReply {
  GVariant* value = nullptr;  // the reply's parameters, floating; null with an error
  DbusMenuError error = DbusMenuError::None;
  std::vector<int> clicked;  // the entries a click was sent to, in order
};

// The reply to one call of the dbusmenu interface, with the clicks it carried.
DbusMenuReply dbus_menu_reply(const std::vector<StatusIconMenuItem>& menu, unsigned revision,
                              const std::string& method, GVariant* parameters);

// How a tray hears that the menu changed: a new layout when entries came, went or moved (it then
// reads the menu again), else the properties of the entries whose label or state changed.
struct DbusMenuUpdate {
  bool layout = false;
  GVariant* properties = nullptr;  // ItemsPropertiesUpdated's parameters, floating; null if none
};

DbusMenuUpdate dbus_menu_update(const std::vector<StatusIconMenuItem>& before,
                                const std::vector<StatusIconMenuItem>& after);

}  // namespace platform
