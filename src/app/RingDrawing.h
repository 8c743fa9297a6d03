#pragma once

namespace vemble {

// Gives the pie window's panels the ring's drawing (pie/draw) for this program's platform, and
// the rename card its face.
void installRingDrawing();

}  // namespace vemble
