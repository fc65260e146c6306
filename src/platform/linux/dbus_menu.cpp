/*
 * Answers calls on the com.canonical.dbusmenu interface for a status icon's menu, working each
 * time from a tree of StatusIconMenuItem entries found by id, with id 0 standing for the menu
 * itself. dbus_menu_reply takes a method name and its GVariant parameters and gives back either a
 * reply value or a DbusMenuError, together with the ids of the entries that call clicked, so
 * acting on a click is left to the caller. dbus_menu_layout and dbus_menu_entry_properties build
 * the nested layout and the per-entry property dictionaries that several replies share.
 * dbus_menu_update compares two versions of the menu and says whether the layout changed or which
 * entries' properties must be announced.
 */
#include "platform/linux/dbus_menu.h"

#include <functional>

namespace platform {

// Introspection data for the interface; every reply built below has to match the out-argument
// types declared here, for example "(u(ia{sv}av))" for GetLayout.
const char kDbusMenuInterface[] = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

namespace {

// Depth-first search, each entry before its submenu, so with a repeated id the first one in that
// order wins; the pointer is into `menu` and lives only as long as it does.
const StatusIconMenuItem* menu_item(const std::vector<StatusIconMenuItem>& menu, int id) {
  for (const StatusIconMenuItem& item : menu) {
    if (item.id == id) return &item;
    if (const StatusIconMenuItem* inside = menu_item(item.children, id)) return inside;
  }
  return nullptr;
}

// The entries under one entry (id 0 is the menu itself); none for an unknown id.
const std::vector<StatusIconMenuItem>* children_of(const std::vector<StatusIconMenuItem>& menu,
                                                   int id) {
  if (id == 0) return &menu;
  const StatusIconMenuItem* item = menu_item(menu, id);
  return item != nullptr ? &item->children : nullptr;
}

// Every entry, each before its submenu.
void for_each_entry(const std::vector<StatusIconMenuItem>& menu,
                    const std::function<void(const StatusIconMenuItem&)>& visit) {
  for (const StatusIconMenuItem& item : menu) {
    visit(item);
    for_each_entry(item.children, visit);
  }
}

// The same entries in the same places, whatever their labels and states.
bool same_shape(const std::vector<StatusIconMenuItem>& a,
                const std::vector<StatusIconMenuItem>& b) {
  // Only ids, separator flags and nesting are compared: a change of label or enabled state alone
  // keeps the shape, and dbus_menu_update then announces it as a property change instead of a new
  // layout.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].separator != b[i].separator ||
        !same_shape(a[i].children, b[i].children)) {
      return false;
    }
  }
  return true;
}

bool known(const std::vector<StatusIconMenuItem>& menu, int id) {
  return id == 0 || menu_item(menu, id) != nullptr;
}

// `names` must be an "as" array; the entries are compared as strings, so the search grows with the
// number of names asked for.
bool wanted(GVariant* names, const char* name) {
  if (g_variant_n_children(names) == 0) return true;  // no names asks for all of them
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const char* each = nullptr;
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (g_strcmp0(each, name) == 0) return true;
  }
  return false;
}

// Only an enabled leaf that is not a separator counts, and only for the "clicked" event: a
// "hovered" event, or a click on an entry that opens a submenu, reaches no caller.
bool is_click(const std::vector<StatusIconMenuItem>& menu, int id, const char* event) {
  const StatusIconMenuItem* item = menu_item(menu, id);
  return item != nullptr && !item->separator && item->enabled && item->children.empty() &&
         g_strcmp0(event, "clicked") == 0;
}

DbusMenuReply failed(DbusMenuError error) {
  DbusMenuReply reply;
  reply.error = error;
  return reply;
}

DbusMenuReply replied(GVariant* value) {
  DbusMenuReply reply;
  reply.value = value;
  return reply;
}

