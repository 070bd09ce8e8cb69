/*
 * Assembles the page as a single string and puts it on disk. WriteWebPage encodes the image with
 * JpegOf, hands the bytes to WebPageOf and gives the finished text to ReplaceFile. WebPageOf walks
 * the people twice, once for the buttons over the photo and once for the list, and the script
 * pairs the two by position, so both walks must keep the same order. Text from the photo enters
 * the page through EscapeHtml, while the style and the script are constants.
 */
#include "HtmlExport.h"

#include <charconv>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>

#include "ReplaceFile.h"

namespace {

// The style and the script of every page; the people are in the page's HTML alone.
constexpr std::string_view Style = R"(*{box-sizing:border-box}
body{margin:0;font:16px/1.4 system-ui,sans-serif;color:#111;background:#fff}
main{display:flex;flex-wrap:wrap;gap:1.5rem;padding:1rem;align-items:flex-start}
h1{flex-basis:100%;margin:0;font-size:1.5rem;overflow-wrap:anywhere}
figure{margin:0;flex:1 1 40rem;max-width:100%}
.frame{position:relative;display:inline-block;max-width:100%;line-height:0}
.frame img{display:block;max-width:100%;height:auto}
.face{position:absolute;margin:0;padding:0;border:2px solid transparent;border-radius:3px;background:transparent;cursor:pointer;touch-action:manipulation}
.face:hover,.face:focus,.face.shown,.face.lit,.face.match{border-color:#ffd400;outline:2px solid #000;z-index:3}
.face:focus{outline-width:3px}
.face.dim{opacity:.35}
.tag{visibility:hidden;position:absolute;top:100%;left:50%;transform:translateX(-50%);margin-top:4px;padding:2px 6px;border-radius:3px;white-space:nowrap;background:#000;color:#fff;font:600 14px/1.3 system-ui,sans-serif;pointer-events:none}
.face:hover .tag,.face:focus .tag,.face.shown .tag,.face.match .tag{visibility:visible}
section{flex:1 1 16rem;min-width:0}
h2{font-size:1.2rem;margin:0 0 .5rem}
label{display:block;font-weight:600}
input{font:inherit;width:100%;padding:.3rem;border:1px solid #555;border-radius:3px}
ol{padding-left:2rem;overflow-wrap:anywhere}
.desc{color:#333}
)";

constexpr std::string_view Script = R"((function () {
  "use strict";
  var faces = Array.prototype.slice.call(document.querySelectorAll(".face"));
  var items = Array.prototype.slice.call(document.querySelectorAll("#people > li"));
  // Accents go with the marks NFD splits off; these letters have none to split.
  var letters = { "\u0142": "l", "\u00f8": "o", "\u00df": "ss", "\u0131": "i", "\u0111": "d" };
  function fold(text) {
    return text.toLowerCase().normalize("NFD").replace(/\p{M}/gu, "")
      .replace(/[\u0142\u00f8\u00df\u0131\u0111]/g, function (c) { return letters[c]; });
  }
  function show(face) {
    faces.forEach(function (f) { f.classList.toggle("shown", f === face); });
  }
  faces.forEach(function (face) {
    face.addEventListener("click", function () {
      show(face.classList.contains("shown") ? null : face);
    });
  });
  items.forEach(function (item, i) {
    item.addEventListener("mouseenter", function () { faces[i].classList.add("lit"); });
    item.addEventListener("mouseleave", function () { faces[i].classList.remove("lit"); });
  });
  var search = document.getElementById("search");
  var count = document.getElementById("count");
  search.addEventListener("input", function () {
    var query = fold(search.value.trim());
    var found = 0;
    items.forEach(function (item, i) {
      var match = fold(item.querySelector(".name").textContent).indexOf(query) >= 0;
      item.hidden = !match;
      faces[i].classList.toggle("dim", !match);
      faces[i].classList.toggle("match", match && query !== "");
      if (match) found++;
    });
    count.textContent = query === "" ? "" : found + " of " + items.length + " found";
  });
})();
)";

// A fraction as a percentage, whatever the process's locale.
std::string Percent(double Fraction) {
  // CSS needs a decimal point, which to_chars writes in any locale: 0.25 becomes "25.000%". It
  // adds no terminating NUL, so the end pointer marks where the text stops.
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, Fraction * 100, std::chars_format::fixed, 3);
  return std::string(text, end.ptr) + "%";
}

std::string Number(std::size_t Value) {
  return std::to_string(Value);
}

}  // namespace

// Goes over the source once and never over its own output, so the ampersand of a reference is not
// escaped again. Bytes of multi-byte UTF-8 characters are all 0x80 or above, match no case and
// pass through unchanged.
std::string EscapeHtml(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':
        // The three bytes are U+FFFD in UTF-8, the encoding the page declares.
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The buffer writes straight into bytes, which is therefore declared first and outlives it. The 88
// is Qt's quality setting, on a scale from 0 to 100.
std::string JpegOf(const TSharedPhoto& Photo) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Photo.Image.save(&buffer, "JPG", 88);
  return bytes.toStdString();
}

