#pragma once

// Photos for the window tests made of faces one can find by their colour: each face a filled
// rectangle on a plain canvas, drawn by ImageMagick and tagged as an MWG face region by exiftool.

#include <cstdio>
#include <string>
#include <vector>

// A face of such a photo: its rectangle in the stored photo's pixels (Right and Bottom just past
// it), the colour it is filled with (an ImageMagick colour name) and its name.
struct TDrawnFace {
  int Left, Top, Right, Bottom;
  std::string Colour;
  std::string Name;
};

// The ImageMagick arguments that draw Faces onto the canvas.
inline std::vector<std::string> DrawArguments(const std::vector<TDrawnFace>& Faces) {
  std::vector<std::string> arguments;
  for (const TDrawnFace& face : Faces)
    arguments.insert(
        arguments.end(),
        {"-fill", face.Colour, "-draw",
         "rectangle " + std::to_string(face.Left) + "," + std::to_string(face.Top) + " " +
             std::to_string(face.Right - 1) + "," + std::to_string(face.Bottom - 1)});
  return arguments;
}

// The exiftool argument that tags Faces of a Width x Height photo as MWG face regions.
inline std::string RegionInfoArgument(const std::vector<TDrawnFace>& Faces, int Width, int Height) {
  std::string regions;
  for (const TDrawnFace& face : Faces) {
    char area[160];
    std::snprintf(area, sizeof area, "{Area={X=%g,Y=%g,W=%g,H=%g,Unit=normalized},Name=",
                  (face.Left + face.Right) / 2.0 / Width, (face.Top + face.Bottom) / 2.0 / Height,
                  static_cast<double>(face.Right - face.Left) / Width,
                  static_cast<double>(face.Bottom - face.Top) / Height);
    regions += (regions.empty() ? "" : ",") + std::string(area) + face.Name + ",Type=Face}";
  }
  return "-XMP-mwg-rs:RegionInfo={RegionList=[" + regions + "]}";
}

// The ImageMagick command that makes Path: a Width x Height canvas of Background with Faces
// drawn on it, saved at quality 92.
inline std::vector<std::string> DrawnFacesCommand(const std::string& Path, int Width, int Height,
                                                  const std::string& Background,
                                                  const std::vector<TDrawnFace>& Faces) {
  std::vector<std::string> convert = {
      "convert", "-size", std::to_string(Width) + "x" + std::to_string(Height), "xc:" + Background};
  std::vector<std::string> drawn = DrawArguments(Faces);
  convert.insert(convert.end(), drawn.begin(), drawn.end());
  convert.insert(convert.end(), {"-quality", "92", Path});
  return convert;
}
