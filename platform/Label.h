#pragma once

// A line or block of text: no auto-size, text at the left and top, drawn as plain text, with "&"
// underlining the next character and "&&" showing one "&".

#include <memory>
#include <string>

#include "Control.h"

class QString;

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TForm* AOwner);
  ~TLabel() override;

  // The text, as code page 1250 bytes.
  const std::string& Caption() const { return FCaption; }
  // Setting the same text again repaints nothing.
  void SetCaption(const std::string& Value);

  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // The caption, for a screen reader.
  std::string AccessibleName() const override { return FCaption; }
  // Puts the caption on the clipboard as plain text, as it is shown ("&&" as one "&", the other
  // "&" marks left out).
  void CopyToClipboard() const;

 protected:
  void Paint() override;

 private:
  std::string FCaption;
  std::unique_ptr<QString> FText;  // the caption converted for drawing, once per change
  TFont FFont;
  bool FWordWrap = false;
  bool FTransparent = false;
};

// Converts code page 1250 bytes for display; bytes that the code page leaves undefined become
// the replacement mark U+FFFD.
QString FromCodePage1250(const std::string& Bytes);
