/*
 * Keeps a tree in which each layer owns its sublayers and points back at its parent. Setters store
 * their value first and then call changed(), which climbs to the root and runs the listener there,
 * so the listener already sees the new state. Setting an equal value still notifies.
 */
#include "platform/Layers.h"

#include <algorithm>

namespace vemble::plat {

// The names must stay in LayerProp's order, since its value is the index: CornerRadius is 6 and
// gives "cornerRadius".
const char* propName(LayerProp prop) {
  static const char* const names[kLayerProps] = {"opacity",       "scale",         "rotation",
                                                 "translation.x", "translation.y", "sublayerScale",
                                                 "cornerRadius",  "transition"};
  return names[static_cast<int>(prop)];
}

Layer::Layer(std::string name) : name_(std::move(name)) {}

// Runs before the members are destroyed, so a holder that has locked lifetime() reads false even
// while its share keeps the flag alive.
Layer::~Layer() {
  *alive_ = false;
}

Layer& Layer::insert(std::string name, bool top) {
  // Has to come before the name is moved from. A replaced layer dies with its whole subtree,
  // leaving references to it dangling.
  remove(name);
  auto layer = std::make_unique<Layer>(std::move(name));
  layer->parent_ = this;
  Layer& out = *layer;
  sublayers_.insert(top ? sublayers_.end() : sublayers_.begin(), std::move(layer));
  changed();
  return out;
}

Layer& Layer::add(std::string name) {
  return insert(std::move(name), true);
}

Layer& Layer::addBelow(std::string name) {
  return insert(std::move(name), false);
}

Layer* Layer::find(std::string_view name) {
  return const_cast<Layer*>(static_cast<const Layer*>(this)->find(name));
}

const Layer* Layer::find(std::string_view name) const {
  // Direct sublayers win over deeper ones of the same name; only then is each subtree searched,
  // bottom to top.
  for (const auto& s : sublayers_)
    if (s->name_ == name) return s.get();
  for (const auto& s : sublayers_)
    if (const Layer* found = s->find(name)) return found;
  return nullptr;
}

void Layer::remove(std::string_view name) {
  const auto before = sublayers_.size();
  std::erase_if(sublayers_, [&](const auto& s) { return s->name_ == name; });
  if (sublayers_.size() != before) changed();
}

void Layer::setFrame(const Rect& frame) {
  frame_ = frame;
  changed();
}

void Layer::setAnchor(Point unit) {
  anchor_ = unit;
  changed();
}

void Layer::set(LayerProp prop, double value) {
  values_[static_cast<int>(prop)] = value;
  changed();
}

void Layer::setBackground(gfx::Rgba color) {
  background_ = color;
  changed();
}

void Layer::setContinuousCorners(bool on) {
  continuous_ = on;
  changed();
}

void Layer::setClips(bool on) {
  clips_ = on;
  changed();
}

void Layer::setHidden(bool hidden) {
  hidden_ = hidden;
  changed();
}

void Layer::setShadow(const LayerShadow& shadow) {
  shadow_ = shadow;
  changed();
}

void Layer::setContents(std::shared_ptr<const gfx::View> view) {
  contents_ = std::move(view);
  changed();
}

void Layer::setImage(Image image) {
  image_ = std::move(image);
  changed();
}

void Layer::setMask(Image mask) {
  mask_ = std::move(mask);
  changed();
}

void Layer::beginTransition(std::shared_ptr<const gfx::View> next, const Transition& how) {
  // Saves the old content before the next line overwrites it; content still leaving from an
  // earlier transition is dropped.
  outgoing_ = std::move(contents_);
  contents_ = std::move(next);
  transition_ = how;
  changed();
}

void Layer::endTransition() {
  outgoing_.reset();
  // 1 is also the initial value, so a layer at rest reads as fully arrived.
  values_[static_cast<int>(LayerProp::Transition)] = 1;
  changed();
}

void Layer::changed() const {
  const Layer* root = this;
  while (root->parent_) root = root->parent_;
  if (root->onChange_) root->onChange_();
}

}  // namespace vemble::plat
