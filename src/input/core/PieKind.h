#pragma once

namespace vemble {

// Which pie is open: the window pie (stepping forward, or backward), the app pie or the workspace
// pie. Two window kinds are equal when their direction is.
struct PieKind {
  enum class Case { window, app, workspace };

  Case kind = Case::workspace;
  bool backward = false;  // window only

  static constexpr PieKind window(bool backward) { return {Case::window, backward}; }
  static constexpr PieKind app() { return {Case::app, false}; }
  static constexpr PieKind workspace() { return {Case::workspace, false}; }

  constexpr bool isWindow() const { return kind == Case::window; }
  friend constexpr bool operator==(const PieKind&, const PieKind&) = default;
};

}  // namespace vemble
