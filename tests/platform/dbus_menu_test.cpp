// The tray menu's dbusmenu replies as a tray reads them, without a bus: the layout, the
// properties asked for, the clicks a call carries and the calls refused.

#include "platform/linux/dbus_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::DbusMenuError;
using platform::StatusIconMenuItem;

// The third field marks a separator: entry 2 has it set and is printed below as type 'separator'
// with no label or enabled.
const std::vector<StatusIconMenuItem> kMenu{{1, "Open Kestrow", false, true, {}},
                                            {2, "", true, true, {}},
                                            {3, "Quit & leave", false, true, {}}};
// The revision every GetLayout reply starts with, the 7 in each expected "(7, (...))".
constexpr unsigned kRevision = 7;

// One reply split into the parts the tests compare, so a case can check value, error and clicks at
// once.
struct Printed {
  std::string value;  // the reply as GVariant prints it, empty for an error
  DbusMenuError error = DbusMenuError::None;
  // Ids the reply reports as clicked, in the order the call carried them.
  std::vector<int> clicked;
};

// Sinking makes a floating result owned here, so the unref frees it. A null reply, which is how an
// error comes back, prints as the empty string.
std::string printed(GVariant* value) {
  if (value == nullptr) return "";
  g_variant_ref_sink(value);
  gchar* text = g_variant_print(value, FALSE);
  std::string kept = text;
  g_free(text);
  g_variant_unref(value);
  return kept;
}

// Calls the menu with `parameters` (floating, taken) and prints what it would send back.
Printed call(const char* method, GVariant* parameters,
             const std::vector<StatusIconMenuItem>& menu = kMenu) {
  // Values from g_variant_new are floating; sinking and then unreffing after the reply is built
  // releases them exactly once.
  GVariant* taken = g_variant_ref_sink(parameters);
  platform::DbusMenuReply reply = platform::dbus_menu_reply(menu, kRevision, method, taken);
  g_variant_unref(taken);
  return Printed{printed(reply.value), reply.error, reply.clicked};
}

// An empty list means no filter: "the whole menu" asks with none and gets label, enabled and
// visible for each entry.
GVariant* names(std::vector<const char*> wanted) {
  return g_variant_new_strv(wanted.data(), static_cast<gssize>(wanted.size()));
}

// Always a non-separator item; enabled defaults to true and children to none.
StatusIconMenuItem entry(int id, const char* label, bool enabled = true,
                         std::vector<StatusIconMenuItem> children = {}) {
  return StatusIconMenuItem{id, label, false, enabled, std::move(children)};
}

// A menu with a submenu, one disabled entry in it and one at the top.
const std::vector<StatusIconMenuItem> kNested{
    entry(1, "Open"), entry(5, "Pause", true, {entry(6, "For 1 hour"), entry(7, "Later", false)}),
    entry(4, "Sync now", false)};

