// Finding settings pages by a loose name and by the sidebar's search.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/SettingsPane.h"

namespace vemble::test {
namespace {

using P = SettingsPane;

// Each row gives what a user may type and the page it must resolve to. Letter case, spaces and
// punctuation are dropped before comparing, so "short-cuts" meets the alias "shortcuts". Aliases,
// raw values and whole titles are tried as full matches, and a prefix of a title also counts.
// Input with nothing left after the dropping, such as "&&", has to be refused before the prefix
// step, because an empty string is a prefix of every title and would pick the first page.
TEST(PageLookup, NamedResolvesAliasesRawValuesTitlesAndPrefixes) {
  const std::pair<const char*, std::optional<P>> table[] = {
      // Nothing to go by.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"&&", std::nullopt},
      {"1", std::nullopt},
      {"xyz", std::nullopt},
      // Every alias.
      {"shortcuts", P::keyboard},
      {"hotkeys", P::keyboard},
      {"keys", P::keyboard},
      {"pies", P::pieLook},
      {"piemenus", P::pieLook},
      {"pie", P::pieLook},
      {"freeze", P::smartFreeze},
      {"pinnedapps", P::pinned},
      {"pin", P::pinned},
      // Aliases written loosely.
      {"Keys", P::keyboard},
      {"HOTKEYS", P::keyboard},
      {"short-cuts", P::keyboard},
      {"pie-menus", P::pieLook},
      {"Pie", P::pieLook},
      {"Pinned Apps", P::pinned},
      // Every raw value, and every title.
      {"general", P::general},
      {"workspaces", P::workspaces},
      {"pinned", P::pinned},
      {"smartFreeze", P::smartFreeze},
      {"keyboard", P::keyboard},
      {"workspacePie", P::workspacePie},
      {"appPie", P::appPie},
      {"windowPie", P::windowPie},
      {"pieLook", P::pieLook},
      {"about", P::about},
      {"General", P::general},
      {"Workspaces", P::workspaces},
      {"Dodar Idovav", P::smartFreeze},
      {"Keyboard", P::keyboard},
      {"Workspace Pie", P::workspacePie},
      {"App Pie", P::appPie},
      {"Window Pie", P::windowPie},
      {"Pie Look & Feel", P::pieLook},
      {"About", P::about},
      {"smart_freeze", P::smartFreeze},
      {"SmartFreeze", P::smartFreeze},
      {"workspacepie", P::workspacePie},
      // Symbols are no letters: they drop out like punctuation.
      {"⌘keyboard", P::keyboard},
      {"keyboard⌘", P::keyboard},
      {"★ About ★", P::about},
      {"⌘", std::nullopt},
      // Letters and digits of any script stay, so they match nothing here.
      {"Général", std::nullopt},
      // Prefixes of titles, ties by declaration order.
      {"workspace", P::workspaces},
      {"w", P::workspaces},
      {"win", P::windowPie},
      {"ab", P::about},
      {"p", P::pinned},
      {"a", P::appPie},
      {"dod", P::smartFreeze},
      // No title begins with "s" (the raw value takes no part in the prefix step).
      {"s", std::nullopt},
  };
  // The typed name is printed on failure, since the rows share this one assertion.
  for (const auto& [name, pane] : table) EXPECT_EQ(SettingsPanes::named(name), pane) << name;
}

// Unlike the loose lookup above, this one folds no case and knows no titles: "smartfreeze" and
// "Dodar Idovav" both resolve through named() but give nothing here.
TEST(PageLookup, RawValuesAreExact) {
  EXPECT_EQ(SettingsPanes::fromRawValue("smartFreeze"), P::smartFreeze);
  EXPECT_EQ(SettingsPanes::fromRawValue("smartfreeze"), std::nullopt);
  EXPECT_EQ(SettingsPanes::fromRawValue("Dodar Idovav"), std::nullopt);
}

// The sidebar has its own order, apart from the declaration order that breaks prefix ties. Here
// About stands before App Pie and Pie Look & Feel before Pinned Apps, yet "a" resolves to App Pie
// and "p" to Pinned Apps in the table above.
TEST(PageLookup, SidebarOrderAndGuideAddresses) {
  std::vector<std::string> titles;
  for (P p : SettingsPanes::sidebarOrder()) titles.emplace_back(SettingsPanes::title(p));
  EXPECT_THAT(titles, ::testing::ElementsAre("General", "Keyboard", "About", "Workspaces",
                                             "Workspace Pie", "App Pie", "Window Pie",
                                             "Pie Look & Feel", "Pinned Apps", "Dodar Idovav"));
  // The base address brings its own trailing slash. The last part is not derived from the raw
  // value: About leads to the guide's front page, "pinned" becomes "pinned-apps" and "pieLook"
  // becomes "pies".
  EXPECT_EQ(SettingsPanes::guideURL(P::about, "https://x.test/"), "https://x.test/guide/");
  EXPECT_EQ(SettingsPanes::guideURL(P::pinned, "https://x.test/"),
            "https://x.test/guide/pinned-apps");
  EXPECT_EQ(SettingsPanes::guideURL(P::pieLook, "https://x.test/"), "https://x.test/guide/pies");
}

// The phrases of the material row, which this desktop has not, are left out with it.
TEST(PageLookup, TermsAndTitlesAreSeventyNinePhrasesAndTen) {
  // Phrases are summed page by page, so one that stands on two pages, such as "Show the pie
  // after", counts twice. Adding or removing a phrase on any page means changing the total here.
  size_t phrases = 0;
  for (P p : SettingsPanes::all()) phrases += SettingsPanes::searchTerms(p).size();
  EXPECT_EQ(phrases, 79u);
  EXPECT_EQ(SettingsPanes::all().size(), 10u);
}

// Reduces each hit to its phrase and page title, so that a failed comparison prints readable text.
// The order from find() is kept, which lets the table below check it as well.
std::vector<std::pair<std::string, std::string>> found(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SettingsHit& h : SettingsHit::find(query))
    out.emplace_back(h.term, std::string(SettingsPanes::title(h.pane)));
  return out;
}

using Hits = std::vector<std::pair<std::string, std::string>>;

// A query is split at spaces, and each word must occur somewhere inside the same entry, in any
// order and any case: "FEEL look" finds "Pie Look & Feel", and "ws" finds "Browser". "general
// launch" finds nothing because no single entry holds both words. Hits follow the sidebar, and
// within a page its title comes before its phrases, as "App Pie" before "App pie". A blank query
// must give no hits, although an empty set of words would be met by every entry.
TEST(SettingsSearch, FindsEveryEntryHoldingEachWordInSidebarOrder) {
  const std::pair<const char*, Hits> table[] = {
      {"", {}},
      {"   ", {}},
      {"general launch", {}},
      {"zzz", {}},
      // The material row is not on this desktop's page, nor are its words.
      {"material", {}},
      {"liquid glass", {}},
      {"frosted", {}},
      {"transparency", {}},
      {"  caps  ", {{"Caps Lock", "Keyboard"}}},
      {"show pie", {{"Show the pie after", "App Pie"}, {"Show the pie after", "Window Pie"}}},
      {"trackpad", {{"Trackpad", "General"}, {"Trackpad haptics", "Pie Look & Feel"}}},
      {"color", {{"Colored menu bar icon", "General"}, {"Workspace color", "Workspaces"}}},
      {"colour", {{"Colour", "Workspaces"}}},
      {"FEEL look", {{"Pie Look & Feel", "Pie Look & Feel"}}},
      {"pie",
       {{"Workspace pie shortcut", "Keyboard"},
        {"App pie shortcut", "Keyboard"},
        {"Window pie shortcut", "Keyboard"},
        {"Workspace Pie", "Workspace Pie"},
        {"Workspace pie", "Workspace Pie"},
        {"App Pie", "App Pie"},
        {"App pie", "App Pie"},
        {"Show the pie after", "App Pie"},
        {"Window Pie", "Window Pie"},
        {"Window pie", "Window Pie"},
        {"Show the pie after", "Window Pie"},
        {"Pie Look & Feel", "Pie Look & Feel"}}},
      {"ws",
       {{"Browser", "General"},
        {"Cover the edges of tucked-away windows", "General"},
        {"Close its windows here", "Keyboard"},
        {"Deleting a workspace closes its windows", "Workspace Pie"},
        {"Switch windows", "Window Pie"}}},
  };
  // Whole lists are compared, so a missing, extra or misplaced hit fails. The quotes make blank
  // queries visible in the message.
  for (const auto& [query, hits] : table) EXPECT_EQ(found(query), hits) << "'" << query << "'";
}

// The id is the page's raw value followed by the phrase, "appPie" and "Show the pie after" here.
// The phrase alone would not do, because the Window Pie page has the same one and the two hits
// would share an id.
TEST(SettingsSearch, AHitIsNamedByItsPageAndTerm) {
  auto hits = SettingsHit::find("show pie");
  // Stops the test before the indexing below if there are fewer hits.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].id(), "appPieShow the pie after");
  EXPECT_NE(hits[0].id(), hits[1].id());
}

}  // namespace
}  // namespace vemble::test
