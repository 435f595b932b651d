#pragma once
// A leaf element for tree tests: it records the combined matrix and colour of every drawing.

#include <vector>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "ui/elements/VuvInterfaceElement.h"

class ElementProbe : public VuvInterfaceElement {
 public:
  using VuvInterfaceElement::VuvInterfaceElement;
  void RenderUsingContext(const VekMatrix& m, const VuvColor& c) override {
    matrices.push_back(m);
    colours.push_back(c);
  }
  std::vector<VekMatrix> matrices;
  std::vector<VuvColor> colours;
};
