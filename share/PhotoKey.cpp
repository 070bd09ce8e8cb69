/*
 * Lays out the key once, in PaintKey, and runs that on either a PDF writer or an image. Marker
 * sizes and places are worked out in photo pixels and scaled to the page only when painted, so the
 * layout does not depend on the output. Markers and names are numbered separately, by position in
 * People() and by counting through Rows; they agree because People() is those rows joined in
 * order. WriteKey picks the format, builds all the bytes in memory and only then replaces the
 * file.
 */
#include "PhotoKey.h"

#include <algorithm>
#include <cctype>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include "ReplaceFile.h"

namespace {

// The gap between a face and its marker, and between the things a marker is pushed past, as a
// share of the marker's side.
constexpr double MarkerGap = 0.15;
// The PNG's resolution.
constexpr int PngDotsPerInch = 150;

// Keeps the order of People, on which the numbering of the markers rests.
std::vector<TBox> FacesOf(const std::vector<TPerson>& People) {
  std::vector<TBox> faces;
  for (const TPerson& person : People) faces.push_back(person.Box);
  return faces;
}

// These sizes are portrait; KeyPdf and KeyPng each turn the page themselves.
QPageSize PageSizeOf(TPaper Paper) {
  return QPageSize(Paper == TPaper::Letter ? QPageSize::Letter : QPageSize::A4);
}

QString Text(const std::string& Utf8) {
  return QString::fromStdString(Utf8);
}

// The height the lines take at the painter's font, wrapped to Width.
double LinesHeight(const QFontMetricsF& Metrics, const std::vector<std::string>& Lines,
                   double Width) {
  // The measuring rectangle is practically endless in height, so only Width makes a line wrap.
  // Each line is measured alone, as PaintKey draws them one under another.
  double height = 0;
  for (const std::string& line : Lines)
    height += Metrics.boundingRect(QRectF(0, 0, Width, 1e9), Qt::TextWordWrap, Text(line)).height();
  return height;
}

// All measures derive from the side, so a marker looks the same at any resolution.
void PaintMarker(QPainter& Painter, const QRectF& Place, int Number) {
  const double side = Place.width();
  Painter.setPen(QPen(Qt::black, std::max(1.0, side * 0.08)));
  Painter.setBrush(MarkerColor);
  Painter.drawEllipse(Place);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  const QString number = QString::number(Number);
  // Numbers of three digits or more get smaller type to fit the circle: with a side of 50, "12" is
  // 26 pixels high and "100" is 19. The lower bound of 1 is there because Qt refuses a pixel size
  // of zero.
  font.setPixelSize(std::max(1, static_cast<int>(side * (number.size() > 2 ? 0.38 : 0.52))));
  Painter.setFont(font);
  Painter.setPen(Qt::black);
  Painter.drawText(Place, Qt::AlignCenter, number);
}

}  // namespace

// Takes half the median face width, so one large face in the foreground does not swell all the
// markers. In a photo of 1000 x 800 with faces 60, 80 and 200 wide, the median 80 gives 40, within
// the bounds 20 and 48. Without faces the size is 4% of the shorter side, here 32.
double MarkerSize(const std::vector<TBox>& Faces, double Width, double Height) {
  const double shorter = std::min(Width, Height);
  std::vector<double> widths;
  for (const TBox& face : Faces) widths.push_back(face.Width * Width);
  double typical = shorter * 0.04;
  if (!widths.empty()) {
    // Only the middle element has to be in its place, so a full sort is not needed. With an even
    // count this is the upper of the two middle values.
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    typical = widths[widths.size() / 2] * 0.5;
  }
  return std::clamp(typical, shorter * 0.025, shorter * 0.06);
}

