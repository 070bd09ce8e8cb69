#pragma once

// The photo key of a shared photo: a page with the photo, a small numbered marker under each
// named face (never on one: below the face's box, and pushed further down past any face or
// marker it would cover), and under the photo the names by number, row by row as the people
// stand (top row first, each left to right). One layout, painted on a PDF page or into a PNG.

#include <string>
#include <vector>

#include <QColor>
#include <QRectF>

#include "SharedPhoto.h"

class QPainter;

// The markers' fill, a colour a photo seldom has in a round patch: a reader of the page (or a
// test) finds them by it.
inline const QColor MarkerColor(255, 212, 0);

// The side of the markers for faces Faces (fractions) in a photo Width x Height pixels: about
// half a face's width, within bounds set by the photo's size.
double MarkerSize(const std::vector<TBox>& Faces, double Width, double Height);

// Where the marker of each face goes, in the order of Faces, in pixels of a photo Width x
// Height: a square of Size, centred under the face's box (moved in from the photo's sides) a
// little below it, then moved down below any face or marker placed before it that it would
// overlap, until it overlaps none. Markers may go below the photo's bottom edge.
std::vector<QRectF> PlaceMarkers(const std::vector<TBox>& Faces, double Width, double Height,
                                 double Size);

// The lines of names under the photo: one per row of people, the numbers following on from row
// to row ("Top row: 1 Eva Nová, 2 Jan Novák", a no-break space after each number); a photo of
// one row has no row label.
std::vector<std::string> KeyLines(const TSharedPhoto& Photo);

// Paints the key of Photo on Page (the painter's device coordinates), white around it.
void PaintKey(QPainter& Painter, const QRectF& Page, const TSharedPhoto& Photo);

// The paper of a key: landscape A4 or US Letter.
enum class TPaper { A4, Letter };
// Letter where the user's locale measures in inches (its measurement system is the US one), A4
// elsewhere.
TPaper PaperOfLocale();
// The paper named Name ("a4", "letter", in any letter case); false for another name.
bool PaperNamed(const std::string& Name, TPaper& Paper);

// The key as a one-page PDF file and as a PNG image of the same page (at 150 pixels an inch).
std::string KeyPdf(const TSharedPhoto& Photo, TPaper Paper);
std::string KeyPng(const TSharedPhoto& Photo, TPaper Paper);

// Writes the key to OutPath in place of what was there: a PNG image when the name ends in
// ".png" (any letter case), else a PDF file; false with one line for a person in Problem.
bool WriteKey(const TSharedPhoto& Photo, TPaper Paper, const std::string& OutPath,
              std::string& Problem);
