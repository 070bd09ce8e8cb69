#pragma once

// Face tags written by exiftool, the reference writer, for the tests of the photo window.

#include <cstdlib>
#include <string>

// One named MWG face region: its centre and size as fractions of the photo.
inline std::string MwgFace(const std::string& Name, double X, double Y, double W, double H) {
  return "{Area={X=" + std::to_string(X) + ",Y=" + std::to_string(Y) + ",W=" + std::to_string(W) +
         ",H=" + std::to_string(H) + ",Unit=normalized},Name=" + Name + ",Type=Face}";
}

// Writes the MWG regions (exiftool's structure syntax, without the list's brackets) into File,
// a photo (rewritten in place) or a sidecar (made); exiftool's exit status.
inline int WriteMwgRegions(const std::string& File, const std::string& Regions) {
  std::string command = "exiftool -q -q -overwrite_original '-XMP-mwg-rs:RegionInfo={RegionList=[" +
                        Regions + "]}' '" + File + "'";
  return std::system(command.c_str());
}
