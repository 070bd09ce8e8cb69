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

std::string IsolatedName(const std::string& Name) {
  QString text = QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
  QString shown;
  shown.reserve(text.size() + 2);
  // A name of left-to-right letters alone needs no isolating.
  bool reorders = false;
  for (QChar c : text) {
    char16_t u = c.unicode();
    QChar::Direction direction = c.direction();
    if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
      reorders = true;
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200F) {
      reorders = true;
      continue;
    }
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029)
      shown += QChar(u' ');
    else
      shown += c;
  }
  if (reorders) shown = QChar(0x2068) + shown + QChar(0x2069);
  return shown.toStdString();
}
