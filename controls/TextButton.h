#pragma once

// A push button drawn as its caption (code page 1250) in a frame, light on dark: it clicks on a
// click, and on Enter or Space while it has the focus. A screen reader reads its accessible name.

#include <string>

#include "Control.h"

class TTextButton : public TGraphicControl {
 public:
  explicit TTextButton(TForm* AOwner);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

 protected:
  void Paint() override;

 private:
  std::string FCaption;
};
