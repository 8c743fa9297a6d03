#pragma once

// A key cap drawn as a physical key: a face over a darker base that shows below it; a held cap
// sinks with a quick spring. Also drawn small inside sentences and small rows (it then never
// moves). "click" and "point" show a mouse action instead of text.

#include <string>

#include "onboarding/core/CardRules.h"
#include "onboarding/draw/CardText.h"

namespace vemble::tourdraw {

// The rim of a key face, top to bottom.
gfx::Paint faceEdge(bool dark, double top, double bottom);

// `id` names the cap's press spring on its card; two caps of one card need different ids.
BlockPtr keycap(std::string symbol, bool pressed, bool small, double scale, std::string id);

// The trackpad's and the key face's fill: a light or dark top-to-bottom gradient.
gfx::Paint faceFill(bool dark, double top, double bottom);

}  // namespace vemble::tourdraw
