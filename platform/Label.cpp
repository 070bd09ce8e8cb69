/*
 * Keeps a caption in two forms: the bytes with their encoding, and the decoded string that drawing
 * uses. Setting a caption renews both before asking for a repaint and reporting the new accessible
 * name, so painting never decodes. The other setters go through SetAndInvalidate. PrepareText runs
 * the same text drawing as Paint on a throwaway image.
 */
#include "Label.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include "ShownText.h"
#include "Text.h"
#include "Toolkit.h"

TLabel::TLabel(TForm* AOwner) : TGraphicControl(AOwner), FText(std::make_unique<QString>()) {
  SetAccessibleRole(arLabel);
}

// Defined here because the header only declares QString, and the unique_ptr needs the whole type
// to delete it.
TLabel::~TLabel() = default;

void TLabel::SetCaption(const std::string& Value) {
  SetCaption(TProfileText{Value, TTextEncoding::CodePage1250});
}

void TLabel::SetCaption(const TProfileText& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  *FText = ToQString(FCaption);
  Invalidate();
  AccessibleNameChanged();
}

void TLabel::SetFont(const TFont& Value) {
  SetAndInvalidate(FFont, Value);
}

void TLabel::SetWordWrap(bool Value) {
  SetAndInvalidate(FWordWrap, Value);
}

void TLabel::SetTransparent(bool Value) {
  SetAndInvalidate(FTransparent, Value);
}

void TLabel::Paint() {
  QPainter* painter = Canvas() ? Canvas()->Handle() : nullptr;
  if (!painter) return;
  QRect area(0, 0, Width(), Height());
  if (!FTransparent) painter->fillRect(area, ToQColor(Color()));
  // Tested after the fill, so an opaque label without text still covers its background.
  if (FText->isEmpty()) return;
  painter->setFont(ToQFont(FFont));
  painter->setPen(ToQColor(FFont.Color));
  int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
  if (FWordWrap) flags |= Qt::TextWordWrap;
  painter->drawText(area, flags, *FText);
}

// Font and flags must stay the same as in Paint, or other glyphs are prepared than those drawn. An
// empty area is skipped, as an image without pixels cannot be painted on.
void TLabel::PrepareText() const {
  if (FText->isEmpty() || Width() <= 0 || Height() <= 0) return;
  QImage scratch(Width(), Height(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&scratch);
  painter.setFont(ToQFont(FFont));
  int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
  if (FWordWrap) flags |= Qt::TextWordWrap;
  painter.drawText(QRect(0, 0, Width(), Height()), flags, *FText);
}

void TLabel::CopyToClipboard() const {
  CopyTextToClipboard(FCaption);
}
