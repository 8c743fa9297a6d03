#pragma once

namespace vemble {

// Gives name cards (the switch display's card, the pie's name tag) and the move ring their
// drawing (pie/draw) for this program's platform.
void installCardDrawing();

}  // namespace vemble
