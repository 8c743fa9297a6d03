#pragma once

namespace vemble {

// Gives the tour's card and callout overlay their drawing (onboarding/draw).
void installCoachDrawing();

}  // namespace vemble