std::vector<QRectF> PlaceMarkers(const std::vector<TBox>& Faces, double Width, double Height,
                                 double Size) {
  std::vector<QRectF> obstacles;
  // Room for each face and its marker, so that the list never moves its elements as markers are
  // added.
  obstacles.reserve(Faces.size() * 2);
  for (const TBox& face : Faces)
    obstacles.emplace_back(face.Left * Width, face.Top * Height, face.Width * Width,
                           face.Height * Height);
  const double gap = Size * MarkerGap;
  std::vector<QRectF> markers;
  std::vector<const QRectF*> column;
  for (std::size_t i = 0; i < Faces.size(); ++i) {
    const QRectF& face = obstacles[i];
    // The inner max matters when a marker is wider than the photo: clamp needs an upper bound no
    // lower than the first.
    double left = std::clamp(face.center().x() - Size / 2, 0.0, std::max(0.0, Width - Size));
    QRectF marker(left, face.bottom() + gap, Size, Size);
    // Half the gap each side: a marker a whole gap from something is clear of it. Only what lies
    // across the marker's width can be in its way.
    auto clear = [&marker, gap](const QRectF& Other) {
      // The marker is captured by reference, so this tests where it stands after each push.
      // Testing with the whole gap would let the edges just touch, where rounding could decide the
      // answer.
      return !marker.adjusted(-gap / 2, -gap / 2, gap / 2, gap / 2).intersects(Other);
    };
    // Pushes are only downwards, so what lies across the marker's width is collected once and
    // stays right throughout the loop.
    column.clear();
    for (const QRectF& other : obstacles)
      if (other.right() > marker.left() - gap / 2 && other.left() < marker.right() + gap / 2)
        column.push_back(&other);
    // Each push moves the marker below one more obstacle's bottom, so this ends.
    for (bool pushed = true; pushed;) {
      // The column is not sorted by height, so after a push it is gone through again until a pass
      // moves nothing. With size 40 and gap 6, a marker under a face ending at 100 starts at 106;
      // a second face from 130 to 200 is in its way, and it moves to 206.
      pushed = false;
      for (const QRectF* other : column) {
        if (!clear(*other)) {
          marker.moveTop(other->bottom() + gap);
          pushed = true;
        }
      }
    }
    markers.push_back(marker);
    // From here on later markers have to avoid this one too.
    obstacles.push_back(marker);
  }
  return markers;
}

std::vector<std::string> KeyLines(const TSharedPhoto& Photo) {
  std::vector<std::string> lines;
  // Declared outside the loop over rows: after a top row of three, the second line starts "Row 2:
  // 4".
  int number = 0;
  for (std::size_t r = 0; r < Photo.Rows.size(); ++r) {
    std::string line;
    if (Photo.Rows.size() > 1) line = r == 0 ? "Top row: " : "Row " + std::to_string(r + 1) + ": ";
    for (std::size_t i = 0; i < Photo.Rows[r].size(); ++i)
      // A no-break space keeps each number with its name where the line wraps.
      line += (i ? ", " : "") + std::to_string(++number) + "\u00A0" + Photo.Rows[r][i].Name;
    lines.push_back(line);
  }
  return lines;
}

void PaintKey(QPainter& Painter, const QRectF& Page, const TSharedPhoto& Photo) {
  Painter.fillRect(Page, Qt::white);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double margin = Page.height() * 0.05;
  const QRectF content = Page.adjusted(margin, margin, -margin, -margin);
  const double width = Photo.Image.width(), height = Photo.Image.height();
  // Checked before the divisions by these sizes below; the page stays blank white.
  if (width <= 0 || height <= 0) return;

  const std::vector<TPerson> people = Photo.People();
  const std::vector<TBox> faces = FacesOf(people);
  const double size = MarkerSize(faces, width, height);
  const std::vector<QRectF> markers = PlaceMarkers(faces, width, height, size);
  // The depth to fit on the page, in photo pixels, is the photo's height or the lowest marker plus
  // a gap, whichever is greater. A photo 800 high with a marker of size 40 ending at 830 needs
  // 836.
  double extent = height;
  for (const QRectF& marker : markers)
    extent = std::max(extent, marker.bottom() + size * MarkerGap);

  // The names get up to two fifths of the page; with many, the letters get smaller.
  const std::vector<std::string> lines = KeyLines(Photo);
  QFont font(QStringLiteral("DejaVu Sans"));
  double pixels = Page.height() / 45;
  double textHeight = 0;
  for (;; pixels *= 0.9) {
    font.setPixelSize(std::max(1, static_cast<int>(pixels)));
    // Measured for the painter's own device, so that the heights agree with what is drawn on it.
    // The loop stops when the text fits or the type falls below 1/200 of the page height, so very
    // long lists can still take more than two fifths.
    textHeight = LinesHeight(QFontMetricsF(font, Painter.device()), lines, content.width());
    if (textHeight <= content.height() * 0.4 || pixels < Page.height() / 200) break;
  }
  const double spacing = lines.empty() ? 0 : pixels;
  // The tighter direction wins. With content of 1600 x 1100, a photo 800 wide, extent 500, text
  // 200 and spacing 20, the choice is between 2 and 880 / 500 = 1.76, so 1.76 is used.
  const double scale =
      std::min(content.width() / width, (content.height() - textHeight - spacing) / extent);
  if (scale <= 0) return;
  const QRectF shown(content.left() + (content.width() - width * scale) / 2, content.top(),
                     width * scale, height * scale);
  Painter.drawImage(shown, Photo.Image);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const QRectF& m = markers[i];
    PaintMarker(Painter,
                QRectF(shown.left() + m.left() * scale, shown.top() + m.top() * scale,
                       m.width() * scale, m.height() * scale),
                static_cast<int>(i + 1));
  }
  Painter.setFont(font);
  Painter.setPen(Qt::black);
  // Starts below extent, not below the photo, because markers may hang past its lower edge.
  double top = content.top() + extent * scale + spacing;
  for (const std::string& line : lines) {
    QRectF area(content.left(), top, content.width(), content.bottom() - top);
    QRectF used;
    // Qt reports the area really covered, so a wrapped line pushes the next one down by its full
    // height.
    Painter.drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, Text(line), &used);
    top += used.height();
  }
}

