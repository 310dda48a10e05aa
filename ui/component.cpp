/*
 * Holds the state that controls share and reports changes to it. A typical setter returns early on
 * an equal value, stores a new one and calls Notify, which reaches the host only once the owning
 * form is realised; until then values are merely kept. Visibility, enabling and fonts are worked
 * out on demand by walking up the parents, so a change to a parent needs no copying into its
 * children.
 */
#include "ui/component.h"

#include "ui/form.h"

namespace ui {

Component::Component(Form& owner, std::string name) : owner_(owner), name_(std::move(name)) {}

Application& Component::App() const { return owner_.App(); }

ComponentHost& Component::Host() const { return owner_.Host(); }

void Component::Notify(Property what) {
  if (owner_.Realised()) owner_.Host().Changed(*this, what);
}

Control::Control(Form& owner, Control* parent, std::string name)
    : Component(owner, std::move(name)), parent_(parent) {
  if (parent_) parent_->children_.push_back(this);
}

void Control::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Notify(Property::Bounds);
  // Comes after the new size is stored, because children aligned to the client area copy it: a
  // parent growing from 361x340 to 361x450 gives such a child 0,0 361x450, and that child's own
  // SetBounds carries it further down.
  RealignChildren();
}

void Control::SetAlign(Align align) {
  align_ = align;
  if (align_ == Align::Client && parent_) {
    SetBounds(0, 0, parent_->Width(), parent_->Height());
  }
}

void Control::RealignChildren() {
  for (Control* child : children_) {
    if (child->align_ == Align::Client) child->SetBounds(0, 0, width_, height_);
  }
}

void Control::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Notify(Property::Caption);
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Notify(Property::Visible);
}

bool Control::Showing() const { return visible_ && (!parent_ || parent_->Showing()); }

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Notify(Property::Enabled);
}

bool Control::EffectivelyEnabled() const {
  return enabled_ && (!parent_ || parent_->EffectivelyEnabled());
}

void Control::SetColor(std::optional<Color> color) {
  if (color == color_) return;
  color_ = color;
  Notify(Property::Color);
}

// The nearest font up the parent chain wins; a chain with none ends in a default Font.
Font Control::EffectiveFont() const {
  if (font_) return *font_;
  if (parent_) return parent_->EffectiveFont();
  return Font{};
}

void Control::SetFont(std::optional<Font> font) {
  if (font == font_) return;
  font_ = std::move(font);
  Notify(Property::Font);
}

bool Control::AcceptsInput() const {
  return Showing() && EffectivelyEnabled() && Host().FormTakesInput(Owner());
}

}  // namespace ui
