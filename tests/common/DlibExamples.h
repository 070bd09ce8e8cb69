#pragma once

// The labelled photos Debian's dlib ships (package libdlib19.1): faces boxed by hand in
// training.xml and testing.xml, for the face finder's tests and its benchmark.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline const std::string kDlibExamples = "/usr/share/doc/libdlib19.1/examples/faces/";

// A face's box in pixels of its photo.
struct TLabelledBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TLabelledPhoto {
  std::string Name;  // the file's name in kDlibExamples
  std::vector<TLabelledBox> Faces;
};

// Every photo the two files label, in their order, with its faces.
inline std::vector<TLabelledPhoto> LabelledExamples() {
  std::vector<TLabelledPhoto> photos;
  for (const char* file : {"training.xml", "testing.xml"}) {
    std::ifstream in(kDlibExamples + file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str(), open = "<image file='";
    for (std::size_t at = all.find(open); at != std::string::npos; at = all.find(open, at + 1)) {
      std::size_t name = at + open.size(), end = all.find("</image>", at);
      TLabelledPhoto photo{all.substr(name, all.find('\'', name) - name), {}};
      std::string image = all.substr(at, end == std::string::npos ? end : end - at);
      for (std::size_t b = image.find("<box "); b != std::string::npos;
           b = image.find("<box ", b + 1)) {
        TLabelledBox box;
        if (std::sscanf(image.c_str() + b, "<box top='%d' left='%d' width='%d' height='%d'",
                        &box.Top, &box.Left, &box.Width, &box.Height) == 4)
          photo.Faces.push_back(box);
      }
      photos.push_back(photo);
    }
  }
  return photos;
}