TPaper PaperOfLocale() {
  // Qt has a separate value for the British imperial system, which therefore gets A4.
  return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? TPaper::Letter
                                                                            : TPaper::A4;
}

// Paper is left untouched for an unknown name, and ExportKeyCommand relies on this to keep its
// default. The cast to unsigned char is needed because tolower is undefined for negative values.
bool PaperNamed(const std::string& Name, TPaper& Paper) {
  std::string name;
  for (char c : Name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "a4") {
    Paper = TPaper::A4;
    return true;
  }
  if (name == "letter") {
    Paper = TPaper::Letter;
    return true;
  }
  return false;
}

std::string KeyPdf(const TSharedPhoto& Photo, TPaper Paper) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block destroys the painter, then the writer, before bytes is read; the PDF is
    // complete only once they have finished.
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    // No margins here, as PaintKey leaves its own. The layout must be set before the painter
    // starts, and the writer's width and height below depend on it.
    writer.setPageLayout(QPageLayout(PageSizeOf(Paper), QPageLayout::Landscape, QMarginsF()));
    writer.setTitle(Text(Photo.Title));
    writer.setCreator(QStringLiteral("foto"));
    QPainter painter(&writer);
    PaintKey(painter, QRectF(0, 0, writer.width(), writer.height()), Photo);
  }
  return bytes.toStdString();
}

std::string KeyPng(const TSharedPhoto& Photo, TPaper Paper) {
  QSize portrait = PageSizeOf(Paper).sizePixels(PngDotsPerInch);
  // Width and height are swapped for landscape: Letter at 150 dots per inch is 1275 x 1650 upright
  // and becomes 1650 x 1275.
  QImage page(portrait.height(), portrait.width(), QImage::Format_RGB32);
  // PNG stores its resolution per metre: 150 / 0.0254 is 5905.5, rounded to 5906.
  const int perMetre = static_cast<int>(PngDotsPerInch / 0.0254 + 0.5);
  page.setDotsPerMeterX(perMetre);
  page.setDotsPerMeterY(perMetre);
  {
    QPainter painter(&page);
    PaintKey(painter, QRectF(0, 0, page.width(), page.height()), Photo);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  page.save(&buffer, "PNG");
  return bytes.toStdString();
}

bool WriteKey(const TSharedPhoto& Photo, TPaper Paper, const std::string& OutPath,
              std::string& Problem) {
  // A name shorter than four characters has no ending to compare and gives a PDF.
  std::string ending = OutPath.size() >= 4 ? OutPath.substr(OutPath.size() - 4) : "";
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string bytes = ending == ".png" ? KeyPng(Photo, Paper) : KeyPdf(Photo, Paper);
  // Stops before ReplaceFile, so an existing file at OutPath is not replaced by an empty one.
  if (bytes.empty()) {
    Problem = "the key could not be made";
    return false;
  }
  TReplaceResult result =
      ReplaceFile(OutPath, 0644, [&bytes](const std::string& Temp, std::string& Reason) {
        return WriteFileBytes(Temp, bytes, Reason);
      });
  if (result.Status == TReplaceStatus::Replaced) return true;
  Problem = result.Message;
  return false;
}