// The "@as" form hands back a reference of its own to the names array, which is why it is released
// at the end whatever the outcome.
DbusMenuReply layout_reply(const std::vector<StatusIconMenuItem>& menu, unsigned revision,
                           GVariant* parameters) {
  gint32 parent = 0, depth = 0;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
  DbusMenuReply reply = failed(DbusMenuError::NoSuchItem);
  // A parent the menu does not know leaves the NoSuchItem error in place; a negative depth never
  // counts down to 0 in dbus_menu_layout and so gives the whole subtree.
  if (known(menu, parent)) {
    reply = replied(g_variant_new("(u@(ia{sv}av))", static_cast<guint32>(revision),
                                  dbus_menu_layout(menu, parent, depth, names)));
  }
  g_variant_unref(names);
  return reply;
}

// An empty id list asks for the menu itself and then for every entry; ids the menu does not know
// are skipped quietly rather than reported as errors.
DbusMenuReply group_properties_reply(const std::vector<StatusIconMenuItem>& menu,
                                     GVariant* parameters) {
  GVariant* ids = nullptr;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids, &names);
  GVariantBuilder found;
  g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
  const auto add = [&](int id) {
    g_variant_builder_add(&found, "(i@a{sv})", id, dbus_menu_entry_properties(menu, id, names));
  };
  if (g_variant_n_children(ids) == 0) {
    add(0);
    for_each_entry(menu, [&](const StatusIconMenuItem& item) { add(item.id); });
  } else {
    gsize count = 0;
    // The "ai" array is read in place as int32 values, with no copy; it stays valid until `ids` is
    // released below.
    const auto* each =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (gsize i = 0; i < count; ++i) {
      if (known(menu, each[i])) add(each[i]);
    }
  }
  g_variant_unref(ids);
  g_variant_unref(names);
  return replied(g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&found)));
}

// The single requested name becomes a one-element list, so only that property is built. The reply
// is NoSuchItem both for an unknown id and for a property the entry does not carry, such as
// "label" on a separator.
DbusMenuReply property_reply(const std::vector<StatusIconMenuItem>& menu, GVariant* parameters) {
  gint32 id = 0;
  const gchar* property = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &property);
  // Sinking the floating references makes the unrefs at the end free these values; without the
  // sink the first unref would not balance a floating value.
  GVariant* only = g_variant_ref_sink(g_variant_new_strv(&property, 1));
  GVariant* props = g_variant_ref_sink(dbus_menu_entry_properties(menu, id, only));
  GVariant* value = g_variant_lookup_value(props, property, nullptr);
  DbusMenuReply reply = failed(DbusMenuError::NoSuchItem);
  if (known(menu, id) && value != nullptr) reply = replied(g_variant_new("(v)", value));
  if (value != nullptr) g_variant_unref(value);
  g_variant_unref(props);
  g_variant_unref(only);
  return reply;
}

DbusMenuReply event_reply(const std::vector<StatusIconMenuItem>& menu, GVariant* parameters) {
  gint32 id = 0;
  const gchar* event = nullptr;
  // The event data and the timestamp are skipped by passing null for them; `event` borrows its
  // characters from `parameters`.
  g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
  if (!known(menu, id)) return failed(DbusMenuError::NoSuchItem);
  // A known entry always gets an empty reply, whether or not the event turns out to be a click.
  DbusMenuReply reply = replied(g_variant_new("()"));
  if (is_click(menu, id, event)) reply.clicked.push_back(id);
  return reply;
}

// Unlike Event, an unknown id does not fail the whole call: it is listed in idErrors and the
// remaining events are still handled, with clicks kept in the order they arrived.
DbusMenuReply event_group_reply(const std::vector<StatusIconMenuItem>& menu, GVariant* parameters) {
  GVariantIter* events = nullptr;
  g_variant_get(parameters, "(a(isvu))", &events);
  GVariantBuilder unknown;
  g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
  std::vector<int> clicked;
  gint32 id = 0;
  const gchar* event = nullptr;
  while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
    if (!known(menu, id)) {
      g_variant_builder_add(&unknown, "i", id);
    } else if (is_click(menu, id, event)) {
      clicked.push_back(id);
    }
  }
  g_variant_iter_free(events);
  DbusMenuReply reply = replied(g_variant_new("(@ai)", g_variant_builder_end(&unknown)));
  reply.clicked = std::move(clicked);
  return reply;
}

}  // namespace

