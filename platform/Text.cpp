#include "Text.h"

#include <QString>
#include <QStringDecoder>

QString FromCodePage1250(const std::string& Bytes) {
  QStringDecoder decoder("windows-1250");
  QString text = decoder.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  // The code page leaves five bytes undefined; the converter passes them on as control
  // characters, which would draw as nothing.
  for (QChar& c : text)
    if (c.unicode() >= 0x80 && c.unicode() < 0xA0) c = QChar(0xFFFD);
  return text;
}

QString ToQString(const TProfileText& Text) {
  switch (Text.Encoding) {
    case TTextEncoding::Utf8:
      // Ill-formed sequences (possible only in a file marked UTF-8) become U+FFFD.
      return QString::fromUtf8(Text.Text.data(), static_cast<qsizetype>(Text.Text.size()));
    case TTextEncoding::CodePage1250:
      break;
  }
  return FromCodePage1250(Text.Text);
}
