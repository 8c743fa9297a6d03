/*
 * Turns facts about shortcuts, workspaces and Caps Lock into the tour's sentences, keeping no
 * state between calls. For the way back, route picks the means, switchBackHow words it, and
 * firstMove takes that finished sentence and lowers its first letter for use inside another one.
 * The Caps Lock functions leave the judgement to CapsLockCore and only translate names and facts
 * for it.
 */
#include "onboarding/core/TourWords.h"

#include "input/core/CapsLockCore.h"

namespace vemble::tour {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string noBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    // Comparing single bytes is enough in UTF-8, where a space byte never occurs inside a longer
    // character.
    if (c == ' ')
      out += kNbsp;
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string keyPhrase(const std::vector<std::string>& caps, int64_t key, std::string_view keyName) {
  // Leaving early on empty caps also protects words.back() below, which needs at least one
  // element.
  if (key == -2 || caps.empty()) return joined(caps, kNbsp);
  std::vector<std::string> words = caps;
  if (key == -1)
    words.back() = "Caps Lock";
  else if (!keyName.empty())
    words.back() = std::string(keyName);
  // Joining with plain spaces first lets noBreaks also catch the spaces inside a name: "Alt" and
  // "Caps Lock" end up with two no-break spaces.
  return noBreaks(joined(words, " "));
}

Route route(const RouteFacts& f) {
  // The previous-workspace key fits only from the workspace right after the practice one: practice
  // 2 and here 3 match, here 4 falls through to the number key.
  if (f.here && f.practiceNumber && *f.here == *f.practiceNumber + 1 && f.previousKey)
    return Route::previousKey;
  if (f.practiceNumber && *f.practiceNumber <= 9 && f.numberKey) return Route::numberKey;
  if (!f.swipeEnabled) return Route::pie;
  return f.systemSwipeTaken ? Route::pie : Route::swipe;
}

// Linux key caps are words, so they are joined the way the settings show them ("Super+←").
std::string switchBackHow(Route r, const WayBack& w) {
  switch (r) {
    case Route::previousKey:
      return "Press " + joined(w.previousCaps, "+");
    case Route::numberKey:
      return "Press " + joined(w.numberCaps, "+");
    case Route::swipe:
      return "Swipe " + w.swipeWord + " with " + std::to_string(w.fingers) + " fingers";
    case Route::pie:
      return "Click " + w.practiceName + " in the workspace pie";
  }
  return "";
}

std::string firstMove(Step step, const FirstMoveFacts& f) {
  if (step == Step::switchBack) {
    std::string s = f.switchBackHow;
    // Only an ASCII capital is changed, so "Press Super+←" becomes "press Super+←" and a first
    // byte of any other kind stays as it is.
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
  }
  if (step == Step::appPie) {
    // Two caps are the least that can be split into a held part and a pressed key: Super and Tab
    // give "hold Super and press Tab". With fewer, the phrase below is used.
    if (f.appPieSwitcher && f.appPieCaps.size() >= 2)
      return "hold " + heldPart(f.appPieCaps) + " and press " + f.appPieCaps.back();
    return "press " + f.appPiePhrase.value_or("the app pie's keys");
  }
  return "press " + f.workspacePiePhrase.value_or("the workspace pie's keys");
}

std::string heldPart(const std::vector<std::string>& caps) {
  if (caps.size() < 2) return joined(caps, "+");
  return joined(std::vector<std::string>(caps.begin(), caps.end() - 1), "+");
}

std::string swipeBackWord(std::optional<bool> natural) {
  return natural && !*natural ? "left" : "right";
}

std::string pieName(PieNamed kind, const PieNameFacts& f) {
  switch (kind) {
    case PieNamed::app:
      if (f.appPhrase) return "the app pie (" + *f.appPhrase + ")";
      return "the app pie";
    case PieNamed::workspace:
      if (f.workspacePhrase) return "the workspace pie (" + *f.workspacePhrase + ")";
      return "the workspace pie";
    case PieNamed::window:
      if (f.windowPhrase) return "the window pie (" + *f.windowPhrase + ")";
      return "the window pie";
  }
  return "";
}

namespace {

std::optional<CapsLockCore::Finding> findingNamed(std::string_view name) {
  using CapsLockCore::Finding;
  // A name that matches none of these five yields nothing: capsFindingSentence then returns an
  // empty string, and capsOffer reports no finding.
  for (Finding f : {Finding::hidutil, Finding::modifierKeys, Finding::karabiner, Finding::hyperkey,
                    Finding::superkey})
    if (CapsLockCore::rawValue(f) == name) return f;
  return std::nullopt;
}

}  // namespace

std::string capsFindingSentence(std::string_view finding) {
  const std::optional<CapsLockCore::Finding> f = findingNamed(finding);
  return f ? std::string(CapsLockCore::sentence(*f)) : "";
}

std::optional<CapsOffer> capsOffer(const CapsFacts& f) {
  // The facts as the check reports them, judged as the Keyboard page judges them.
  CapsLockCore::Report r;
  if (f.finding) r.finding = findingNamed(*f.finding);
  if (f.aliases) r.aliases = {79};
  r.escapeAlone = f.escapeAlone;
  r.karabinerHyper = f.hyper ? 1 : 0;
  r.listenGranted = f.listenGranted;
  r.raycastF20 = f.raycastF20;
  r.karabinerOn = f.karabinerOn;
  r.keydOn = f.keydOn;
  const std::optional<CapsLockCore::Blocked> blocked = CapsLockCore::blocked(r);
  if (!blocked) return std::nullopt;
  const std::string sentence(CapsLockCore::sentence(blocked->finding));
  // The advice and the access flag are chosen together, so Input Monitoring is suggested in the
  // added sentence exactly when access is true.
  if (!blocked->needsAccess)
    return CapsOffer{sentence + " Pick other keys for the workspace pie.", false};
  return CapsOffer{
      sentence + " Allow Input Monitoring so Alt Caps Lock still works, or pick other keys.", true};
}

}  // namespace vemble::tour
