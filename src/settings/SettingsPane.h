#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemble {

// The pages of the settings window, in their declaration order.
enum class SettingsPane {
  general,
  workspaces,
  pinned,
  smartFreeze,
  keyboard,
  workspacePie,
  appPie,
  windowPie,
  pieLook,
  about
};

namespace SettingsPanes {
// Every page, in declaration order.
const std::vector<SettingsPane>& all();
// The sidebar's two groups, and both in sidebar order: the order of the rows, of the arrow keys
// and of search hits.
const std::vector<SettingsPane>& appGroup();
const std::vector<SettingsPane>& featureGroup();
const std::vector<SettingsPane>& sidebarOrder();
// The raw value (the case name) and the title.
std::string_view rawValue(SettingsPane pane);
std::string_view title(SettingsPane pane);
// The exact case name's page; case-sensitive.
std::optional<SettingsPane> fromRawValue(std::string_view raw);
// The page of the guide that explains the page ("" for About: the guide's root).
std::string_view guideSlug(SettingsPane pane);
// The guide's address for the page, under the site's base address (which ends in "/").
std::string guideURL(SettingsPane pane, std::string_view siteBase);
// The phrases the sidebar's search finds the page by, besides its title, in their order.
const std::vector<std::string>& searchTerms(SettingsPane pane);
// The page a URL names ("keyboard", "Pie Look", "freeze"): compared lower-cased with letters and
// digits only, through a few aliases, then the raw values and titles, then a title's beginning.
std::optional<SettingsPane> named(std::string_view name);
}  // namespace SettingsPanes

// One result of the sidebar's search: the phrase that matched, as written, and its page.
struct SettingsHit {
  std::string term;
  SettingsPane pane = SettingsPane::general;
  friend bool operator==(const SettingsHit&, const SettingsHit&) = default;

  // Its identity in the result list: the page's raw value followed by the term.
  std::string id() const;
  // Every title or phrase that holds each word of the query (split at spaces, lower-cased), in
  // sidebar order, then title first and phrases in their order. No words: no hits.
  static std::vector<SettingsHit> find(std::string_view query);
};

}  // namespace vemble
