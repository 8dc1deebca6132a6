// JPEG files made in the tests: written with libjpeg from sample values, with an EXIF
// orientation if asked, and the header's size rewritten to damage them on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace jpeg_files {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { gray, ycbcr, rgb, cmyk };

struct Picture {
  int width = 8;
  int height = 8;
  Kind kind = Kind::ycbcr;
  // width * height * components values, rows top to bottom: grey 1, YCbCr and RGB take RGB
  // samples (3), CMYK 4 as Adobe stores them (255: no ink).
  std::vector<std::uint8_t> samples;
  bool progressive = false;
  int quality = 100;
  int orientation = 0;  // 1 .. 8 writes an EXIF APP1 marker with it
  // Progressive, with a scan for each AC coefficient of each component, each in two steps of
  // successive approximation: 2 + 2 * 63 * components scans.
  bool many_scans = false;
  // Grey only: progressive in exactly this many scans (64 .. 883): the DC, then each AC
  // coefficient in a scan of its own, refined bit by bit in further scans.
  int scans = 0;
  bool adobe = true;        // CMYK: with Adobe's marker (inverted samples), or plain
  bool ycck = false;        // CMYK stored as YCCK (Adobe's marker comes with it)
  std::vector<Bytes> app1;  // APP1 payloads written after the orientation's, in order
};

inline int components(Kind kind) { return kind == Kind::gray ? 1 : kind == Kind::cmyk ? 4 : 3; }

// An APP1 payload: "Exif\0\0", a little-endian TIFF header, IFD0 with the orientation tag.
inline Bytes exif(int orientation) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::uint8_t entry[] = {1,
                                0,  // one entry
                                0x12,
                                0x01,
                                3,
                                0,
                                1,
                                0,
                                0,
                                0,  // SHORT, 1
                                static_cast<std::uint8_t>(orientation),
                                0,
                                0,
                                0,  // value
                                0,
                                0,
                                0,
                                0};  // next IFD
  b.insert(b.end(), std::begin(entry), std::end(entry));
  return b;
}

inline Bytes write(const Picture &p) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = components(p.kind);
  cinfo.in_color_space = p.kind == Kind::gray   ? JCS_GRAYSCALE
                         : p.kind == Kind::cmyk ? JCS_CMYK
                                                : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (p.kind == Kind::rgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
  jpeg_set_quality(&cinfo, p.quality, TRUE);
  // No chroma subsampling, so small test pictures keep their colours exactly where they are.
  for (int c = 0; c < cinfo.num_components; ++c)
    cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (p.progressive) jpeg_simple_progression(&cinfo);
  std::vector<jpeg_scan_info> scans;
  if (p.many_scans) {
    const int n = cinfo.num_components;
    jpeg_scan_info dc{};
    dc.comps_in_scan = n;
    for (int c = 0; c < n; ++c) dc.component_index[c] = c;
    dc.Al = 1;
    scans.push_back(dc);  // DC first, then its refinement
    dc.Ah = 1;
    dc.Al = 0;
    scans.push_back(dc);
    for (int pass = 0; pass < 2; ++pass)
      for (int c = 0; c < n; ++c)
        for (int k = 1; k < 64; ++k) {
          jpeg_scan_info ac{};
          ac.comps_in_scan = 1;
          ac.component_index[0] = c;
          ac.Ss = ac.Se = k;
          ac.Ah = pass == 0 ? 0 : 1;
          ac.Al = pass == 0 ? 1 : 0;
          scans.push_back(ac);
        }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  if (p.scans > 0) {
    jpeg_scan_info dc{};
    dc.comps_in_scan = 1;
    scans.push_back(dc);
    int extra = p.scans - 64;  // refinement scans to share among the 63 AC coefficients
    for (int k = 1; k < 64; ++k) {
      const int refinements = std::min(13, extra - extra * (63 - k) / (64 - k));
      extra -= refinements;
      for (int al = refinements; al >= 0; --al) {
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.Ss = ac.Se = k;
        ac.Ah = al == refinements ? 0 : al + 1;
        ac.Al = al;
        scans.push_back(ac);
      }
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  if (p.kind == Kind::cmyk) cinfo.write_Adobe_marker = p.adobe ? TRUE : FALSE;
  if (p.kind == Kind::cmyk && p.ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_start_compress(&cinfo, TRUE);
  if (p.orientation != 0) {
    const Bytes app1 = exif(p.orientation);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  for (const Bytes &app1 : p.app1)
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  const std::size_t row_bytes = static_cast<std::size_t>(p.width) * components(p.kind);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(p.samples.data() + cinfo.next_scanline * row_bytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

// A picture of one colour.
inline Picture uniform(int width, int height, Kind kind, std::vector<std::uint8_t> colour) {
  Picture p;
  p.width = width;
  p.height = height;
  p.kind = kind;
  for (int i = 0; i < width * height; ++i)
    p.samples.insert(p.samples.end(), colour.begin(), colour.end());
  return p;
}

// The offset of the first start-of-frame marker's height field (its width follows), or 0.
inline std::size_t frame_size_at(const Bytes &file) {
  for (std::size_t i = 2; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) return i + 5;
  return 0;
}

}  // namespace jpeg_files
