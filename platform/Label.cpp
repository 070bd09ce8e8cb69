#include "Label.h"

#include <QPainter>
#include <QString>
#include <QStringDecoder>

#include "Accessible.h"
#include "Toolkit.h"

QString FromCodePage1250(const std::string& Bytes) {
  QStringDecoder decoder("windows-1250");
  QString text = decoder.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  // The code page leaves five bytes undefined; the converter passes them on as control
  // characters, which would draw as nothing.
  for (QChar& c : text)
    if (c.unicode() >= 0x80 && c.unicode() < 0xA0) c = QChar(0xFFFD);
  return text;
}

TLabel::TLabel(TForm* AOwner) : TGraphicControl(AOwner), FText(std::make_unique<QString>()) {
  SetAccessibleRole(arLabel);
}

TLabel::~TLabel() = default;

void TLabel::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  *FText = FromCodePage1250(FCaption);
  Invalidate();
  AccessibleNameChanged(this);
}

void TLabel::SetFont(const TFont& Value) {
  if (FFont == Value) return;
  FFont = Value;
  Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Invalidate();
}

void TLabel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TLabel::Paint() {
  QPainter* painter = Canvas() ? Canvas()->Handle() : nullptr;
  if (!painter) return;
  QRect area(0, 0, Width(), Height());
  if (!FTransparent) painter->fillRect(area, ToQColor(Color()));
  if (FText->isEmpty()) return;
  painter->setFont(ToQFont(FFont));
  painter->setPen(ToQColor(FFont.Color));
  int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
  if (FWordWrap) flags |= Qt::TextWordWrap;
  painter->drawText(area, flags, *FText);
}

void TLabel::CopyToClipboard() const {
  CopyTextToClipboard(FCaption);
}
