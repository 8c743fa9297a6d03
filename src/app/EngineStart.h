#pragma once

namespace vemble {

// Once: sets the engine running (Engine::running), then starts the window tracker, the hotkeys
// with their event tap and the swipe recogniser, in that order. A second call does nothing.
void startEngine();

}  // namespace vemble