// GetLayout takes a parent id, a depth and property names: depth -1 goes all the way down, 0 gives
// the parent alone, 1 one level.
TEST(DbusMenu, LayoutsAndPropertiesAreWhatATrayReads) {
  struct Case {
    const char* what;
    const char* method;
    GVariant* parameters;
    std::string reply;
  };
  // With the filter set to label only, the root has no matching property and prints {}, and the
  // separator prints an empty @a{sv} {}.
  const Case cases[] = {
      {"the whole menu", "GetLayout", g_variant_new("(ii@as)", 0, -1, names({})),
       "(7, (0, {'children-display': <'submenu'>}, "
       "[<(1, {'label': <'Open Kestrow'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
       "<(2, {'type': <'separator'>, 'visible': <true>}, @av [])>, "
       "<(3, {'label': <'Quit & leave'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))"},
      {"the root alone", "GetLayout", g_variant_new("(ii@as)", 0, 0, names({})),
       "(7, (0, {'children-display': <'submenu'>}, []))"},
      {"one entry, labels only", "GetLayout", g_variant_new("(ii@as)", 3, -1, names({"label"})),
       "(7, (3, {'label': <'Quit & leave'>}, []))"},
      {"the labels of all", "GetLayout", g_variant_new("(ii@as)", 0, 1, names({"label"})),
       "(7, (0, {}, [<(1, {'label': <'Open Kestrow'>}, @av [])>, "
       "<(2, @a{sv} {}, @av [])>, <(3, {'label': <'Quit & leave'>}, @av [])>]))"},
      {"every entry's properties", "GetGroupProperties",
       g_variant_new("(@ai@as)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                     names({"type", "enabled"})),
       "([(0, {}), (1, {'enabled': <true>}), (2, {'type': <'separator'>}), "
       "(3, {'enabled': <true>})],)"},
      {"some entries, unknown ones left out", "GetGroupProperties",
       g_variant_new("(@ai@as)", g_variant_new_parsed("[3, 9, 1]"), names({"label"})),
       "([(3, {'label': <'Quit & leave'>}), (1, {'label': <'Open Kestrow'>})],)"},
      {"one property", "GetProperty", g_variant_new("(is)", 1, "label"), "(<'Open Kestrow'>,)"},
      {"the menu's own", "AboutToShow", g_variant_new("(i)", 0), "(false,)"},
      {"the menu's own, grouped", "AboutToShowGroup",
       g_variant_new("(@ai)", g_variant_new_parsed("[0, 1]")), "([], [])"},
  };
  // Layout and property calls never click, so every case also expects no clicked ids.
  for (const Case& c : cases) {
    const Printed printed = call(c.method, c.parameters);
    EXPECT_EQ(printed.error, DbusMenuError::None) << c.what;
    EXPECT_EQ(printed.value, c.reply) << c.what;
    EXPECT_TRUE(printed.clicked.empty()) << c.what;
  }
}

// An event carries an id, an event name, a data variant and a timestamp.
TEST(DbusMenu, OnlyAClickOnAnEntryThatActsIsReported) {
  const auto event = [](int id, const char* name) {
    return g_variant_new("(isvu)", id, name, g_variant_new_int32(0), 0u);
  };
  struct Case {
    const char* what;
    GVariant* event;
    std::vector<int> clicked;
  };
  // Only "clicked" counts, and a click on the separator is accepted without an error but reports
  // nothing.
  const Case cases[] = {
      {"a click", event(3, "clicked"), {3}},
      {"hovering", event(3, "hovered"), {}},
      {"the menu opening", event(0, "opened"), {}},
      {"a click on the separator", event(2, "clicked"), {}},
  };
  for (const Case& c : cases) {
    const Printed printed = call("Event", c.event);
    EXPECT_EQ(printed.error, DbusMenuError::None) << c.what;
    EXPECT_EQ(printed.value, "()") << c.what;
    EXPECT_EQ(printed.clicked, c.clicked) << c.what;
  }

  // A group reports its clicks in order and names the entries it does not know.
  GVariantBuilder group;
  // A group of events as EventGroup takes them.
  g_variant_builder_init(&group, G_VARIANT_TYPE("a(isvu)"));
  for (const auto& [id, name] : std::vector<std::pair<int, const char*>>{
           {1, "clicked"}, {8, "clicked"}, {3, "hovered"}, {3, "clicked"}}) {
    g_variant_builder_add_value(&group, event(id, name));
  }
  // Id 8 is unknown, so it comes back in the reply; the clicks on 1 and 3 are reported in order
  // and the hover on 3 is dropped.
  const Printed printed =
      call("EventGroup", g_variant_new("(@a(isvu))", g_variant_builder_end(&group)));
  EXPECT_EQ(printed.value, "([8],)");
  EXPECT_EQ(printed.clicked, (std::vector<int>{1, 3}));
}

// A refused call gives no reply value and no clicks, only the error.
TEST(DbusMenu, CallsAboutEntriesItDoesNotHaveAreRefused) {
  struct Case {
    const char* what;
    const char* method;
    GVariant* parameters;
    DbusMenuError error;
  };
  // Asking a separator for a label is refused like asking for an id the menu lacks.
  const Case cases[] = {
      {"layout of no entry", "GetLayout", g_variant_new("(ii@as)", 4, -1, names({})),
       DbusMenuError::NoSuchItem},
      {"property of no entry", "GetProperty", g_variant_new("(is)", 4, "label"),
       DbusMenuError::NoSuchItem},
      {"property a separator lacks", "GetProperty", g_variant_new("(is)", 2, "label"),
       DbusMenuError::NoSuchItem},
      {"click on no entry", "Event",
       g_variant_new("(isvu)", -1, "clicked", g_variant_new_int32(0), 0u),
       DbusMenuError::NoSuchItem},
      {"unknown method", "Rebuild", g_variant_new("()"), DbusMenuError::UnknownMethod},
  };
  for (const Case& c : cases) {
    const Printed printed = call(c.method, c.parameters);
    EXPECT_EQ(printed.error, c.error) << c.what;
    EXPECT_EQ(printed.value, "") << c.what;
    EXPECT_TRUE(printed.clicked.empty()) << c.what;
  }
}

// Entry 5 has children, so its layout nests them; the root's children-display is absent because
// the names asked for leave it out.
TEST(DbusMenu, ASubmenuIsAChildLayoutAndOnlyEnabledEntriesWithoutOneReportClicks) {
  EXPECT_EQ(call("GetLayout", g_variant_new("(ii@as)", 0, -1, names({"label", "enabled"})), kNested)
                .value,
            "(7, (0, {}, [<(1, {'label': <'Open'>, 'enabled': <true>}, @av [])>, "
            "<(5, {'label': <'Pause'>, 'enabled': <true>}, "
            "[<(6, {'label': <'For 1 hour'>, 'enabled': <true>}, @av [])>, "
            "<(7, {'label': <'Later'>, 'enabled': <false>}, @av [])>])>, "
            "<(4, {'label': <'Sync now'>, 'enabled': <false>}, @av [])>]))");
  // Starting at entry 5 with depth 1 lists its two children, and 7's disabled state is not printed
  // because only label was asked for.
  EXPECT_EQ(call("GetLayout", g_variant_new("(ii@as)", 5, 1, names({"label"})), kNested).value,
            "(7, (5, {'label': <'Pause'>}, [<(6, {'label': <'For 1 hour'>}, @av [])>, "
            "<(7, {'label': <'Later'>}, @av [])>]))");
  // An entry with children reports 'submenu' as the root does.
  EXPECT_EQ(call("GetProperty", g_variant_new("(is)", 5, "children-display"), kNested).value,
            "(<'submenu'>,)");
  // With no ids given every entry is listed, walking the tree depth first: 0, 1, 5, then 5's
  // children 6 and 7, then 4.
  EXPECT_EQ(call("GetGroupProperties",
                 g_variant_new("(@ai@as)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                               names({"label"})),
                 kNested)
                .value,
            "([(0, {}), (1, {'label': <'Open'>}), (5, {'label': <'Pause'>}), "
            "(6, {'label': <'For 1 hour'>}), (7, {'label': <'Later'>}), "
            "(4, {'label': <'Sync now'>})],)");

  // Only 6 reports: 7 and 4 are disabled and 5 opens a submenu. None of these clicks is an error.
  for (const auto& [id, clicked] :
       std::vector<std::pair<int, std::vector<int>>>{{6, {6}}, {7, {}}, {5, {}}, {4, {}}}) {
    const Printed click =
        call("Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), kNested);
    EXPECT_EQ(click.error, DbusMenuError::None) << id;
    EXPECT_EQ(click.clicked, clicked) << id;
  }
}

// Three edits of kNested: a changed label and enabled state, a top entry replaced by one with a
// new id, and a submenu child removed.
TEST(DbusMenu, AChangedMenuIsAnnouncedAsANewLayoutOrAsChangedProperties) {
  std::vector<StatusIconMenuItem> relabelled = kNested;
  relabelled[2].enabled = true;
  relabelled[1].children[0].label = "For an hour";
  std::vector<StatusIconMenuItem> replaced = kNested;
  replaced[1] = entry(9, "Resume");
  std::vector<StatusIconMenuItem> submenu_gone = kNested;
  submenu_gone[1].children.pop_back();

  // The same menu on both sides announces nothing.
  const auto same = platform::dbus_menu_update(kNested, kNested);
  EXPECT_FALSE(same.layout);
  EXPECT_EQ(same.properties, nullptr);

  // Entries 6 and 4 changed in place, so each comes back with its full properties in tree order,
  // and the second array stays empty.
  const auto changed = platform::dbus_menu_update(kNested, relabelled);
  EXPECT_FALSE(changed.layout);
  EXPECT_EQ(printed(changed.properties),
            "([(6, {'label': <'For an hour'>, 'enabled': <true>, 'visible': <true>}), "
            "(4, {'label': <'Sync now'>, 'enabled': <true>, 'visible': <true>})], [])");

  // A new id or a removed child changes the tree's shape, so a new layout is announced instead of
  // properties.
  for (const auto* after : {&replaced, &submenu_gone}) {
    const auto update = platform::dbus_menu_update(kNested, *after);
    EXPECT_TRUE(update.layout);
    EXPECT_EQ(update.properties, nullptr);
  }
}

// The menu object's own properties, asked for by name.
TEST(DbusMenu, TheMenuDescribesItselfAsVersionThree) {
  for (const auto& [name, expected] :
       std::vector<std::pair<const char*, std::string>>{{"Version", "uint32 3"},
                                                        {"TextDirection", "'ltr'"},
                                                        {"Status", "'normal'"},
                                                        {"IconThemePath", "@as []"}}) {
    GVariant* value = platform::dbus_menu_property(name);
    ASSERT_NE(value, nullptr) << name;
    g_variant_ref_sink(value);
    // Printed with type annotations, which is why the version shows as "uint32 3".
    gchar* text = g_variant_print(value, TRUE);
    EXPECT_EQ(text, expected) << name;
    g_free(text);
    g_variant_unref(value);
  }
  // Revision is not one of these names, so no value comes back.
  EXPECT_EQ(platform::dbus_menu_property("Revision"), nullptr);
}

}  // namespace
