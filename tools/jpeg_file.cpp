/*
 * Compresses RGB images through libjpeg and assembles a small ICC colour profile byte by byte.
 * write_jpeg owns the file handle and joins the outcome of compression with that of closing, while
 * compress turns libjpeg's fatal errors into a false return by jumping out of the library.
 * srgb_profile builds the data of its tags with the big-endian writers, then joins header, tag
 * table and data, whose offsets must agree. The two halves meet in JpegOptions, which carries the
 * finished profile into compress.
 */
#include "jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace pictures {

namespace {

// base must stay the first member: on_error gets a pointer to it and casts that back to the whole
// struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. The
// jump lets the caller report the failure instead.
[[noreturn]] void on_error(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}

// Only plain data lives in this frame, so leaving it through longjmp is safe.
bool compress(std::FILE* file, const Image& image, const JpegOptions& options) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  // jpeg_std_error fills in every handler, so the override has to follow it. Both, and the setjmp,
  // must precede jpeg_create_compress, which can already raise an error.
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  if (setjmp(errors.escape)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and also reset the quality, so this call belongs after
  // the former and before jpeg_set_quality. The progressive script depends on the colour space and
  // comes later still.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // The profile goes into marker segments, which must follow jpeg_start_compress and precede the
  // first scanline.
  if (!options.icc_profile.empty()) {
    jpeg_write_icc_profile(&cinfo, options.icc_profile.data(),
                           static_cast<unsigned int>(options.icc_profile.size()));
  }
  const size_t stride = static_cast<size_t>(image.width) * 3;
  // libjpeg advances next_scanline itself. Rows are packed without padding, and the const_cast is
  // needed because its row type lacks const.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Big-endian writers for the profile.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put_sig(std::vector<uint8_t>& out, const char* sig) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(sig[i]));
}

// Signed fixed point with 16 fraction bits, rounded to nearest: 0.9642 * 65536 = 63189.8 gives
// 63190, or 0xF6D6. The cast passes through int32_t because converting a negative double straight
// to unsigned is undefined.
uint32_t s15fixed16(double v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)));
}

void pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

std::vector<uint8_t> xyz_tag(double x, double y, double z) {
  std::vector<uint8_t> t;
  put_sig(t, "XYZ ");
  put32(t, 0);
  put32(t, s15fixed16(x));
  put32(t, s15fixed16(y));
  put32(t, s15fixed16(z));
  return t;
}

std::vector<uint8_t> description_tag(const char* text) {
  // The length counts the terminating zero, which is stored too.
  const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  std::vector<uint8_t> t;
  put_sig(t, "desc");
  put32(t, 0);
  put32(t, n);
  t.insert(t.end(), text, text + n);
  put32(t, 0);     // Unicode language
  put32(t, 0);     // Unicode length
  put16(t, 0);     // ScriptCode code
  t.push_back(0);  // ScriptCode length
  // The ScriptCode text has a fixed field of 67 bytes, present even when unused.
  t.insert(t.end(), 67, 0);
  return t;
}

std::vector<uint8_t> text_tag(const char* text) {
  std::vector<uint8_t> t;
  put_sig(t, "text");
  put32(t, 0);
  t.insert(t.end(), text, text + std::strlen(text) + 1);
  return t;
}

std::vector<uint8_t> gamma_curve_tag(double gamma) {
  std::vector<uint8_t> t;
  put_sig(t, "curv");
  put32(t, 0);
  // A count of 1 means that the single value is a gamma exponent, not a table: 2.2 * 256 + 0.5
  // truncates to 563, or 0x0233.
  put32(t, 1);
  put16(t, static_cast<uint16_t>(gamma * 256.0 + 0.5));  // u8Fixed8Number
  return t;
}

}  // namespace

bool write_jpeg(const std::string& path, const Image& image, const JpegOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = compress(file, image, options);
  // Closing flushes buffered data and can fail on a full disk, so its result counts. It runs after
  // a failed compression as well.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::fprintf(stderr, "%s: could not be written\n", path.c_str());
  return written && closed;
}

std::vector<uint8_t> srgb_profile() {
  struct Tag {
    const char* signature;
    std::vector<uint8_t> data;
  };
  // Colorants are the sRGB primaries adapted to the D50 connection space (Bradford).
  const std::vector<uint8_t> trc = gamma_curve_tag(2.2);
  const Tag tags[] = {
      {"desc", description_tag("sRGB (foto)")},
      {"cprt", text_tag("No copyright, use freely")},
      {"wtpt", xyz_tag(0.9642, 1.0, 0.8249)},
      {"rXYZ", xyz_tag(0.4361, 0.2225, 0.0139)},
      {"gXYZ", xyz_tag(0.3851, 0.7169, 0.0971)},
      {"bXYZ", xyz_tag(0.1431, 0.0606, 0.7141)},
      {"rTRC", trc},
      {"gTRC", trc},
      {"bTRC", trc},
  };
  const uint32_t count = sizeof(tags) / sizeof(tags[0]);

  // Tag data follows the header and the tag table; the three curves share one copy.
  std::vector<uint8_t> body;
  std::vector<uint8_t> table;
  put32(table, count);
  // Header, tag count and 12 bytes per tag: nine tags give 128 + 4 + 108 = 240. As this is a
  // multiple of 4, padding the body alone keeps all tag data aligned.
  const uint32_t data_start = 128 + 4 + 12 * count;
  uint32_t trc_offset = 0;
  for (const Tag& tag : tags) {
    // Among these signatures only the three curves have a capital T in second place.
    const bool is_curve = tag.signature[1] == 'T';
    uint32_t offset = 0;
    // Zero can mark "not stored yet" because real offsets start at data_start.
    if (is_curve && trc_offset) {
      offset = trc_offset;
    } else {
      offset = data_start + static_cast<uint32_t>(body.size());
      body.insert(body.end(), tag.data.begin(), tag.data.end());
      pad4(body);
      if (is_curve) trc_offset = offset;
    }
    put_sig(table, tag.signature);
    put32(table, offset);
    // The table records the size without the padding.
    put32(table, static_cast<uint32_t>(tag.data.size()));
  }

  std::vector<uint8_t> profile;
  put32(profile, data_start + static_cast<uint32_t>(body.size()));
  put32(profile, 0);           // preferred CMM
  put32(profile, 0x02100000);  // version 2.1
  put_sig(profile, "mntr");
  put_sig(profile, "RGB ");
  put_sig(profile, "XYZ ");
  for (uint16_t v : {2024, 1, 1, 0, 0, 0}) put16(profile, v);  // creation date, fixed
  put_sig(profile, "acsp");
  put32(profile, 0);  // platform
  put32(profile, 0);  // flags
  put32(profile, 0);  // manufacturer
  put32(profile, 0);  // model
  put32(profile, 0);  // attributes
  put32(profile, 0);
  put32(profile, 0);                   // perceptual intent
  put32(profile, s15fixed16(0.9642));  // connection space illuminant, D50
  put32(profile, s15fixed16(1.0));
  put32(profile, s15fixed16(0.8249));
  put32(profile, 0);  // creator
  // The fields above fill 84 bytes; the remaining 44 of the fixed header are zero.
  profile.resize(128, 0);
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), body.begin(), body.end());
  return profile;
}

}  // namespace pictures
