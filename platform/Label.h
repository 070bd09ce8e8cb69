#pragma once

// A line or block of text: no auto-size, text at the left and top, drawn as plain text, with "&"
// underlining the next character and "&&" showing one "&".

#include <memory>
#include <string>

#include "Control.h"
#include "System.h"

class QString;

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TForm* AOwner);
  ~TLabel() override;

  // The text's bytes: code page 1250, or UTF-8 where CaptionText says so.
  const std::string& Caption() const { return FCaption.Text; }
  const TProfileText& CaptionText() const { return FCaption; }
  // Sets code page 1250 bytes (the program's own texts). Setting the same text again repaints
  // nothing.
  void SetCaption(const std::string& Value);
  // Sets a text with its encoding, as read from a file.
  void SetCaption(const TProfileText& Value);
  // The text as it is shown, decoded (ToQString).
  const QString& DisplayText() const { return *FText; }

  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // Gets the font and the glyphs of the caption ready, so that the first paint that draws it does
  // not wait for them.
  void PrepareText() const;

  // The caption, for a screen reader.
  TProfileText AccessibleName() const override { return FCaption; }
  // Puts the caption on the clipboard as plain text, as it is shown ("&&" as one "&", the other
  // "&" marks left out).
  void CopyToClipboard() const;

 protected:
  void Paint() override;

 private:
  TProfileText FCaption;
  std::unique_ptr<QString> FText;  // the caption decoded for drawing, once per change
  TFont FFont;
  bool FWordWrap = false;
  bool FTransparent = false;
};