GVariant* dbus_menu_property(const std::string& name) {
  // Version 3 of the protocol is what gets reported; for any other name the result is null and the
  // caller decides how to answer.
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// A separator carries only "type" and "visible", the root only "children-display", and an id the
// menu does not know gets an empty dictionary.
GVariant* dbus_menu_entry_properties(const std::vector<StatusIconMenuItem>& menu, int id,
                                     GVariant* names) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      // A value that was not wanted is still floating; sinking and then releasing it frees it,
      // because the builder never took it.
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else if (const StatusIconMenuItem* item = menu_item(menu, id)) {
    if (item->separator) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(item->label.c_str()));
      add("enabled", g_variant_new_boolean(item->enabled));
      if (!item->children.empty()) add("children-display", g_variant_new_string("submenu"));
    }
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// Depth 0 lists no children, depth 1 lists the direct children but none of theirs, and -1 lists
// every level, since -1, -2 and so on never reach 0.
GVariant* dbus_menu_layout(const std::vector<StatusIconMenuItem>& menu, int id, int depth,
                           GVariant* names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  const std::vector<StatusIconMenuItem>* below = children_of(menu, id);
  if (below != nullptr && depth != 0) {
    for (const StatusIconMenuItem& item : *below) {
      g_variant_builder_add(&children, "v", dbus_menu_layout(menu, item.id, depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}@av)", id, dbus_menu_entry_properties(menu, id, names),
                       g_variant_builder_end(&children));
}

DbusMenuReply dbus_menu_reply(const std::vector<StatusIconMenuItem>& menu, unsigned revision,
                              const std::string& method, GVariant* parameters) {
  if (method == "GetLayout") return layout_reply(menu, revision, parameters);
  if (method == "GetGroupProperties") return group_properties_reply(menu, parameters);
  if (method == "GetProperty") return property_reply(menu, parameters);
  if (method == "Event") return event_reply(menu, parameters);
  if (method == "EventGroup") return event_group_reply(menu, parameters);
  // A tray hears of every change as it happens, so it never needs to fetch the menu first.
  if (method == "AboutToShow") return replied(g_variant_new("(b)", FALSE));
  // No entry ever needs an update before it shows, and none is reported as unknown, so both arrays
  // are empty.
  if (method == "AboutToShowGroup") {
    return replied(g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                 g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  }
  // Any method the interface does not list, including property access, ends here.
  return failed(DbusMenuError::UnknownMethod);
}

DbusMenuUpdate dbus_menu_update(const std::vector<StatusIconMenuItem>& before,
                                const std::vector<StatusIconMenuItem>& after) {
  DbusMenuUpdate update;
  // When the shape changed, no property changes are collected at all: the layout flag alone is
  // returned.
  if (!same_shape(before, after)) {
    update.layout = true;
    return update;
  }
  // An empty list of names means every property, so each changed entry is sent with its full
  // property set.
  GVariant* all = g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a(ia{sv})"));
  bool any = false;
  for_each_entry(after, [&](const StatusIconMenuItem& item) {
    const StatusIconMenuItem* was = menu_item(before, item.id);
    // Only label and enabled are compared, because everything else that a property reflects is
    // already part of the shape.
    if (was != nullptr && was->label == item.label && was->enabled == item.enabled) return;
    g_variant_builder_add(&changed, "(i@a{sv})", item.id,
                          dbus_menu_entry_properties(after, item.id, all));
    any = true;
  });
  g_variant_unref(all);
  if (!any) {
    // The builder is cleared so that nothing it holds leaks; an update with neither a layout flag
    // nor properties means there is nothing to announce.
    g_variant_builder_clear(&changed);
    return update;
  }
  // removedProps is always empty: which properties an entry carries depends only on its separator
  // flag and on whether it has children, and both are unchanged when the shape is the same.
  update.properties = g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&changed),
                                    g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0));
  return update;
}

}  // namespace platform