std::string WebPageOf(const TSharedPhoto& Photo, const std::string& Jpeg) {
  const std::string title = EscapeHtml(Photo.Title);
  // The browser hashes the exact bytes between the script tags and runs the script only if the
  // policy names that hash. Hashing the constant itself keeps the two in step when the script is
  // edited.
  const std::string scriptHash =
      QCryptographicHash::hash(QByteArray(Script.data(), static_cast<qsizetype>(Script.size())),
                               QCryptographicHash::Sha256)
          .toBase64()
          .toStdString();
  const std::vector<TPerson> people = Photo.People();
  std::string page;
  // Base64 turns 3 bytes into 4 characters, so a JPEG of 300000 bytes takes 400000; the rest is
  // room for the markup. A longer page merely reallocates.
  page.reserve(Jpeg.size() * 4 / 3 + 16384);
  page += "<!DOCTYPE html>\n<html lang=\"" + EscapeHtml(Photo.Language) + "\">\n<head>\n";
  page += "<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Everything is refused except what the page needs: the data: image, the one hashed script, and
  // inline styles, which cover both the style element and the style attribute that positions each
  // button.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'; script-src 'sha256-" +
      scriptHash + "'\">\n";
  page += "<title>" + title + "</title>\n<style>\n";
  page += Style;
  page += "</style>\n</head>\n<body>\n<main>\n<h1>" + title + "</h1>\n";
  page += "<figure>\n<div class=\"frame\">\n";
  // The size attributes give the browser the picture's proportions before it is decoded. The
  // buttons follow inside the same frame, because their percentages are measured against it and so
  // stay on the faces when the picture shrinks.
  page += "<img src=\"data:image/jpeg;base64," +
          QByteArray::fromStdString(Jpeg).toBase64().toStdString() + "\" width=\"" +
          Number(static_cast<std::size_t>(Photo.Image.width())) + "\" height=\"" +
          Number(static_cast<std::size_t>(Photo.Image.height())) + "\" alt=\"" + title + "\">\n";
  for (std::size_t i = 0; i < people.size(); ++i) {
    const TPerson& person = people[i];
    // Numbers in ids start at 1, so people[0] is face-1, person-1 and desc-1.
    const std::string name = EscapeHtml(person.Name), n = Number(i + 1);
    page +=
        "<button type=\"button\" class=\"face\" id=\"face-" + n + "\" aria-label=\"" + name + "\"";
    // The id named here exists only if the list below writes a description, so both places must
    // use the same test.
    if (!person.Description.empty()) page += " aria-describedby=\"desc-" + n + "\"";
    // The visible tag is hidden from screen readers because aria-label already gives them the
    // name.
    page += " style=\"left:" + Percent(person.Box.Left) + ";top:" + Percent(person.Box.Top) +
            ";width:" + Percent(person.Box.Width) + ";height:" + Percent(person.Box.Height) +
            "\"><span class=\"tag\" aria-hidden=\"true\">" + name + "</span></button>\n";
  }
  page += "</div>\n</figure>\n";
  page += "<section aria-labelledby=\"people-heading\">\n";
  page += "<h2 id=\"people-heading\" lang=\"en\">People in the photo</h2>\n";
  page += "<label for=\"search\" lang=\"en\">Search the names</label>\n";
  page += "<input type=\"search\" id=\"search\" autocomplete=\"off\">\n";
  // Starts empty; the script writes the search result here, and the status role has it announced.
  page += "<p id=\"count\" role=\"status\" lang=\"en\"></p>\n";
  page += "<ol id=\"people\">\n";
  // Must visit the same people in the same order as the buttons, with none skipped.
  for (std::size_t i = 0; i < people.size(); ++i) {
    const TPerson& person = people[i];
    const std::string n = Number(i + 1);
    page +=
        "<li id=\"person-" + n + "\"><span class=\"name\">" + EscapeHtml(person.Name) + "</span>";
    if (!person.Description.empty())
      page += " <span class=\"desc\" id=\"desc-" + n + "\">" + EscapeHtml(person.Description) +
              "</span>";
    page += "</li>\n";
  }
  // No line break may be added between the tags and the script: it would count towards the hash,
  // and the browser would then refuse to run it.
  page += "</ol>\n</section>\n</main>\n<script>";
  page += Script;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

bool WriteWebPage(const TSharedPhoto& Photo, const std::string& OutPath, std::string& Problem) {
  const std::string page = WebPageOf(Photo, JpegOf(Photo));
  // Only the path passed in as Temp is written here; ReplaceFile deals with OutPath. Mode 0644
  // lets everyone read the page and its owner change it. Problem is set only on failure.
  TReplaceResult result =
      ReplaceFile(OutPath, 0644, [&page](const std::string& Temp, std::string& Reason) {
        return WriteFileBytes(Temp, page, Reason);
      });
  if (result.Status == TReplaceStatus::Replaced) return true;
  Problem = result.Message;
  return false;
}
